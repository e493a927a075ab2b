// Built only by the layering test, which expects this include to fail: the
// probe target depends on the JSON module, not on the records.
#include "json/value.h"
#include "records/window_config.h"
