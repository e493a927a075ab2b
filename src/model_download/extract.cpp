#include "model_download/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>
#include <utility>
#include <vector>

#include "model_download/folder_search.h"
#include "model_download/paths.h"
#include "records/complete_marker.h"
#include "zip/entry_path.h"
#include "zip/zip_archive.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_buffer_size = 1 << 16;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  std::expected<void, std::string> write_all(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }
  std::expected<void, std::string> close() {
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

std::expected<void, std::string> unpack_file(zip::EntryReader& reader, const fs::path& out,
                                             std::vector<std::uint8_t>& buffer) {
  if (auto ok = ensure_parent_dir(out); !ok) return ok;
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
  }
  if (auto ok = file.close(); !ok) return failed(ok.error());
  return {};
}

}  // namespace

std::expected<void, std::string> ensure_parent_dir(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return std::unexpected("Invalid file path: " + path.string());
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return std::unexpected(fmt::format("Failed to create dir {}: {}", parent.string(), error.message()));
  return {};
}

std::expected<ExtractResult, std::string> model_archive_extract(const ExtractRequest& request) {
  const fs::path& staging = request.staging_dir;
  std::error_code ignored;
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
    if (entry.uncompressed_size > max_unpacked_bytes - declared) {
      return std::unexpected(
          fmt::format("Failed to read downloaded zip: its entries unpack to more than {} bytes", max_unpacked_bytes));
    }
    declared += entry.uncompressed_size;
  }

  std::vector<std::uint8_t> buffer(copy_buffer_size);
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    const zip::ZipEntry& entry = archive->entries()[i];
    auto reader = archive->open_entry(i);
    if (!reader) return std::unexpected(fmt::format("Failed to read zip entry {}: {}", i, reader.error()));
    const auto relative = zip::enclosed_entry_path(entry.name);
    if (!relative || entry.is_symlink()) continue;
    const fs::path out = staging / *relative;
    if (entry.is_directory()) {
      fs::create_directories(out, error);
      if (error) return std::unexpected(fmt::format("Failed to create extracted dir {}: {}", out.string(), error.message()));
      continue;
    }
    if (auto ok = unpack_file(**reader, out, buffer); !ok) return std::unexpected(std::move(ok.error()));
  }

  const auto model_file = model_bin_find(staging);
  if (!model_file) return std::unexpected(std::string("Downloaded model archive does not contain a .bin model file"));
  auto model_relative = relative_model_path(*model_file, staging);
  if (!model_relative) return std::unexpected(std::move(model_relative.error()));
  ExtractResult result{model_install_path_text(request.model_id, *model_relative), std::nullopt};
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
  if (auto ok = write_whole_file(staging / ".complete.json", records::write_complete_marker(marker)); !ok) {
    return std::unexpected("Failed to write model complete marker: " + ok.error());
  }

  fs::remove_all(request.model_dir, ignored);
  fs::rename(staging, request.model_dir, error);
  if (error) return std::unexpected("Failed to commit extracted model dir: " + error.message());
  return result;
}

}  // namespace tavro::model_download
