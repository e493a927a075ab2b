// The window permission sets of the pages' service operations, in the
// resolved form the shell checks (shell/acl.h). Two sets, both for the
// program's own pages:
//   - the main set, for "main-page" and "meeting-recorder-window";
//   - the settings set, for "setting-main-page", a subset of the main set's
//     operations: it may not write files, make HTTP requests, use the SQL
//     database or the updater, read the pending deep link, or move, resize
//     or retitle its window.
// Besides the sets, the session's secret ("plugin:secret|…") is granted to
// "main-page" alone.
// Every grant of an operation stands as a grant of its own (an operation
// granted by several permissions carries several identical grants); only
// their union matters.
#pragma once

#include <string_view>
#include <vector>

#include "shell/acl.h"

namespace tavro::app_config {

inline constexpr std::string_view kMainWindows[] = {"main-page", "meeting-recorder-window"};
inline constexpr std::string_view kSettingsWindows[] = {"setting-main-page"};

// The operations each set grants, as full names ("plugin:fs|read_file").
std::vector<std::string_view> main_set_operations();
std::vector<std::string_view> settings_set_operations();

shell::ResolvedAcl resolved_permission_sets();

}  // namespace tavro::app_config
