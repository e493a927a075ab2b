// The command the shell answers itself for the resource tables:
// "plugin:resources|close" {rid}, which closes the calling web view's
// entry under that id and answers null, or the table's error text.
#pragma once

#include "shell/invocation.h"

namespace shell {

inline constexpr std::string_view kCloseResourceCommand = "plugin:resources|close";

// True when the call was that command; it has then been answered.
bool answer_resource_command(Invocation& invocation);

}  // namespace shell
