// The native dialog service ("dialog") of the pages, over GTK: file
// choosers (GtkFileChooserNative: the desktop's portal where one runs, else
// GTK's own dialog) and message dialogs, modal for the calling window.
//   open {options: {title?, defaultPath?, filters?: [{name, extensions}],
//       multiple?, directory?}} -> the picked path, a list with multiple, or
//       null when cancelled
//   save {options: {title?, defaultPath?, filters?}} -> the path or null
//   message {message, title?, kind?: "info" | "warning" | "error"} -> "Ok"
// Every text a dialog shows (title, message, default path, filter names and
// extensions) is checked against the bound of shell/window_text.h before the
// dialog is made; a longer one is refused as an argument error.
// A path the user picked joins the file scope, writable (a picked folder
// with everything below it), so the page can write where the user chose.
//
// Thread rule: main thread; the answer comes when the user closes the dialog.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_dialog_service();

}  // namespace shell
