// The installation of a verified package: the installer put on disk in a
// new temporary folder (written out, or unpacked from a ZIP archive), its
// parameters built, the window shell's clean-up run, the installer started
// through the installer launcher, and the program ended at once.
//
// Guaranteed:
// - Nothing is written before the launcher's check passed: without a
//   runner the call fails with Io and touches no file.
// - The folder "<app>-<version>-updater-XXXXXX" is made new with mode 0700
//   directly in the temporary folder, its six characters drawn from
//   getrandom (a new draw when the name is taken); it is never removed.
// - The installer file is written under a temporary name (O_EXCL,
//   O_NOFOLLOW, mode 0600), synced, then renamed to its name: the runner
//   never sees part of a file.
// - A ZIP entry that is absolute, has a ".." part, a backslash or a drive,
//   or is a symbolic link fails the whole installation with Archive
//   "invalid Zip archive: Invalid file path".
// - Any failure returns before the exit hook runs, and the program goes on.
//   Once the hook has run the call never returns: a started installer ends
//   the program with status 0, a launch that failed (logged) with status 1.
// Not guaranteed: removal of the folder or of unpacked files.
// Threads: runs on the calling task's thread and blocks it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/installer_launcher.h"
#include "updater/errors.h"
#include "updater/installer_args.h"
#include "updater/update.h"

namespace tavro::updater {

enum class PackageKind { zip, nsis, msi };

// The kind a package's first bytes show: "PK" and 03 04, 05 06 or 07 08, or
// "PK00PK\x03\x04", is a ZIP archive; "MZ" an NSIS installer; D0 CF 11 E0 A1
// B1 1A E1 an MSI package; anything else none.
std::optional<PackageKind> package_kind(std::string_view bytes);

// The installer once it is on disk.
struct InstallerPackage {
  InstallerKind kind;
  std::filesystem::path path;
  // How the parameters name it: for MSI the path in double quotes.
  std::string path_text;
};

// What the installation needs of the system; tests give their own.
struct InstallSystem {
  std::shared_ptr<platform::InstallerLauncher> launcher;
  std::filesystem::path temp_root;  // the system's temporary folder
  // An environment variable's value ("SYSTEMROOT"), none when unset.
  std::function<std::optional<std::string>(const char*)> environment;
  // Ends the process with the status, without destructors: flushes the C
  // streams and calls _exit. Tests record it instead.
  std::function<void(int)> end_process;
};

// The real system: `launcher`, std::filesystem::temp_directory_path(),
// getenv, and fflush + _exit.
InstallSystem default_install_system(std::shared_ptr<platform::InstallerLauncher> launcher);

// "<app>-<version>-updater-" and six characters of A-Z, a-z, 0-9, made new
// with mode 0700 in `root`. Io with the system's text.
std::expected<std::filesystem::path, UpdaterError> create_update_temp_dir(const Update& update,
                                                                          const std::filesystem::path& root);

// A new folder as above holding "<app>-<version>-installer<extension>" with
// `bytes`. Io with the system's text; a partly written file is removed.
std::expected<std::filesystem::path, UpdaterError> write_installer_to_temp(const Update& update,
                                                                           std::string_view bytes,
                                                                           std::string_view extension,
                                                                           const std::filesystem::path& root);

// Unpacks every entry of the ZIP archive `bytes` into `folder`, read
// straight from memory. Archive with the reader's text, or the refused
// path's text.
std::expected<void, UpdaterError> unpack_zip_package(std::string_view bytes, const std::filesystem::path& folder);

// The program that opens an MSI package: "<SYSTEMROOT>\System32\msiexec.exe"
// when the variable is set and UTF-8, else "msiexec.exe".
std::string msiexec_program(const std::optional<std::string>& systemroot);

// Puts the installer on disk and starts it, then ends the program. Returns
// only with the error that stopped it before the hook, or (where
// end_process returns, in tests) with success after the launch.
std::expected<void, UpdaterError> install_windows_update(const Update& update, std::string_view package,
                                                         const InstallSystem& system);

}  // namespace tavro::updater
