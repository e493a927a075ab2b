// The window shell's services, registered by start-up in this fixed order:
// deep links, single instance, opener, OS information, file system, HTTP,
// notifications, global shortcuts, SQL, updater, log, native dialogs, the
// session's secret.
#pragma once

#include <functional>
#include <memory>

#include "platform/installer_launcher.h"
#include "platform/single_instance.h"
#include "shell/builder.h"
#include "shell/services/deep_link.h"
#include "shell/services/global_shortcut.h"
#include "shell/services/secret.h"
#include "shell/services/single_instance.h"
#include "updater/state.h"

namespace tavro::startup {

// The operating-system faces behind the services: the real ones for the
// program (real_service_platform, in run.cpp), fakes in tests.
struct ServicePlatform {
  shell::services::DeepLinkService::MakeRegistrar scheme_registrar;
  shell::services::SingleInstanceService::MakeClaim single_instance;
  shell::services::GlobalShortcutService::MakeGrabber key_grabber;
  // The desktop keyring (shell::services::make_keyring_secret_store).
  shell::services::SecretService::MakeStore secret_store;
  platform::Handover launch;  // this process's command line and folder
  shell::services::SingleInstanceService::EndProcess end_process = shell::services::SingleInstanceService::end_process;
  // Native dialogs need the toolkit: the program passes the GTK shell's
  // (shell::make_dialog_service); without one the place stays empty.
  std::function<std::unique_ptr<shell::Service>()> dialogs;
  // The command line and executable as start-up found them, for the
  // updater, which gets the "updater" entry of the built-in context too.
  updater::ProcessRecord process;
  // What starts update installers (TAVRO_INSTALLER_RUNNER, read at start-up).
  std::shared_ptr<platform::InstallerLauncher> installer_launcher;
};

// Registers the services on `builder` in that order, with what the shell's
// own services answer from: the program's own event names (which no page
// may emit, native_events.h) and the installer kind of the running
// executable (for "plugin:app|bundle_type").
void register_services(shell::Builder& builder, ServicePlatform platform);

}  // namespace tavro::startup
