// The window shell's services, registered by start-up in this fixed order:
// deep links, single instance, opener, OS information, file system, HTTP,
// notifications, global shortcuts, SQL, updater, log, native dialogs.
#pragma once

#include "shell/builder.h"
#include "updater/state.h"

namespace tavro::startup {

// Registers the services on `builder` in that order. The updater gets the
// "updater" entry of the built-in context and `process`, the command line
// and executable as start-up found them.
void register_services(shell::Builder& builder, updater::ProcessRecord process = {});

}  // namespace tavro::startup
