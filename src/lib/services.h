// The window shell's services, registered by start-up in this fixed order:
// deep links, single instance, opener, OS information, file system, HTTP,
// notifications, global shortcuts, SQL, updater, log, native dialogs.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/builder.h"

namespace tavro {

// The names of the twelve services in registration order.
std::vector<std::string_view> service_names();

// Registers the twelve services on `builder` in order.
void register_services(shell::Builder& builder);

}  // namespace tavro
