// The standard's host parser and percent-encoding, shared by the URL parser.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavro::url::detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends the UTF-8 form of `c`, percent-encoded when `set` holds it.
void append_encoded(std::string& out, char32_t c, EncodeSet set);

// The serialised host of `input` (its code points in UTF-8), or the failure.
// `special`: the URL's scheme is special (domains, IPv4); else an opaque host.
std::expected<std::string, std::string> parse_host(std::string_view input, bool special);

}  // namespace tavro::url::detail
