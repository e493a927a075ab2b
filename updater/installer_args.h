// The parameters text an update installer is started with: the NSIS or
// msiexec switches of the install mode, the hand-over of the program's own
// arguments (so that the installer can start it again with them), and the
// installer arguments of the configuration. Two quoting rules keep each
// handed-over argument whole: one for the NSIS list, one for the MSI launch
// property, which msiexec reads with doubled quotes.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "updater/config.h"

namespace tavro::updater {

enum class InstallerKind { nsis, msi };

// An argument as one item of the NSIS list: quoted when it is empty or
// holds a tab, a blank or "/"; a double quote after n backslashes becomes
// 2n+1 backslashes and the quote; a quoted argument's trailing backslashes
// are doubled. Ill-formed UTF-8 becomes U+FFFD.
std::string quote_installer_arg(std::string_view arg);

// An argument as a part of the MSI launch property: unchanged without a
// blank, tab or double quote; otherwise each double quote becomes four and
// the whole is put between doubled quotes (for "-name=value", the value
// alone). Empty gives four double quotes. Ill-formed UTF-8 becomes U+FFFD.
std::string quote_msi_launch_arg(std::string_view arg);

// The items of the parameters, in order: for NSIS the mode switches,
// "/UPDATE", "/ARGS", the forwarded arguments quoted, the installer
// arguments; for MSI "/i", the package path (already in double quotes), the
// mode switch, "/promptrestart", the installer arguments,
// "AUTOLAUNCHAPP=True" and "LAUNCHAPPARGS=\"…\"". The forwarded arguments
// are `process_args` without the first (the program's path).
std::vector<std::string> installer_parameter_items(InstallerKind kind, WindowsUpdateInstallMode mode,
                                                   std::string_view package_path,
                                                   const std::vector<std::string>& process_args,
                                                   const std::vector<std::string>& installer_args);

// The items joined with single blanks.
std::string installer_parameters(InstallerKind kind, WindowsUpdateInstallMode mode, std::string_view package_path,
                                 const std::vector<std::string>& process_args,
                                 const std::vector<std::string>& installer_args);

}  // namespace tavro::updater
