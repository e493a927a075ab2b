// The installed applications as the .desktop files of the "applications"
// folders list them, read in the desktop's order of precedence: the first
// folder that holds a desktop file id decides about that id, so a user's
// own entry (or one with Hidden=true) overrides the system's.
//
// Guaranteed: only entries of Type=Application that are not hidden are
// listed, by folder and then by id; every read error is passed over.
// Subfolders are read as the format says (their names join the id).
// Threads: any thread.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/installed_apps/installed_apps.h"

namespace tavro::platform::installed_apps {

// The "applications" folders in precedence order: $XDG_DATA_HOME, the
// user's Flatpak exports, the system's Flatpak exports, then each of
// $XDG_DATA_DIRS; each once. The Flatpak installations are where Flatpak
// puts them: $FLATPAK_USER_DIR (else $XDG_DATA_HOME/flatpak) and
// $FLATPAK_SYSTEM_DIR (else /var/lib/flatpak), their exports below
// "exports/share". Reads the environment anew on each call.
std::vector<std::filesystem::path> application_folders();

class DesktopEntries : public InstalledApps {
 public:
  // `folders` in precedence order; the default is application_folders(),
  // read when list() runs.
  DesktopEntries() = default;
  explicit DesktopEntries(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)), fixed_(true) {}

  std::vector<InstalledApp> list() const override;

 private:
  std::vector<std::filesystem::path> folders_;
  bool fixed_ = false;
};

}  // namespace tavro::platform::installed_apps
