// How the pages' JavaScript heaps are collected. WebKit's collector is
// generational: young collections run as the page allocates, and a whole
// collection only once the old generation outgrows what the last whole one
// left. In a day of use the main window's page left 17–23 MB live after each
// whole collection, yet the heap its young collections left grew to 95 MB of
// old garbage with no whole collection coming, not even when idle, and
// WebKitGTK 4.1 has no call with which the program could ask for one. With
// every collection whole, the heap stays near what is live.
//
// The choice travels in the process environment, which JavaScriptCore reads
// once as it starts, in this process and in each web process WebKit starts
// from it. A value the user has set for it already stands.
//
// Thread rule: call before any other thread exists (the environment is the
// process's, and setenv races with a getenv on another thread).
#pragma once

namespace shell::gtk {

void collect_page_heaps_whole();

}  // namespace shell::gtk
