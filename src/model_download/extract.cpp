/*
 * Unpacks a downloaded model archive into a staging folder and, once all of it is in place,
 * renames that folder to the model folder. Before any entry is written, the declared sizes are
 * summed and held against a fixed limit and the free disk space. After unpacking, the model files
 * are located, a marker describing them is written, and the rename commits the result. A cancel is
 * looked for between entries, after each written chunk and once more before the commit; it removes
 * the staging folder.
 */
#include "model_download/extract.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "model_download/folder_search.h"
#include "model_download/paths.h"
#include "model_download/state.h"
#include "records/complete_marker.h"
#include "zip/entry_path.h"
#include "zip/zip_archive.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;

// Also sets how often a cancel is noticed inside a large entry, since the check follows each chunk
// of up to 65,536 bytes.
constexpr std::size_t copy_buffer_size = 1 << 16;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Owns a file descriptor and closes it once. Copying is disabled because two owners would close
// the same number twice.
class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Covers the early returns and drops a close error; the success path calls close() to learn of
  // it.
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  std::expected<void, std::string> write_all(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
      // interrupted call has written nothing and is repeated.
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      // Without this, a write that makes no progress would loop forever.
      if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }
  std::expected<void, std::string> close() {
    // The member is cleared before closing, so the destructor does not close the descriptor again
    // even when this close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(errno_text(errno));
    return {};
  }

 private:
  int fd_;
};

std::expected<void, std::string> write_whole_file(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  OutputFile file(fd);
  if (auto ok = file.write_all(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); !ok) return ok;
  return file.close();
}

// A cancel is kept apart from an error because the caller answers it by removing the staging
// folder.
enum class Unpacked { whole, canceled };

// Copies one entry to disk through the caller's buffer, which is reused from entry to entry. On a
// cancel or an error the partial file stays behind; removing it is up to the caller.
std::expected<Unpacked, std::string> unpack_file(zip::EntryReader& reader, const fs::path& out,
                                                 std::vector<std::uint8_t>& buffer, const std::function<bool()>& canceled) {
  if (auto ok = ensure_parent_dir(out); !ok) return std::unexpected(std::move(ok.error()));
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(fmt::format("Failed to create extracted file {}: {}", out.string(), errno_text(errno)));
  OutputFile file(fd);
  const auto failed = [&](const std::string& error) {
    return std::unexpected(fmt::format("Failed to extract file {}: {}", out.string(), error));
  };
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return failed(got.error());
    if (*got == 0) break;
    if (auto ok = file.write_all(buffer.data(), *got); !ok) return failed(ok.error());
    // Checked after the last chunk too, so a cancel that arrives then still counts although the
    // file is complete.
    if (canceled && canceled()) return Unpacked::canceled;
  }
  // Some file systems report a failed write only at close, so the entry counts as whole only after
  // this.
  if (auto ok = file.close(); !ok) return failed(ok.error());
  return Unpacked::whole;
}

// Bytes that an unprivileged writer may still put on the file system of
// `folder`; none when that cannot be learnt.
std::optional<std::uint64_t> free_bytes(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // statvfs counts free blocks in units of f_frsize; f_bsize is the fallback when that is 0.
  const std::uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Dividing first detects a product that would not fit in 64 bits; such a disk is reported as
  // having the maximum free.
  if (block != 0 && info.f_bavail > std::numeric_limits<std::uint64_t>::max() / block)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(info.f_bavail) * block;
}

}  // namespace

std::expected<void, std::string> ensure_parent_dir(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare file name such as "model.bin" has no parent and is refused.
  if (parent.empty()) return std::unexpected("Invalid file path: " + path.string());
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return std::unexpected(fmt::format("Failed to create dir {}: {}", parent.string(), error.message()));
  return {};
}

std::expected<ExtractResult, std::string> model_archive_extract(const ExtractRequest& request) {
  const fs::path& staging = request.staging_dir;
  std::error_code ignored;
  // Files left by an interrupted run would otherwise be moved into the model folder along with the
  // new ones.
  fs::remove_all(staging, ignored);
  std::error_code error;
  fs::create_directories(staging, error);
  if (error) return std::unexpected("Failed to create model staging dir: " + error.message());

  auto source = zip::FileSource::open(request.archive);
  if (!source) return std::unexpected("Failed to open downloaded archive: " + source.error());
  auto archive = zip::ZipArchive::open(*source);
  if (!archive) return std::unexpected("Failed to read downloaded zip: " + archive.error());
  std::uint64_t declared = 0;
  for (const zip::ZipEntry& entry : archive->entries()) {
    // Comparing with the room left, instead of adding first, cannot overflow, since declared never
    // exceeds the limit. With a limit of 100 and 90 declared, an entry of 11 is refused because 11
    // > 10.
    if (entry.uncompressed_size > max_unpacked_bytes - declared) {
      return std::unexpected(
          fmt::format("Failed to read downloaded zip: its entries unpack to more than {} bytes", max_unpacked_bytes));
    }
    declared += entry.uncompressed_size;
  }
  // Declared sizes are what the reader holds each entry to, so they bound
  // what unpacking can write; a disk that cannot take them is not filled.
  if (const auto available = free_bytes(staging); available && declared > *available) {
    return std::unexpected(fmt::format(
        "Failed to unpack downloaded zip: its entries unpack to {} bytes, more than the {} bytes free", declared,
        *available));
  }
  const auto canceled = [&]() -> std::expected<ExtractResult, std::string> {
    fs::remove_all(staging, ignored);
    return std::unexpected(std::string(canceled_text));
  };

  std::vector<std::uint8_t> buffer(copy_buffer_size);
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    if (request.canceled && request.canceled()) return canceled();
    const zip::ZipEntry& entry = archive->entries()[i];
    auto reader = archive->open_entry(i);
    // The entry is opened before its name is judged, so one that cannot be opened fails the
    // archive even if it would have been skipped.
    if (!reader) return std::unexpected(fmt::format("Failed to read zip entry {}: {}", i, reader.error()));
    const auto relative = zip::enclosed_entry_path(entry.name);
    // Entries without a usable relative path are skipped, not treated as errors. Symlinks are
    // never created, since a later entry could be written through one to a place outside the
    // staging folder.
    if (!relative || entry.is_symlink()) continue;
    const fs::path out = staging / *relative;
    // Directory entries matter only for empty folders; files create their own parents, so the
    // order of entries is free.
    if (entry.is_directory()) {
      fs::create_directories(out, error);
      if (error) return std::unexpected(fmt::format("Failed to create extracted dir {}: {}", out.string(), error.message()));
      continue;
    }
    auto unpacked = unpack_file(**reader, out, buffer, request.canceled);
    if (!unpacked) return std::unexpected(std::move(unpacked.error()));
    if (*unpacked == Unpacked::canceled) return canceled();
  }

  const auto model_file = model_bin_find(staging);
  if (!model_file) return std::unexpected(std::string("Downloaded model archive does not contain a .bin model file"));
  // The path is taken relative to the staging folder because that folder is about to be renamed;
  // the result and the marker name the installed place instead.
  auto model_relative = relative_model_path(*model_file, staging);
  if (!model_relative) return std::unexpected(std::move(model_relative.error()));
  ExtractResult result{model_install_path_text(request.model_id, *model_relative), std::nullopt};
  // The Core ML folder is optional: without one the field stays empty, but one whose path cannot
  // be made relative is an error.
  if (const auto coreml = coreml_dir_find(staging)) {
    auto coreml_relative = relative_model_path(*coreml, staging);
    if (!coreml_relative) return std::unexpected(std::move(coreml_relative.error()));
    result.core_ml_model_dir = model_install_path_text(request.model_id, *coreml_relative);
  }

  const records::CompleteMarker marker{
      .model_id = request.model_id,
      .download_name = request.download_name,
      .downloaded_at = request.downloaded_at,
      .bytes = request.bytes,
      .whisper_model_path = result.whisper_model_path,
      .core_ml_model_dir = result.core_ml_model_dir,
      .archive_sha256 = request.verified_sha256,
  };
  // An archive's own ".complete.json" (file or folder) gives way to ours.
  fs::remove_all(staging / ".complete.json", ignored);
  // Written before the rename, so the model folder does not appear under its final name without
  // its marker.
  if (auto ok = write_whole_file(staging / ".complete.json", records::write_complete_marker(marker)); !ok) {
    return std::unexpected("Failed to write model complete marker: " + ok.error());
  }

  // The last point where a cancel has effect; from the next line on the installed model is being
  // replaced.
  if (request.canceled && request.canceled()) return canceled();
  // A rename onto a folder that is not empty fails, so the old model has to go first. If this
  // removal fails, the rename reports the problem.
  fs::remove_all(request.model_dir, ignored);
  fs::rename(staging, request.model_dir, error);
  if (error) return std::unexpected("Failed to commit extracted model dir: " + error.message());
  return result;
}

}  // namespace tavro::model_download
