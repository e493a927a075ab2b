/*
 * New bytes go to a temporary beside the final name, and commit() renames it into place. The
 * descriptor in file_ is the state: while it is held the temporary still has to be removed, and
 * once it is reset discard() does nothing. create() resolves the folder once; the later calls work
 * from that open descriptor rather than resolving the path again.
 */
#include "platform/confined_fs/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace tavro::platform {
namespace fs = std::filesystem;

std::expected<ReplacementFile, std::error_code> ReplacementFile::create(const ConfinedRoot& root, const fs::path& path,
                                                                        mode_t mode) {
  auto entry = root.open_entry(path);
  if (!entry) return std::unexpected(entry.error());
  std::random_device random;
  // Attempts run from 0 to 16, so the seventeenth taken name is reported as file_exists.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = "." + entry->name + "." + std::to_string(random()) + ".tmp";
    auto file = ConfinedRoot::open_for_writing_at(entry->folder.get(), temporary, WriteMode::exclusive, mode);
    if (file) return ReplacementFile(std::move(*entry), std::move(temporary), std::move(*file));
    // Another name is drawn while the one drawn is taken.
    if (file.error() != std::errc::file_exists || attempt == 16) return std::unexpected(file.error());
  }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (!file_) return;
  file_.reset();
  ::unlinkat(entry_.folder.get(), temporary_.c_str(), 0);
}

std::expected<fs::path, std::error_code> ReplacementFile::folder_path() const {
  return descriptor_path(entry_.folder.get());
}

std::expected<void, std::error_code> ReplacementFile::commit() {
  if (!file_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  if (::fsync(file_.get()) != 0) {
    // errno is copied before discard(), whose own system calls may overwrite it.
    const std::error_code error(errno, std::generic_category());
    discard();
    return std::unexpected(error);
  }
  const int folder = entry_.folder.get();
  if (::renameat(folder, temporary_.c_str(), folder, entry_.name.c_str()) != 0) {
    const std::error_code error(errno, std::generic_category());
    discard();
    return std::unexpected(error);
  }
  // Once renamed, the temporary name is no longer ours, so the reset keeps the destructor from
  // unlinking it.
  file_.reset();
  return {};
}

}  // namespace tavro::platform
