// The window service ("window") of the pages, over GTK, for the calling
// window only (the shell knows which one called; a page names no other):
//   minimize, toggle_maximize, internal_toggle_maximize, close -> null
//   is_maximized -> flag
//   start_dragging -> null: a move with the pointer's primary button
//   set_title {value} -> null
//   set_size {size: {width, height, type?: "Logical" | "Physical"}} -> null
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

namespace shell {

std::unique_ptr<Service> make_window_service();

}  // namespace shell
