#include "shell/invocation.h"
#include "shell/json_text.h"

namespace shell {

Reply Reply::error(std::string_view text) { return Reply{false, json_quote(text)}; }

}  // namespace shell
