/*
 * Builds a failed reply whose text is quoted as JSON.
 */
#include "base/json_quote.h"
#include "shell/invocation.h"

namespace shell {

Reply Reply::error(std::string_view text) { return Reply{false, tavro::base::json_quoted(text)}; }

}  // namespace shell
