// The one bound on the texts the shell hands the toolkit to show in a
// window, a dialog or the tray: titles, messages, tooltips, menu items, the
// names a file chooser shows. A title becomes an X property, which the X
// server refuses past one request (the program then dies of BadLength), and
// every other such text is laid out on the main thread; so each is checked
// here before any toolkit call, and a longer one is an error reply.
//
// The bound: a title goes to the X server twice (as UTF-8 and as compound
// text, which may be longer) in requests that a server without BIG-REQUESTS
// caps at 256 KiB; 64 KiB fits on every server.
//
// Thread rule: pure; any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::size_t kLongestWindowText = 64 * 1024;

// Fails with "<what> of <n> bytes is longer than 65536" when `text` is longer
// than kLongestWindowText bytes.
std::expected<void, std::string> check_window_text(std::string_view what, std::string_view text);

}  // namespace shell
