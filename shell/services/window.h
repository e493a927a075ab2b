// The window service ("window") of the pages, over GTK, for the calling
// window only (the shell knows which one called; a page names no other):
//   minimize, toggle_maximize, internal_toggle_maximize, close -> null
//   is_maximized -> flag
//   start_dragging -> null: a move with the pointer's primary button
//   set_title {value} -> null; a title past the bound of shell/window_text.h
//       is refused as an argument error
//   set_size {size: {width, height, type?: "Logical" | "Physical"}} -> null;
//       a window the user may not resize takes exactly that size
//   set_position {position: {x, y, type?}} -> null
//   scale_factor -> number
//   current_monitor, primary_monitor -> {name, position: {x, y}, size:
//       {width, height}, workArea: {position, size}, scaleFactor} in
//       physical pixels, or null when none is known
// A call from a window that is gone fails with "window not found: <label>".
//
// Thread rule: main thread.
#pragma once

#include <memory>

#include "shell/builder.h"

typedef struct _GtkWindow GtkWindow;

namespace shell {

std::unique_ptr<Service> make_window_service();

// Gives the window this size. GTK sizes a window the user may not resize
// from its content's request and its default size, never below either,
// and a web view requests nothing (GTK then falls back to 200 pixels):
// for such a window both follow the size asked for, and so does its X
// window, which GTK does not shrink by itself.
void size_window(GtkWindow* window, int width, int height);

}  // namespace shell
