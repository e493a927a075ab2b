/*
 * Gathers the event names declared by the separate modules into one list. register_services hands
 * that list to the builder as reserved events, and the start-up test walks it to check that pages
 * cannot emit them. A new event sent by the native side has to be added here to be reserved.
 */
#include "startup/native_events.h"

#include <string_view>

#include "audio/capture_callback.h"
#include "audio/recorder.h"
#include "audio/system_recorder.h"
#include "sign_in/oauth_loopback_task.h"
#include "meeting_monitor/payloads.h"
#include "meeting_monitor/session_event.h"
#include "mobile_file_receive/received_event.h"
#include "mobile_file_receive/status.h"
#include "model_download/replies.h"
#include "shell/log_service.h"
#include "shell/services/deep_link.h"
#include "shortcut/recording_shortcut.h"
#include "startup/setup.h"
#include "window/main_window.h"

namespace tavro::startup {

std::vector<std::string> native_event_names() {
  const std::string_view names[] = {
      audio::kMicrophoneDataEvent,
      audio::kSystemAudioDataEvent,
      audio::kMicrophoneStatusEvent,
      audio::kSystemAudioStatusEvent,
      meeting_monitor::kStatusChangedEvent,
      meeting_monitor::kSessionActiveEvent,
      meeting_monitor::kSessionInactiveEvent,
      model_download::progress_event,
      mobile_file_receive::kStatusChangedEvent,
      mobile_file_receive::kFileReceivedEvent,
      window::kFileDragDropEvent,
      shortcut::kShortcutTriggeredEvent,
      kDeepLinkEvent,
      sign_in::oauth_callback_event,
      sign_in::oauth_error_event,
      shell::services::DeepLinkService::kNewUrlEvent,
      shell::kLogEvent,
  };
  // The iterator-range constructor makes an owned std::string from each view, a conversion that
  // string_view does not offer implicitly.
  return {std::begin(names), std::end(names)};
}

}  // namespace tavro::startup
