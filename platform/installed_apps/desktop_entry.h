// Reading one .desktop file (the freedesktop.org Desktop Entry format): the
// keys of its "Desktop Entry" group that tell what application it starts.
//
// Guaranteed: values are unescaped as the format says (\s \n \t \r \\);
// translated keys ("Name[de]") and other groups are passed over; a text
// that is no desktop entry gives none. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform::installed_apps {

struct DesktopEntry {
  std::string type;
  std::string name;
  std::string exec;
  std::string try_exec;
  bool hidden = false;

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The "Desktop Entry" group of a file's text; none when it has no such group.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// The arguments of an Exec value (already unescaped), split as the format
// quotes them: double quotes group, and inside them \" \` \$ \\ stand for
// the character.
std::vector<std::string> split_exec(std::string_view exec);

// The file names of the programs that an entry starts: the Exec program,
// the TryExec program, and the value of --command= when the Exec program
// is "flatpak run". Empty names are left out.
std::vector<std::string> entry_executables(const DesktopEntry& entry);

}  // namespace tavro::platform::installed_apps
