#include "json/writer.h"
#include "shell/invocation.h"

namespace shell {

Reply Reply::error(std::string_view text) {
  std::string json;
  tavro::json::append_quoted(json, text);
  return Reply{false, std::move(json)};
}

}  // namespace shell
