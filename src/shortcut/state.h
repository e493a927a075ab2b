// The one recording-shortcut binding, or none.
#pragma once

#include <optional>
#include <string>

#include "shell/poison_mutex.h"

namespace tavro::shortcut {

struct RecordingShortcutBinding {
  std::string accelerator;
  std::string label;
};

struct RecordingShortcutState {
  shell::PoisonMutex<std::optional<RecordingShortcutBinding>> binding;
};

}  // namespace tavro::shortcut
