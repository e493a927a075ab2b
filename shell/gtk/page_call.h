// Calling a function in a page with named arguments, as the shell delivers
// events and channel messages: the function body runs as an async function
// of the page's main world, each argument a variable of it.
//
// Guaranteed: the arguments reach the function under their names, a text
// as a string and a number as a number; nothing of them stays in this
// process once the call has returned (the toolkit reads them at once, and
// takes no hold of them, so the call releases what it made); the call never
// waits for the page.
// Not guaranteed: that the function runs (the page may be going away), or
// when.
// Thread rule: main thread (the toolkit's).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace shell::gtk {

struct PageArgument {
  std::string_view name;
  // A text must be UTF-8 without NUL (the toolkit's strings are C strings).
  std::variant<std::string_view, std::uint32_t> value;
};

// `view` is a WebKitWebView*.
void call_page_function(void* view, std::string_view body, std::span<const PageArgument> arguments);

}  // namespace shell::gtk
