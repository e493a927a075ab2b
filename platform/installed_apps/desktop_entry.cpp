/*
 * Turns the text of a .desktop file into a DesktopEntry and then into the names of the programs it
 * starts. parse_desktop_entry works line by line on views into the text and unescapes the string
 * values it keeps. entry_executables splits the unescaped Exec value with split_exec and reduces
 * the programs to file names. Nothing here touches the file system or checks that a program
 * exists.
 */
#include "platform/installed_apps/desktop_entry.h"

#include <algorithm>

namespace tavro::platform::installed_apps {
namespace {

// Returns a view into `text`, valid only as long as the text behind it. A carriage return is cut
// at the end only, which is what lets files with CRLF line ends parse.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The escapes of string values; an unknown escape keeps its backslash.
std::string unescape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += value[i + 1];
        break;
    }
    // Skips the character just consumed, so an escaped backslash followed by "s" gives a backslash
    // and an "s", not a backslash and a space.
    ++i;
  }
  return out;
}

// A path without a slash is returned whole; one ending in a slash gives an empty name, which
// entry_executables drops.
std::string file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  bool found = false;
  bool in_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim_spaces(text.substr(0, end));
    // Without a final newline the rest of the text is the last line; otherwise the newline goes
    // too, so the loop advances on each pass.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header ends the group. Should the group appear again, its keys go into the same
      // entry and later values replace earlier ones.
      in_group = line == "[Desktop Entry]";
      found = found || in_group;
      continue;
    }
    if (!in_group) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The key is compared whole, so "Name[de]" matches no branch and leaves the plain Name alone.
    const std::string_view key = trim_spaces(line.substr(0, equals));
    const std::string_view value = trim_spaces(line.substr(equals + 1));
    if (key == "Type") {
      entry.type = unescape_value(value);
    } else if (key == "Name") {
      entry.name = unescape_value(value);
    } else if (key == "Exec") {
      // First of two layers of escaping: a double backslash before $HOME in the file becomes a
      // single one here, and inside quotes split_exec then removes that one as well.
      entry.exec = unescape_value(value);
    } else if (key == "TryExec") {
      entry.try_exec = unescape_value(value);
    } else if (key == "Hidden") {
      // Only the exact text "true" hides an entry; "True" or "1" does not.
      entry.hidden = value == "true";
    }
  }
  if (!found) return std::nullopt;
  return entry;
}

std::vector<std::string> split_exec(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  // Kept apart from `current` being empty, so that a pair of quotes with nothing between them
  // still yields an empty argument.
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        // Steps over the backslash and takes the next character literally, so an escaped quote
        // does not close the argument. Before other characters the backslash is kept.
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else if (c == '"') {
      // Quotes join on to the text around them: a"b c"d is the single argument "ab cd".
      quoted = true;
      in_argument = true;
    } else {
      current += c;
      in_argument = true;
    }
  }
  // Adds the last argument, which no blank follows; text after an unclosed quote is kept too.
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

std::vector<std::string> entry_executables(const DesktopEntry& entry) {
  std::vector<std::string> names;
  auto add = [&](std::string_view path) {
    std::string name = file_name_of(path);
    if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(std::move(name));
  };
  const auto arguments = split_exec(entry.exec);
  if (!arguments.empty()) {
    add(arguments[0]);
    // Starting at index 2 skips "flatpak" and "run". The flatpak name itself stays in the list,
    // and a --command= option of another program is ignored.
    if (file_name_of(arguments[0]) == "flatpak" && arguments.size() > 1 && arguments[1] == "run") {
      constexpr std::string_view option = "--command=";
      for (std::size_t i = 2; i < arguments.size(); ++i)
        if (arguments[i].starts_with(option)) add(std::string_view(arguments[i]).substr(option.size()));
    }
  }
  // Added last, so the Exec names come first; a TryExec with the same file name adds nothing.
  if (!entry.try_exec.empty()) add(entry.try_exec);
  return names;
}

}  // namespace tavro::platform::installed_apps
