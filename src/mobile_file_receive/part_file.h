// PartFile: one received file while its bytes arrive: written under a
// temporary ".part" name of its own, made durable, then moved to its final
// name without ever replacing a file already there.
//
// Guaranteed: the temporary file is a new file that no one else holds
// (O_CREAT | O_EXCL | O_NOFOLLOW): a name that exists, whether another
// transfer's file, one left by a crash or a link, is passed over for the
// next numbered one, never opened, truncated or followed. finish() moves it
// without replacing (RENAME_NOREPLACE, or link-then-unlink where the file
// system lacks it): when the final name is taken, "-1", "-2", … go before
// its extension. A PartFile that is not finished removes its own temporary
// file when it goes, and no other, so a partial file is never left to look
// complete or to linger, and a transfer that fails never takes another's.
// Threads: one owner.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::mobile_file_receive {

class PartFile {
 public:
  // Creates the temporary file of a transfer to be named `final_name` in
  // `folder`: temporary_file_name(final_name), or, when that exists, the
  // temporary name of its first free numbered name ("a-1.m4a.part"). The
  // error is the system's text.
  static std::expected<PartFile, std::string> create(const std::filesystem::path& folder,
                                                     const std::string& final_name);
  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&&) = delete;
  ~PartFile();

  // Appends every byte; the error is the system's text.
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Writes the bytes to stable storage; the error is the system's text.
  std::expected<void, std::string> sync();
  // Moves the file to `folder`/`final_name`, or to the first free numbered
  // name after it; returns the path it got. The error is the system's text.
  std::expected<std::filesystem::path, std::string> finish(const std::string& final_name);

  const std::filesystem::path& temporary_path() const { return temporary_path_; }

 private:
  PartFile(int fd, std::filesystem::path folder, std::filesystem::path temporary_path)
      : fd_(fd), folder_(std::move(folder)), temporary_path_(std::move(temporary_path)) {}
  void close_file();

  int fd_ = -1;
  std::filesystem::path folder_;
  std::filesystem::path temporary_path_;
  bool finished_ = false;
};

// The folder's free space for an unprivileged writer (statvfs: f_bavail *
// f_frsize), or none when it cannot be read.
std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& folder);

// True when `name` is one path component that names a file directly inside
// a folder (not empty, no "/", not "." or "..").
bool is_plain_file_name(std::string_view name);

}  // namespace tavro::mobile_file_receive
