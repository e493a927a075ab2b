// The catalogue of meeting applications that the monitor knows: for each
// one its identifier (the text that crosses the command interface), the
// name the pages show, the name the log shows, the file names of its
// executables on Windows and on Linux, and the keywords that find it among
// the installed applications' names.
//
// Guaranteed: the catalogue lists every MeetingApplicationId once, in the
// enumeration's order; executable names and keywords are stored in lower
// case, in their order of comparison (Windows names first). Safari has no
// executables and no keywords: it never matches. Pure data and pure
// functions; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "records/service_inputs.h"

namespace tavro::meeting_monitor {

using records::MeetingApplicationId;

struct MeetingApplication {
  MeetingApplicationId id;
  std::string_view display_name;  // "VooV Meeting": the appName of the session events
  std::string_view log_name;      // "Voov"
  std::span<const std::string_view> windows_executables;
  std::span<const std::string_view> linux_executables;
  std::span<const std::string_view> keywords;
};

// Every application, in catalogue order.
std::span<const MeetingApplication> meeting_applications();
const MeetingApplication& meeting_application(MeetingApplicationId id);

// Each byte A to Z as its lower-case letter, every other byte (those of
// non-ASCII characters included) unchanged.
std::string ascii_lower(std::string_view text);

// True when the ASCII lower case of `file_name` (a file name, no folder) is
// one of the application's executable names.
bool meeting_app_matches_process(MeetingApplicationId id, std::string_view file_name);

// The identifier as a JSON string ("\"zoom\"").
std::string meeting_app_id_serialize(MeetingApplicationId id);

// The applications' log names as a bracketed list: "[Zoom, Teams]".
std::string log_names(std::span<const MeetingApplicationId> ids);

}  // namespace tavro::meeting_monitor
