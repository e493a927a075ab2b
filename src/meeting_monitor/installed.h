// Which meeting applications are installed: the catalogue matched against
// the applications that the desktop lists (platform/installed_apps).
//
// An application counts as installed when an installed application's name
// contains one of its keywords (ASCII lower case on both sides, so "Zoom
// Workplace" makes zoom installed), or when an installed application starts
// one of its executables ("teams-for-linux" makes teams installed).
//
// Guaranteed: the result is in catalogue order, whatever order the desktop
// lists; Safari is never installed; nothing is cached, and nothing fails
// (unreadable entries only leave their applications out).
// Threads: any thread.
#pragma once

#include <span>
#include <vector>

#include "meeting_monitor/catalogue.h"
#include "platform/installed_apps/installed_apps.h"

namespace tavro::meeting_monitor {

bool meeting_app_is_installed(std::span<const platform::installed_apps::InstalledApp> installed,
                              MeetingApplicationId id);

std::vector<MeetingApplicationId> meeting_apps_installed_scan(const platform::installed_apps::InstalledApps& source);
// Over the desktop's own .desktop files (the XDG data folders and the
// Flatpak exports).
std::vector<MeetingApplicationId> meeting_apps_installed_scan();

}  // namespace tavro::meeting_monitor
