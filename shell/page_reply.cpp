#include "shell/page_reply.h"

#include <cstdint>

namespace shell {

ReplyForm page_reply_form(std::string_view json) {
  using Kind = ReplyForm::Kind;
  if (json == "null") return {Kind::null};
  if (json == "true") return {Kind::boolean, true};
  if (json == "false") return {Kind::boolean, false};
  std::string_view digits = json;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  // Fifteen digits at most: every such integer is a double exactly. "-0" goes
  // as text, so that no copy on the way can turn it into 0.
  if (digits.empty() || digits.size() > 15 || (digits.front() == '0' && (digits.size() > 1 || negative))) return {};
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  const auto magnitude = static_cast<double>(value);
  return {Kind::number, false, negative ? -magnitude : magnitude};
}

}  // namespace shell
