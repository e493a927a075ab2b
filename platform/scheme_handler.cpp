/*
 * Makes a program the desktop's handler for URL schemes by writing two files. The registrar builds
 * the desktop entry's text and writes it, then reads mimeapps.list, merges the handler into its
 * text and writes that back. The text builders touch no files, while write_if_changed does the
 * disk work for both and skips content that is already there. Failures come back as error texts,
 * and the first one ends the registration.
 */
#include "platform/scheme_handler.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "base/xdg.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so registering with no mimeapps.list yet
// starts from empty text.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::expected<void, std::string> write_if_changed(const fs::path& file, const std::string& text) {
  std::error_code error;
  // The exists check is needed because a missing file reads like an empty one and would otherwise
  // count as unchanged when the text is empty.
  if (fs::exists(file, error) && read_file(file) == text) return {};
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(fmt::format("cannot create {}: {}", file.parent_path().string(), error.message()));
  // In the target's own folder, so the rename stays within one file system; the process id keeps
  // two processes from sharing a temporary file.
  const fs::path temporary = file.string() + fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check because buffered data may only fail to reach the disk at the flush
    // that close does.
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return std::unexpected(fmt::format("cannot write {}", temporary.string()));
    }
  }
  fs::rename(temporary, file, error);
  if (error) {
    // A second error code, so that the cleanup does not overwrite the rename's error, which the
    // message below reports.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), error.message()));
  }
  return {};
}

// One argument of an Exec line: in double quotes, with the characters that
// the quoting rules reserve escaped; then the escapes of a string value
// (backslash doubled) and '%' as "%%".
std::expected<std::string, std::string> exec_argument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative and
    // count as below 0x20. A newline in the path would end the Exec line and start a new key.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return std::unexpected(fmt::format("the path {} holds a control character", arg));
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Must run after the quoting pass, as it doubles that pass's backslashes too: $ becomes \$ and
  // then \\$, while a single backslash becomes two and then four.
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value += c;
  }
  return value;
}

std::string handler_line_value(const std::string& current, const std::string& file_name) {
  // The list of desktop files for a type, ours first and once.
  std::string value = file_name + ";";
  // With ours.desktop as file_name, "a.desktop;ours.desktop;b.desktop" gives
  // "ours.desktop;a.desktop;b.desktop;". Empty items are dropped, and a last item without a
  // semicolon ends at the end of the text.
  std::size_t start = 0;
  while (start < current.size()) {
    std::size_t end = current.find(';', start);
    if (end == std::string::npos) end = current.size();
    const std::string item = current.substr(start, end - start);
    if (!item.empty() && item != file_name) value += item + ";";
    start = end + 1;
  }
  return value;
}

class DesktopEntryRegistrar : public SchemeRegistrar {
 public:
  explicit DesktopEntryRegistrar(DesktopEntryFiles files) : files_(std::move(files)) {}

  std::expected<void, std::string> register_schemes(const std::vector<std::string>& schemes) override {
    if (schemes.empty()) return {};
    auto entry = scheme_handler_entry(files_, schemes);
    if (!entry) return std::unexpected(entry.error());
    // The entry goes first: if it cannot be written, mimeapps.list is left alone and does not name
    // a desktop file that is missing.
    if (auto written = write_if_changed(files_.applications_dir / files_.file_name, *entry); !written) return written;
    return write_if_changed(files_.mimeapps_list,
                            mimeapps_with_handler(read_file(files_.mimeapps_list), files_.file_name, schemes));
  }

 private:
  DesktopEntryFiles files_;
};

}  // namespace

DesktopEntryFiles user_desktop_entry_files(const std::string& identifier, const std::string& name,
                                           const fs::path& program) {
  return DesktopEntryFiles{base::xdg_data_home() / "applications", base::xdg_config_home() / "mimeapps.list",
                           identifier + "-handler.desktop", name, program};
}

std::unique_ptr<SchemeRegistrar> make_desktop_entry_registrar(DesktopEntryFiles files) {
  return std::make_unique<DesktopEntryRegistrar>(std::move(files));
}

std::expected<std::string, std::string> scheme_handler_entry(const DesktopEntryFiles& files,
                                                             const std::vector<std::string>& schemes) {
  auto program = exec_argument(files.program.string());
  if (!program) return std::unexpected(program.error());
  std::string types;
  for (const auto& scheme : schemes) types += "x-scheme-handler/" + scheme + ";";
  // %u stands outside the quoted path and does not pass through exec_argument, so its '%' is not
  // doubled and the desktop replaces it with the URL.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={}\n"
      "Exec={} %u\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType={}\n",
      files.name, *program, types);
}

std::string mimeapps_with_handler(std::string_view current, const std::string& file_name,
                                  const std::vector<std::string>& schemes) {
  // Lines by group; the two groups we write get our keys, every other line
  // stays where it was.
  std::vector<std::string> lines;
  {
    std::istringstream in{std::string(current)};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // The group is searched afresh in each round, because lines inserted for the first group shift
  // the positions of the second.
  for (const std::string group : {"[Default Applications]", "[Added Associations]"}) {
    // begin == lines.size() means not found. Otherwise the group's lines run from begin + 1 up to,
    // but not including, end.
    std::size_t begin = lines.size(), end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == group) {
        begin = i;
        end = i + 1;
        while (end < lines.size() && !(lines[end].starts_with("[") )) ++end;
        break;
      }
    }
    if (begin == lines.size()) {
      if (!lines.empty() && !lines.back().empty()) lines.push_back("");
      lines.push_back(group);
      begin = lines.size() - 1;
      end = lines.size();
    }
    for (const auto& scheme : schemes) {
      const std::string key = "x-scheme-handler/" + scheme + "=";
      bool found = false;
      // The default is replaced outright, while the associations keep the other programs after
      // ours. A key that occurs twice in the group is rewritten in both places.
      for (std::size_t i = begin + 1; i < end; ++i) {
        if (!lines[i].starts_with(key)) continue;
        const std::string value = group == "[Default Applications]"
                                      ? file_name + ";"
                                      : handler_line_value(lines[i].substr(key.size()), file_name);
        lines[i] = key + value;
        found = true;
      }
      if (!found) {
        // After the group's last line that is not blank.
        std::size_t at = end;
        while (at > begin + 1 && lines[at - 1].empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), key + file_name + ";");
        // The insertion moved the group's end by one; without this the next scheme's search would
        // miss the last line.
        ++end;
      }
    }
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace tavro::platform
