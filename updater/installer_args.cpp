/*
 * Turns an installer kind, an install mode and two argument lists into the one text an installer
 * is started with. installer_parameter_items builds the list, sending each forwarded argument
 * through the quoting function of its kind, and installer_parameters joins the items without
 * touching them again. The package path and the installer arguments go in exactly as the caller
 * wrote them.
 */
#include "updater/installer_args.h"

#include <span>

#include "base/utf8.h"

namespace tavro::updater {

std::string quote_installer_arg(std::string_view raw) {
  const std::string arg = base::utf8_lossy(raw);
  // An empty argument has to be quoted, or it would vanish between two blanks when the list is
  // split.
  const bool quoted = arg.empty() || arg.find_first_of("\t /") != std::string::npos;
  std::string out;
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      out += c;
      ++backslashes;
    } else if (c == '"') {
      // The n backslashes of the run are already in the output, so n+1 more make 2n+1: after two
      // copied backslashes, three are added before the quote.
      out.append(backslashes + 1, '\\');
      out += '"';
      backslashes = 0;
    } else {
      out += c;
      backslashes = 0;
    }
  }
  if (quoted) {
    // Without the doubling, the last backslash would escape the closing quote and the argument
    // would run on into the next item.
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string quote_msi_launch_arg(std::string_view raw) {
  const std::string arg = base::utf8_lossy(raw);
  if (arg.empty()) return "\"\"\"\"";
  // A tab separates arguments as a blank does, so it needs the quotes too.
  if (arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string escaped;
  for (char c : arg) {
    // Two readings follow: the property's reading halves the four quotes to two, and the restarted
    // program's split takes those two, inside quotes, as one.
    if (c == '"') escaped += "\"\"\"\"";
    else escaped += c;
  }
  // Escaping adds no equals sign, so the first one found is also the first of the argument itself.
  const std::size_t equals = escaped.find('=');
  if (escaped.starts_with('-') && equals != std::string::npos)
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> installer_parameter_items(InstallerKind kind, WindowsUpdateInstallMode mode,
                                                   std::string_view package_path,
                                                   const std::vector<std::string>& process_args,
                                                   const std::vector<std::string>& installer_args) {
  // subspan(1) needs at least one element, so an empty list is handled apart and forwards nothing.
  const std::span<const std::string> forwarded =
      process_args.empty() ? std::span<const std::string>() : std::span(process_args).subspan(1);
  std::vector<std::string> items;
  if (kind == InstallerKind::nsis) {
    switch (mode) {
      case WindowsUpdateInstallMode::basic_ui: break;
      case WindowsUpdateInstallMode::quiet: items = {"/S", "/R"}; break;
      case WindowsUpdateInstallMode::passive: items = {"/P", "/R"}; break;
    }
    items.push_back("/UPDATE");
    items.push_back("/ARGS");
    for (const auto& arg : forwarded) items.push_back(quote_installer_arg(arg));
    items.insert(items.end(), installer_args.begin(), installer_args.end());
    return items;
  }
  items = {"/i", std::string(package_path)};
  switch (mode) {
    case WindowsUpdateInstallMode::basic_ui: items.push_back("/qb+"); break;
    case WindowsUpdateInstallMode::quiet: items.push_back("/quiet"); break;
    case WindowsUpdateInstallMode::passive: items.push_back("/passive"); break;
  }
  items.push_back("/promptrestart");
  items.insert(items.end(), installer_args.begin(), installer_args.end());
  items.push_back("AUTOLAUNCHAPP=True");
  std::string launch = "LAUNCHAPPARGS=\"";
  for (std::size_t i = 0; i < forwarded.size(); ++i) {
    if (i > 0) launch += ' ';
    launch += quote_msi_launch_arg(forwarded[i]);
  }
  launch += '"';
  items.push_back(std::move(launch));
  return items;
}

std::string installer_parameters(InstallerKind kind, WindowsUpdateInstallMode mode, std::string_view package_path,
                                 const std::vector<std::string>& process_args,
                                 const std::vector<std::string>& installer_args) {
  std::string out;
  bool first = true;
  for (const auto& item : installer_parameter_items(kind, mode, package_path, process_args, installer_args)) {
    if (!first) out += ' ';
    out += item;
    first = false;
  }
  return out;
}

}  // namespace tavro::updater
