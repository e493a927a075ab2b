// Percent-encoding by the URL Standard's sets, over UTF-8 bytes. Every byte
// from 0x80 up is in every set, so encoding a code point byte by byte is the
// same as encoding its UTF-8 form. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavro::url {

enum class EncodeSet {
  c0_control,     // C0 controls and everything above "~"
  fragment,       // c0_control, space, " < > `
  query,          // c0_control, space, " # < >
  special_query,  // query and '
  path,           // query and ? ` { }
  userinfo,       // path and / : ; = @ [ \ ] ^ |
};

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// Appends `byte`, as "%XX" (upper-case hex) when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// "%XX" sequences with two hex digits become their byte; every other byte,
// a lone "%" included, stays.
std::string percent_decode(std::string_view text);

}  // namespace tavro::url
