/*
 * Fetches one model archive over HTTP into a part file, checks its digest, has it unpacked and
 * reports the result. model_download_run drives it in order: clear old staging, size the part,
 * request, stream, verify, extract, clean up. Received bytes go through PartFile's buffer to disk,
 * then into the digest, then into the count that Progress reports. Because the buffer reaches the
 * disk only on flush or when it fills, a path that means to keep the part must flush before
 * returning. The cancel signal is shared with the HTTP client and the extractor and checked again
 * between steps.
 */
#include "model_download/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "model_download/extract.h"
#include "model_download/http_download.h"
#include "model_download/http_texts.h"
#include "model_download/paths.h"
#include "model_download/sha256_file.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What of an error body the failure text shows, and how much of it is read.
constexpr std::size_t error_body_characters = 300;
constexpr std::size_t error_body_bytes = 64 * 1024;
constexpr std::size_t part_buffer_size = 1 << 20;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void remove_part_and_staging(const ModelPaths& paths) {
  std::error_code ignored;
  fs::remove(paths.part_file, ignored);
  remove_quietly(paths.staging_dir);
}

// The part file open for writing, with a buffer in front of it; flush()
// writes the buffer out.
class PartFile {
 public:
  static std::expected<PartFile, std::string> open(const fs::path& path, bool append) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) return fail("Failed to open model part file: " + errno_text(errno));
    return PartFile(fd);
  }
  // Takes the descriptor and leaves -1 behind, so the moved-from object's destructor does not
  // close a file the new owner still writes.
  PartFile(PartFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}
  PartFile& operator=(PartFile&&) = delete;
  // Closes without writing the buffer: bytes not flushed before this are lost from the part file.
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Collects small pieces and writes them out together. With 1,048,000 bytes buffered, a piece of
  // 1,000 would make 1,049,000, over the 1,048,576 limit, so the buffer goes out first and the
  // piece starts a new one.
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > part_buffer_size) {
      if (auto ok = write_out(); !ok) return fail("Failed to write model part file: " + ok.error());
    }
    // A piece this large skips the buffer. Order holds, since the buffer is empty by now: either
    // the check above wrote it out, or the piece exactly fills the limit with nothing buffered.
    if (bytes.size() >= part_buffer_size) {
      if (auto ok = write_all(bytes); !ok) return fail("Failed to write model part file: " + ok.error());
      return {};
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, std::string> flush() {
    if (auto ok = write_out(); !ok) return fail("Failed to flush model part file: " + ok.error());
    return {};
  }

 private:
  explicit PartFile(int fd) : fd_(fd) { buffer_.reserve(part_buffer_size); }

  std::expected<void, std::string> write_out() {
    auto ok = write_all(buffer_);
    // Emptied on failure too; part of it may already be in the file, and a later flush would write
    // that part twice.
    buffer_.clear();
    return ok;
  }
  // A write may take fewer bytes than asked, so the span is cut by n and the rest offered again;
  // EINTR repeats the call with nothing lost.
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno_text(errno));
      }
      if (n == 0) return fail("failed to write whole buffer");
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  int fd_;
  std::vector<std::uint8_t> buffer_;
};

// Spaces out the progress events. It keeps a reference to the environment, which must outlive it;
// the clock starts at construction, so the first timed event comes one interval later at the
// earliest.
class Progress {
 public:
  Progress(const DownloadEnvironment& environment, std::string model_id)
      : environment_(environment), model_id_(std::move(model_id)) {}

  void send(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (environment_.emit_progress) environment_.emit_progress(write_progress({model_id_, received, total}));
    last_ = Clock::now();
  }
  void send_when_due(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (Clock::now() - last_ >= environment_.limits.progress_interval) send(received, total);
  }
  void restart_clock() { last_ = Clock::now(); }

 private:
  const DownloadEnvironment& environment_;
  std::string model_id_;
  Clock::time_point last_ = Clock::now();
};

std::string seconds_of(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// The error body as the failure shows it: its first characters; a body
// that cannot be read shows as empty.
std::string error_body(HttpDownload& client, const ResponseHead& head, std::chrono::milliseconds limit) {
  std::string body;
  while (body.size() < error_body_bytes) {
    auto piece = client.next_piece(limit);
    if (piece.end != WaitEnd::ready) return "";
    if (piece.bytes.empty()) break;
    body.append(reinterpret_cast<const char*>(piece.bytes.data()), piece.bytes.size());
  }
  return first_characters(body_text(body, head.content_type), error_body_characters);
}

// Empty when the length is unknown or the sum would pass UINT64_MAX; testing against UINT64_MAX -
// b avoids the wrap-around itself.
std::optional<std::uint64_t> checked_sum(std::optional<std::uint64_t> a, std::uint64_t b) {
  if (!a || *a > UINT64_MAX - b) return std::nullopt;
  return *a + b;
}

}  // namespace

std::expected<std::uint64_t, std::string> model_part_file_size(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a symbolic link counts as not regular and gives 0.
  // The not_found test comes before the error test because a missing file may set the error as
  // well.
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return 0;
  if (error) return fail(fmt::format("Failed to inspect model part file {}: {}", path.string(), error.message()));
  if (status.type() != fs::file_type::regular) return 0;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return fail(fmt::format("Failed to inspect model part file {}: {}", path.string(), error.message()));
  return static_cast<std::uint64_t>(size);
}

std::expected<TranscriptionModelDownloadResult, std::string> model_download_run(
    const DownloadEnvironment& environment, const records::DownloadTranscriptionModelInput& input,
    const CancelSignalPtr& signal) {
  const ModelPaths paths = model_paths(environment.app_data_dir, input.model_id);
  const auto stall = environment.limits.stall;
  // For cancels before unpacking ends: drops staging but leaves the part for a resume.
  const auto canceled = [&] {
    remove_quietly(paths.staging_dir);
    return fail(std::string(canceled_text));
  };

  std::error_code error;
  fs::create_directories(paths.downloads_dir, error);
  if (error) return fail("Failed to create model download dir: " + error.message());
  if (auto ok = ensure_parent_dir(paths.model_dir); !ok) return std::unexpected(std::move(ok.error()));
  remove_quietly(paths.staging_dir);
  if (signal->is_canceled()) return canceled();

  auto client = HttpDownload::create(signal);
  if (!client) return fail("Model download request failed: " + client.error());
  auto part_size = model_part_file_size(paths.part_file);
  if (!part_size) return std::unexpected(std::move(part_size.error()));
  std::uint64_t resume_from = *part_size;

  ResponseHead head;
  std::optional<ContentRange> range;
  // Runs at most twice: a restart sets resume_from to 0, and that makes the restart condition
  // false for the next answer.
  for (;;) {
    auto headers = model_download_headers(input.headers, resume_from);
    if (!headers) return std::unexpected(std::move(headers.error()));
    auto answer = (*client)->request(input.url, *headers, stall);
    if (answer.end == WaitEnd::canceled) return canceled();
    if (answer.end == WaitEnd::timed_out) {
      return fail("Model download request failed: no response received for " + seconds_of(stall) + " seconds");
    }
    if (answer.end == WaitEnd::failed) return fail("Model download request failed: " + answer.error);
    head = std::move(answer.head);
    range = parse_content_range(head.content_range);
    // Appending is right only when the server continues exactly where the
    // part ends; otherwise the part starts over, once.
    const bool restart = resume_from > 0 && ((head.status == 206 && (!range || range->start != resume_from)) ||
                                             head.status == 416);
    if (restart) {
      std::error_code ignored;
      fs::remove(paths.part_file, ignored);
      resume_from = 0;
      continue;
    }
    // A 416 lands here when no range was asked for, so a server that repeats it gets a failure,
    // not a loop.
    if (head.status < 200 || head.status > 299) {
      return fail("Model download failed with HTTP " + status_text(head.status) + ": " +
                  error_body(**client, head, stall));
    }
    break;
  }

  // A 200 to a ranged request is not a resume: the part is truncated and counting starts at 0.
  const bool resuming = head.status == 206 && resume_from > 0;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  if (resuming) {
    // Content-Length covers only the rest. With 3 bytes kept and 97 announced, the total is 100
    // unless Content-Range names it.
    total = range && range->total ? range->total : checked_sum(head.content_length, resume_from);
    received = resume_from;
  } else {
    total = head.content_length;
  }

  auto part = PartFile::open(paths.part_file, resuming);
  if (!part) return std::unexpected(std::move(part.error()));
  const std::optional<std::string> expected_digest =
      input.archive_sha256 && !input.archive_sha256->empty() ? input.archive_sha256 : std::nullopt;
  std::optional<Sha256> digest;
  if (expected_digest) {
    digest.emplace();
    if (resuming) {
      // The digest runs over the whole archive in order, so the kept bytes must go in before the
      // first new piece.
      if (auto ok = sha256_feed_file(*digest, paths.part_file, received); !ok) return std::unexpected(ok.error());
    }
  }
  Progress progress(environment, input.model_id);
  if (resuming) progress.send(received, total);

  for (;;) {
    auto piece = (*client)->next_piece(stall);
    if (piece.end != WaitEnd::ready) {
      (void)part->flush();
      if (piece.end == WaitEnd::canceled) return canceled();
      remove_quietly(paths.staging_dir);
      if (piece.end == WaitEnd::timed_out) {
        return fail("Model download stalled: no data received for " + seconds_of(stall) + " seconds");
      }
      return fail("Failed to read model download stream: " + piece.error);
    }
    if (piece.bytes.empty()) break;
    // Data that arrived together with a cancel is not written; a resume asks for it again, as the
    // part's size does not count it.
    if (signal->is_canceled()) {
      (void)part->flush();
      return canceled();
    }
    if (auto ok = part->write(piece.bytes); !ok) return std::unexpected(std::move(ok.error()));
    if (digest) digest->update(piece.bytes);
    received += piece.bytes.size();
    progress.send_when_due(received, total);
  }

  // An unknown or zero total cannot show an early end, so such a transfer counts as complete when
  // the body ends.
  if (total && *total != 0 && received < *total) {
    (void)part->flush();
    remove_quietly(paths.staging_dir);
    return fail(fmt::format("Model download ended before receiving full content: received {} of {} bytes", received,
                            *total));
  }
  if (signal->is_canceled()) {
    (void)part->flush();
    return canceled();
  }
  // The extractor gets the part by its path and sees only what has left the buffer.
  if (auto ok = part->flush(); !ok) return std::unexpected(std::move(ok.error()));
  if (received == 0) {
    remove_part_and_staging(paths);
    return fail("Downloaded model archive is empty");
  }
  if (signal->is_canceled()) return canceled();
  if (digest) {
    const std::string actual = digest->hex_digest();
    std::string lowered = *expected_digest;
    // Only ASCII letters change, as 'A' (65) to 'a' (97); the message below still quotes the
    // digest as it was given.
    for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (lowered != actual) {
      remove_part_and_staging(paths);
      return fail(fmt::format("Downloaded model archive sha256 mismatch: expected {}, got {}", *expected_digest, actual));
    }
  }
  if (signal->is_canceled()) return canceled();

  // One time for both the marker and the result, so the two agree.
  const std::uint64_t downloaded_at = base::now_unix_millis();
  std::expected<ExtractResult, std::string> extracted;
  try {
    extracted = model_archive_extract(ExtractRequest{
        .archive = paths.part_file,
        .staging_dir = paths.staging_dir,
        .model_dir = paths.model_dir,
        .model_id = input.model_id,
        .download_name = input.download_name,
        .verified_sha256 = expected_digest,
        .downloaded_at = downloaded_at,
        .bytes = received,
        .canceled = [&signal] { return signal->is_canceled(); },
    });
  } catch (const std::exception& e) {
    return fail(std::string("Model extraction task join error: ") + e.what());
  }
  if (!extracted) return std::unexpected(std::move(extracted.error()));

  // A cancel seen this late undoes the installation and deletes the part as well, so the next
  // attempt starts from byte 0.
  if (signal->is_canceled()) {
    std::error_code ignored;
    fs::remove(paths.part_file, ignored);
    remove_quietly(paths.model_dir);
    remove_quietly(paths.staging_dir);
    return fail(std::string(canceled_text));
  }
  std::error_code ignored;
  fs::remove(paths.part_file, ignored);
  // When the total was never known, the received count stands in, so the last event has a total.
  progress.send(received, total.value_or(received));

  return TranscriptionModelDownloadResult{
      .model_id = input.model_id,
      .model_dir = model_dir_text(input.model_id),
      .whisper_model_path = std::move(extracted->whisper_model_path),
      .core_ml_model_dir = std::move(extracted->core_ml_model_dir),
      .completed_at = downloaded_at,
      .bytes = received,
  };
}

}  // namespace tavro::model_download
