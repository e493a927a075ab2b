// The window shell's services, registered by start-up in this fixed order:
// deep links, single instance, opener, OS information, file system, HTTP,
// notifications, global shortcuts, SQL, updater, log, native dialogs.
#pragma once

#include "shell/builder.h"

namespace tavro::startup {

// Registers the services on `builder` in that order.
void register_services(shell::Builder& builder);

}  // namespace tavro::startup
