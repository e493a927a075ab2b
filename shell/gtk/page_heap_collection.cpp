#include "shell/gtk/page_heap_collection.h"

#include <cstdlib>

namespace shell::gtk {

void collect_page_heaps_whole() {
  // JavaScriptCore's option, off: every collection is whole.
  ::setenv("JSC_useGenerationalGC", "0", /*overwrite=*/0);
}

}  // namespace shell::gtk
