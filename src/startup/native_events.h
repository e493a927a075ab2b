// The names of the events that only the native side sends: each module's
// own, the deep-link service's and the log's. The pages may listen to them; the shell
// refuses a page's emit of any of them, so that no page can speak for the
// program (a forged deep link or sign-in callback would be taken as real).
#pragma once

#include <string>
#include <vector>

namespace tavro::startup {

std::vector<std::string> native_event_names();

}  // namespace tavro::startup
