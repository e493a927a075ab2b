// Registering URL schemes with the desktop: a desktop entry that names the
// program as the handler of x-scheme-handler/<scheme>, in the user's
// applications folder, made the default handler in the user's
// mimeapps.list ([Default Applications] and [Added Associations]), which is
// where the desktop's URL opening (GIO, xdg-open) looks.
//
// Guaranteed: files are written under a temporary name and renamed, and only
// when their content changes; the other lines of mimeapps.list are kept as
// they were. The Exec line quotes the program's path by the desktop entry
// rules, so any path runs as itself.
// Thread rule: any thread; two registrars writing the same files at once
// may lose one's change.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavro::platform {

class SchemeRegistrar {
 public:
  virtual ~SchemeRegistrar() = default;
  virtual std::expected<void, std::string> register_schemes(const std::vector<std::string>& schemes) = 0;
};

struct DesktopEntryFiles {
  std::filesystem::path applications_dir;  // $XDG_DATA_HOME/applications
  std::filesystem::path mimeapps_list;     // $XDG_CONFIG_HOME/mimeapps.list
  std::string file_name;                   // "<identifier>-handler.desktop"
  std::string name;                        // the product name
  std::filesystem::path program;           // the executable to start with the URL
};

// The files of the user's XDG folders for `identifier`.
DesktopEntryFiles user_desktop_entry_files(const std::string& identifier, const std::string& name,
                                           const std::filesystem::path& program);

std::unique_ptr<SchemeRegistrar> make_desktop_entry_registrar(DesktopEntryFiles files);

// Pure parts, for tests: the desktop entry's text, and mimeapps.list's text
// with `file_name` made the default of each scheme. The entry fails when
// the path cannot be written in a desktop entry (a control character).
std::expected<std::string, std::string> scheme_handler_entry(const DesktopEntryFiles& files,
                                                             const std::vector<std::string>& schemes);
std::string mimeapps_with_handler(std::string_view current, const std::string& file_name,
                                  const std::vector<std::string>& schemes);

}  // namespace tavro::platform
