// The notification service ("notification") of the pages, over libnotify
// (the desktop's notification daemon on the session bus):
//   is_permission_granted -> true (the desktop decides what it shows)
//   request_permission    -> "granted"
//   notify {options: {title, body?}} -> null once the daemon took it; a
//       failure (no daemon) fails with the bus's text. The body is plain
//       text: for a daemon that lists "body-markup" it is escaped
//       (g_markup_escape_text), so it shows as typed.
// Notifications carry the product name as their application name.
//
// Thread rule: calls arrive on the main thread; showing runs on the
// blocking pool (a bus call), which answers.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_notification_service();

}  // namespace shell
