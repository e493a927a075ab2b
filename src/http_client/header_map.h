// HTTP header fields as a request or a response holds them: names checked
// as HTTP tokens and kept in lower case (letter case never tells two names
// apart), values checked for the bytes HTTP admits, entries in the order
// they were added.
//
// Guaranteed: every name in a map is a valid, lower-case field name and
// every value a valid field value. A plain value; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::http {

inline constexpr std::string_view kInvalidHeaderName = "invalid HTTP header name";
inline constexpr std::string_view kInvalidHeaderValue = "failed to parse header value";

// A non-empty HTTP token: letters, digits and !#$%&'*+-.^_`|~.
bool is_valid_header_name(std::string_view name) noexcept;
// Any bytes but the control characters 0 to 8, 10 to 31 and 127.
bool is_valid_header_value(std::string_view value) noexcept;

class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Sets the one value of `name`, replacing every earlier value of it.
  // Fails with kInvalidHeaderName, else with kInvalidHeaderValue (the name
  // is judged first); the map is then unchanged.
  std::expected<void, std::string> insert(std::string_view name, std::string_view value);
  // Adds a value of `name` after those it has. Fails as insert does.
  std::expected<void, std::string> append(std::string_view name, std::string_view value);
  // Removes every value of `name`.
  void erase(std::string_view name);

  // The first value of `name`, any letter case.
  std::optional<std::string_view> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  bool empty() const noexcept { return entries_.empty(); }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace tavro::http
