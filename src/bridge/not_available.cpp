/*
 * Builds the text that not_available_yet rejects with and may report.
 */
#include "bridge/not_available.h"

namespace tavro::bridge {

std::string not_available_text(std::string_view command) { return fmt::format("{} is not available yet", command); }

}  // namespace tavro::bridge
