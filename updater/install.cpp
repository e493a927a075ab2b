/*
 * Turns the bytes of an update package into a running installer and then ends the process.
 * install_windows_update leads: it asks the launcher whether it can run anything, tells the
 * package kind, has put_on_disk write or unpack the installer into a fresh folder, builds the
 * parameters, runs the exit hook and launches. Until the hook, failures travel up as UpdaterError
 * values; a launch that fails after it shows only in the log and the exit status. Launcher,
 * environment and process end come in through InstallSystem, so the same path runs with
 * substitutes.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/utf8.h"
#include "shell/log.h"
#include "updater/log_target.h"
#include "zip/byte_source.h"
#include "zip/entry_path.h"
#include "zip/zip_archive.h"

namespace tavro::updater {
namespace {

constexpr std::string_view kInvalidFilePath = "invalid Zip archive: Invalid file path";
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Reads errno, so it must be called right after the failing call, before a close, unlink or other
// call can overwrite the value.
UpdaterError last_io_error() { return UpdaterError::io(std::error_code(errno, std::system_category())); }

// Six characters of kNameCharacters, each from one random byte below the
// largest multiple of 62 (so no character is likelier than another).
std::expected<std::string, UpdaterError> random_name_part() {
  std::string part;
  while (part.size() < 6) {
    std::array<unsigned char, 16> bytes;
    const ssize_t n = ::getrandom(bytes.data(), bytes.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_io_error());
    }
    for (ssize_t i = 0; i < n && part.size() < 6; ++i) {
      // 248 is 4 * 62, so bytes 0 to 247 hit each character four times; 247 % 62 = 61 gives '9'.
      // Bytes 248 to 255 would favour 'A' to 'H'.
      if (bytes[i] >= 248) continue;
      part += kNameCharacters[bytes[i] % kNameCharacters.size()];
    }
  }
  return part;
}

// Sole owner of an open descriptor. It cannot be copied, since two owners would close the same
// number twice, perhaps after it was given to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close failed.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  // -1 once close() has given the descriptor up, so the destructor does not close it a second
  // time.
  int fd_;
};

// write may take fewer bytes than asked, so the loop moves on by what was taken. On false errno
// holds the reason, and part of the data may already be written.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file created new for writing: no link followed, only the owner may read.
std::expected<int, UpdaterError> create_new_file(const std::filesystem::path& path) {
  // O_EXCL makes an existing name, a symbolic link included, fail with EEXIST instead of being
  // opened. The caller owns the returned descriptor and has to close it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_io_error());
  return fd;
}

// The package's bytes where they lie, for the ZIP reader.
class PackageSource final : public zip::ByteSource {
 public:
  // Keeps a view, not a copy: the package bytes must outlive the source and the archive reading
  // through it.
  explicit PackageSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Reading at or past the end gives 0 bytes, and the subtraction below cannot wrap around. With
    // 10 bytes, offset 8 and room for 4, n is min(4, 10 - 8) = 2.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// Where an entry goes inside the folder, or none when it must not be
// unpacked at all.
std::optional<std::filesystem::path> entry_target(const zip::ZipEntry& entry) {
  // On Linux a backslash is an ordinary character, so std::filesystem would not split a name at
  // it; such names are refused outright.
  if (entry.is_symlink() || entry.name.find('\\') != std::string::npos) return std::nullopt;
  return zip::enclosed_entry_path(entry.name);
}

// Streams one file entry to a target already approved by unpack_zip_package. I/O failures come out
// as Archive errors too, and a file begun before a failure stays.
std::expected<void, UpdaterError> unpack_entry(const zip::ZipArchive& archive, std::size_t index,
                                               const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(UpdaterError::archive(io_error_text(error)));
  auto reader = archive.open_entry(index);
  if (!reader) return std::unexpected(UpdaterError::archive(std::move(reader.error())));
  // Because the file must be new, two entries that lead to the same path fail at the second one
  // instead of overwriting the first.
  auto fd = create_new_file(target);
  if (!fd) return std::unexpected(UpdaterError::archive(fd.error().text()));
  FileDescriptor file(*fd);
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    auto n = (*reader)->read(buffer);
    if (!n) return std::unexpected(UpdaterError::archive(std::move(n.error())));
    if (*n == 0) break;
    if (!write_all(file.get(), reinterpret_cast<const char*>(buffer.data()), *n))
      return std::unexpected(UpdaterError::archive(last_io_error().text()));
  }
  // Closed by hand because the destructor drops the result, and a write error may first show at
  // close.
  if (!file.close()) return std::unexpected(UpdaterError::archive(last_io_error().text()));
  return {};
}

// The first top-level entry, in the listing's order, whose extension is
// "exe" or "msi" (compared exactly).
std::expected<InstallerPackage, UpdaterError> find_installer(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::unexpected(UpdaterError::io(error));
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::unexpected(UpdaterError::io(error));
    const std::filesystem::path& path = it->path();
    const std::string extension = path.filename().extension().string();
    if (extension == ".exe") return InstallerPackage{InstallerKind::nsis, path, path.string()};
    // msiexec receives the path inside one parameter string, so the quotes keep a path with spaces
    // together; an .exe is started by its path directly.
    if (extension == ".msi") return InstallerPackage{InstallerKind::msi, path, "\"" + path.string() + "\""};
  }
  // A failed increment can leave the iterator at the end, which stops the loop before its own
  // check; without this one a listing error would be reported as a missing installer.
  if (error) return std::unexpected(UpdaterError::io(error));
  return std::unexpected(UpdaterError::binary_not_in_archive());
}

std::expected<InstallerPackage, UpdaterError> put_on_disk(const Update& update, std::string_view package,
                                                          PackageKind kind, const std::filesystem::path& root) {
  switch (kind) {
    case PackageKind::nsis: {
      auto path = write_installer_to_temp(update, package, ".exe", root);
      if (!path) return std::unexpected(std::move(path.error()));
      return InstallerPackage{InstallerKind::nsis, *path, path->string()};
    }
    case PackageKind::msi: {
      auto path = write_installer_to_temp(update, package, ".msi", root);
      if (!path) return std::unexpected(std::move(path.error()));
      return InstallerPackage{InstallerKind::msi, *path, "\"" + path->string() + "\""};
    }
    case PackageKind::zip: break;
  }
  auto folder = create_update_temp_dir(update, root);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto unpacked = unpack_zip_package(package, *folder); !unpacked) return std::unexpected(std::move(unpacked.error()));
  return find_installer(*folder);
}

}  // namespace

std::optional<PackageKind> package_kind(std::string_view b) {
  auto starts = [&](std::string_view prefix) { return b.starts_with(prefix); };
  using namespace std::string_view_literals;
  if (starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("PK\x07\x08"sv)) return PackageKind::zip;
  if (starts("PK00PK\x03\x04"sv)) return PackageKind::zip;
  if (starts("MZ"sv)) return PackageKind::nsis;
  if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return PackageKind::msi;
  return std::nullopt;
}

InstallSystem default_install_system(std::shared_ptr<platform::InstallerLauncher> launcher) {
  InstallSystem system;
  system.launcher = std::move(launcher);
  std::error_code error;
  system.temp_root = std::filesystem::temp_directory_path(error);
  // Reached, for instance, when TMPDIR names something that is not a folder.
  if (error) system.temp_root = "/tmp";
  system.environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  system.end_process = [](int status) {
    // _exit does not flush C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    ::_exit(status);
  };
  return system;
}

std::expected<std::filesystem::path, UpdaterError> create_update_temp_dir(const Update& update,
                                                                          const std::filesystem::path& root) {
  const std::string fixed = update.app_name + "-" + update.version + "-updater-";
  // mkdir itself tells whether the name is free, so nothing can take it between a test and the
  // creation. Errors other than EEXIST, such as a missing root, return at once.
  for (;;) {
    auto part = random_name_part();
    if (!part) return std::unexpected(std::move(part.error()));
    std::filesystem::path folder = root / (fixed + *part);
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return std::unexpected(last_io_error());
  }
}

std::expected<std::filesystem::path, UpdaterError> write_installer_to_temp(const Update& update,
                                                                           std::string_view bytes,
                                                                           std::string_view extension,
                                                                           const std::filesystem::path& root) {
  auto folder = create_update_temp_dir(update, root);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::string name = update.app_name + "-" + update.version + "-installer" + std::string(extension);
  const std::filesystem::path final_path = *folder / name;
  const std::filesystem::path partial = *folder / (name + ".part");
  auto fd = create_new_file(partial);
  if (!fd) return std::unexpected(std::move(fd.error()));
  FileDescriptor file(*fd);
  // Holds the first errno, because the close and unlink that follow may overwrite it. A close
  // error counts only if nothing failed before.
  int failure = 0;
  if (!write_all(file.get(), bytes.data(), bytes.size())) failure = errno;
  else if (::fsync(file.get()) != 0) failure = errno;
  if (!file.close() && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(partial.c_str());
    return std::unexpected(UpdaterError::io(std::error_code(failure, std::system_category())));
  }
  if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0) {
    // Taken before unlink, which may change errno.
    const UpdaterError failed = last_io_error();
    ::unlink(partial.c_str());
    return std::unexpected(failed);
  }
  return final_path;
}

std::expected<void, UpdaterError> unpack_zip_package(std::string_view bytes, const std::filesystem::path& folder) {
  auto archive = zip::ZipArchive::open(std::make_shared<PackageSource>(bytes));
  if (!archive) return std::unexpected(UpdaterError::archive(std::move(archive.error())));
  // Every name is judged before anything is unpacked.
  std::vector<std::optional<std::filesystem::path>> targets;
  for (const auto& entry : archive->entries()) {
    auto target = entry_target(entry);
    if (!target) return std::unexpected(UpdaterError::archive(std::string(kInvalidFilePath)));
    // Position i in targets belongs to entry i, which the second loop relies on, so entries may
    // not be skipped here.
    targets.push_back(std::move(target));
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::filesystem::path target = folder / *targets[i];
    if (archive->entries()[i].is_directory()) {
      std::error_code error;
      std::filesystem::create_directories(target, error);
      if (error) return std::unexpected(UpdaterError::archive(io_error_text(error)));
      continue;
    }
    if (auto unpacked = unpack_entry(*archive, i, target); !unpacked) return unpacked;
  }
  return {};
}

std::string msiexec_program(const std::optional<std::string>& systemroot) {
  if (systemroot && base::is_well_formed_utf8(*systemroot)) return *systemroot + "\\System32\\msiexec.exe";
  return "msiexec.exe";
}

std::expected<void, UpdaterError> install_windows_update(const Update& update, std::string_view package,
                                                         const InstallSystem& system) {
  if (!system.launcher) return std::unexpected(UpdaterError::io_message(std::string(platform::kNoInstallerRunner)));
  if (auto ready = system.launcher->check(); !ready) return std::unexpected(UpdaterError::io_message(ready.error()));
  const auto kind = package_kind(package);
  if (!kind) return std::unexpected(UpdaterError::unknown_package_format());
  auto installer = put_on_disk(update, package, *kind, system.temp_root);
  if (!installer) return std::unexpected(std::move(installer.error()));

  const WindowsUpdateInstallMode mode =
      update.config.windows ? update.config.windows->install_mode : WindowsUpdateInstallMode::passive;
  const std::string parameters =
      installer_parameters(installer->kind, mode, installer->path_text, update.process_args, update.installer_args);

  // The steps that can return an error are done by now; past the hook, a return would leave a
  // program running that has already cleaned up.
  if (update.on_before_exit) {
    LOG_DEBUG(kLogTarget, "running on_before_exit hook");
    (*update.on_before_exit)();
  }
  // An .exe is its own program; an MSI package is data, so msiexec is started and finds the
  // package in the parameters.
  const std::string program = installer->kind == InstallerKind::nsis
                                  ? installer->path.string()
                                  : msiexec_program(system.environment("SYSTEMROOT"));
  if (auto launched = system.launcher->launch(program, parameters); !launched) {
    LOG_ERROR(kLogTarget, "failed to start the update installer {}: {}", program, launched.error());
    // end_process skips destructors, so log records still waiting could be lost.
    shell::log::flush();
    system.end_process(1);
    // Reached only if end_process returns, as a recording one does; without this return the
    // success path below would end the process a second time, with 0.
    return {};
  }
  system.end_process(0);
  return {};
}

}  // namespace tavro::updater
