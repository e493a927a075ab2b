/*
 * Picks the catalogue entries that one listing of the desktop's applications bears out. The scan
 * reads the listing once and hands it to the matcher for each catalogue entry. The matcher tries
 * names first, then executables.
 */
#include "meeting_monitor/installed.h"

#include "platform/installed_apps/desktop_entries.h"

namespace tavro::meeting_monitor {

using platform::installed_apps::InstalledApp;

bool meeting_app_is_installed(std::span<const InstalledApp> installed, MeetingApplicationId id) {
  // Comes before the matching, so even an entry named Safari that starts safari gives false.
  if (id == MeetingApplicationId::safari) return false;
  const auto& app = meeting_application(id);
  for (const auto& keyword : app.keywords) {
    const std::string wanted = ascii_lower(keyword);
    for (const auto& entry : installed)
      if (ascii_lower(entry.name).find(wanted) != std::string::npos) return true;
  }
  // Reached when no name held a keyword, as with "Unofficial client", which starts
  // teams-for-linux.
  for (const auto& entry : installed)
    for (const auto& executable : entry.executables)
      if (meeting_app_matches_process(id, executable)) return true;
  return false;
}

std::vector<MeetingApplicationId> meeting_apps_installed_scan(const platform::installed_apps::InstalledApps& source) {
  const auto installed = source.list();
  std::vector<MeetingApplicationId> ids;
  for (const auto& app : meeting_applications())
    if (meeting_app_is_installed(installed, app.id)) ids.push_back(app.id);
  return ids;
}

std::vector<MeetingApplicationId> meeting_apps_installed_scan() {
  return meeting_apps_installed_scan(platform::installed_apps::DesktopEntries());
}

}  // namespace tavro::meeting_monitor
