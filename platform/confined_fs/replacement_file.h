// ReplacementFile: a file that takes the place of another in one step. It
// is written under a fresh temporary name beside the final one, made
// durable, then renamed over it, so a reader sees the old bytes or the new,
// never a part, and a write that fails leaves the old file as it was.
//
// Guaranteed: the temporary is created beneath the root (ConfinedRoot's
// resolution) with O_EXCL | O_NOFOLLOW under a name no one chose before it
// ("." + final name + "." + random digits + ".tmp"), so nothing planted in
// the folder is followed or reused. commit() fsyncs the file, then renames
// it over the final name inside the folder opened at create(): a link at the
// final name is replaced, never followed. One that is not committed removes
// its temporary when it goes.
// Thread rule: one owner.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/confined_fs/confined_root.h"

namespace tavro::platform {

class ReplacementFile {
 public:
  // The temporary beside `path` (see ConfinedRoot for the path's forms),
  // created with `mode` less the umask.
  static std::expected<ReplacementFile, std::error_code> create(const ConfinedRoot& root,
                                                                const std::filesystem::path& path, mode_t mode = 0644);
  ReplacementFile(ReplacementFile&& other) noexcept = default;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ~ReplacementFile();

  // The temporary's descriptor, for writing.
  int fd() const { return file_.get(); }
  const std::string& temporary_name() const { return temporary_; }
  // The folder both names are in, as the kernel names it.
  std::expected<std::filesystem::path, std::error_code> folder_path() const;

  // Durable, then in the final name's place. Once it has failed or
  // succeeded, the object holds nothing.
  std::expected<void, std::error_code> commit();

 private:
  ReplacementFile(ConfinedEntry entry, std::string temporary, UniqueFd file)
      : entry_(std::move(entry)), temporary_(std::move(temporary)), file_(std::move(file)) {}
  void discard();

  ConfinedEntry entry_;
  std::string temporary_;
  UniqueFd file_;
};

}  // namespace tavro::platform
