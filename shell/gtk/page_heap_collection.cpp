#include "shell/gtk/page_heap_collection.h"

#include <cstdlib>

namespace shell::gtk {

void collect_page_heaps_whole() {
  ::setenv(kGenerationalCollectionVariable, kGenerationalCollectionOff, /*overwrite=*/0);
}

}  // namespace shell::gtk
