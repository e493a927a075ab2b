// The window shell's services, registered by start-up in this fixed order:
// deep links, single instance, opener, OS information, file system, HTTP,
// notifications, global shortcuts, SQL, updater, log, native dialogs.
#pragma once

#include <functional>
#include <memory>

#include "shell/builder.h"

namespace tavro::startup {

// Native dialogs need the toolkit: the program passes the GTK shell's; a
// build without it (tests) passes none and the place stays empty.
using DialogServiceFactory = std::function<std::unique_ptr<shell::Service>()>;

// Registers the services on `builder` in that order.
void register_services(shell::Builder& builder, const DialogServiceFactory& dialogs = {});

}  // namespace tavro::startup
