// The form in which a command's answer crosses back to the page's bridge
// script (shell/gtk/ipc_script.cpp). Most answers are null, a boolean or a
// small count, and the page takes those as they are, without a text to parse;
// any other value crosses as its JSON text, which the page parses; an error
// crosses as an object holding it, which nothing else can arrive as:
//   null, true, false           as those values
//   0 and -?[1-9][0-9]{0,14}    as that number (exact: below 2^53)
//   any other JSON text         as that text, parsed in the page
//   an error                    as {"error": <its JSON value>}
// Guaranteed: a value crosses directly only when its text is exactly one of
// the forms above, so the page gets what JSON.parse of the text would give.
// Pure; any thread.
#pragma once

#include <string_view>

namespace shell {

struct ReplyForm {
  enum class Kind { null, boolean, number, text };
  Kind kind = Kind::text;
  bool boolean = false;
  double number = 0;
};

// How the JSON text of a successful answer crosses to the page.
ReplyForm page_reply_form(std::string_view json);

}  // namespace shell
