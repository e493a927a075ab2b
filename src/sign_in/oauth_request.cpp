/*
 * Decides when enough of a browser's request has arrived and takes the callback target from its
 * first line. The completeness check looks at raw bytes only; the target is found by decoding the
 * bytes, cutting the line and splitting it with first_pieces. No state is kept between calls.
 */
#include "sign_in/oauth_request.h"

#include <array>

#include "base/utf8.h"
#include "base/white_space.h"

namespace tavro::sign_in {
namespace {

// The first `N` pieces of `text` (well-formed UTF-8) between runs of
// White_Space; fewer when it has fewer.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> first_pieces(std::string_view text) {
  std::array<std::optional<std::string_view>, N> pieces;
  constexpr std::size_t outside = std::string_view::npos;
  std::size_t found = 0;
  std::size_t at = 0;
  std::size_t piece_start = outside;
  while (at < text.size() && found < N) {
    const auto code_point = base::decode_utf8_at(text, at);
    // A position that does not decode counts as one non-white byte, so the scan still moves
    // forward and ends.
    const std::size_t length = code_point ? code_point->length : 1;
    const bool white = code_point && base::is_unicode_white_space(code_point->value);
    if (white && piece_start != outside) {
      pieces[found++] = text.substr(piece_start, at - piece_start);
      piece_start = outside;
    } else if (!white && piece_start == outside) {
      piece_start = at;
    }
    at += length;
  }
  // A piece that runs to the end of the text has no white space after it to close it in the loop.
  if (piece_start != outside && found < N) pieces[found] = text.substr(piece_start);
  return pieces;
}

}  // namespace

bool oauth_request_line_complete(std::string_view received) noexcept {
  return received.size() >= oauth_request_read_limit || received.find('\n') != std::string_view::npos;
}

std::optional<std::string> oauth_callback_target(std::string_view received) {
  const std::string text = base::utf8_lossy(received);
  std::string_view line = text;
  if (const auto feed = line.find('\n'); feed != std::string_view::npos) {
    line = line.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  const auto [method, target] = first_pieces<2>(line);
  // An empty optional compares unequal to "GET", so a blank line gives none here.
  if (method != "GET" || !target || !target->starts_with('/')) return std::nullopt;
  // The pieces are views into the local `text`, so the target is copied out.
  return std::string(*target);
}

}  // namespace tavro::sign_in
