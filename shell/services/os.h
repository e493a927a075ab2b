// The OS information service ("os") of the pages:
//   platform, os_type -> "linux"
//   version           -> VERSION_ID of /etc/os-release ("12"), else the
//                        kernel release
//   locale            -> the user's locale as a language tag ("en-US", from
//                        LC_ALL, LC_MESSAGES or LANG), or null for none/C
// Thread rule: calls run on the main thread and answer there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_os_service();

// "en_US.UTF-8" -> "en-US", "de" -> "de", "C", "POSIX" or "" -> none.
std::optional<std::string> locale_tag(std::string_view posix_locale);

}  // namespace shell
