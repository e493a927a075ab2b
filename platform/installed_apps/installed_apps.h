// The applications installed for the user, as the desktop lists them: the
// entries of the .desktop files in the XDG data folders and the Flatpak
// exports (desktop_entries.h). FakeInstalledApps gives a fixed list.
//
// Guaranteed: list() reads afresh on every call and never fails: folders
// and files that cannot be read only leave their applications out.
// Threads: any thread; nothing is shared between calls.
#pragma once

#include <string>
#include <vector>

namespace tavro::platform::installed_apps {

struct InstalledApp {
  // The desktop file id: the path below an "applications" folder with "/"
  // turned into "-" ("kde4-konsole.desktop").
  std::string desktop_id;
  // The entry's Name, untranslated.
  std::string name;
  // The file names of the programs the entry starts: its Exec program, its
  // TryExec and, for a Flatpak launcher, the --command it runs.
  std::vector<std::string> executables;

  friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

class InstalledApps {
 public:
  virtual ~InstalledApps() = default;
  virtual std::vector<InstalledApp> list() const = 0;
};

class FakeInstalledApps : public InstalledApps {
 public:
  explicit FakeInstalledApps(std::vector<InstalledApp> apps) : apps_(std::move(apps)) {}
  std::vector<InstalledApp> list() const override { return apps_; }

 private:
  std::vector<InstalledApp> apps_;
};

}  // namespace tavro::platform::installed_apps
