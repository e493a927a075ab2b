/*
 * Takes one transfer from its parsed header to a stored file. The space check comes before the
 * ready reply, and the bytes then pass chunk by chunk into a PartFile, which is synced and given
 * its final name before the pages are told. An early return after the PartFile exists leaves it
 * unfinished. Finished is returned only when exactly the header's file_size bytes were stored,
 * which leaves the stream at the start of the next message.
 */
#include "mobile_file_receive/file_body.h"

#include <vector>

#include "base/clock.h"
#include "base/debug_text.h"
#include "base/white_space.h"
#include "mobile_file_receive/file_names.h"
#include "mobile_file_receive/log_target.h"
#include "mobile_file_receive/part_file.h"
#include "mobile_file_receive/received_event.h"
#include "mobile_file_receive/stream_io.h"
#include "mobile_file_receive/transfer_message.h"
#include "shell/asset_protocol.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {

std::expected<TransferOutcome, std::string> mobile_receive_file_body(int stream, const std::filesystem::path& folder,
                                                                     AppLink& app, const PhoneWait& wait,
                                                                     records::MobileFileTransferHeader header,
                                                                     std::optional<std::uint64_t> created_at) {
  // A file that cannot fit is refused before the phone sends a byte of it.
  if (const auto available = free_space_bytes(folder); available && header.file_size > *available) {
    // When the free space cannot be found out, the transfer goes ahead. An exact fit is accepted:
    // with 100 bytes available, 100 pass and 101 are refused.
    return std::unexpected(fmt::format("Not enough free space for received file: {} bytes needed, {} available",
                                       header.file_size, *available));
  }

  auto written = write_all_until_stopped(stream, transfer_ready_response(header.transfer_id), wait);
  if (!written) return std::unexpected("Failed to write transfer response: " + written.error());
  if (*written == WriteOutcome::Stopped) return TransferOutcome::Stopped;
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] ready response written");

  const std::string prefix = transfer_file_prefix(header.transfer_id, base::now_unix_millis());
  // Two transfers with the same id and file name get the same final_name here; finish settles the
  // clash.
  const std::string final_name = received_file_name(prefix, header.file_name);
  auto part = PartFile::create(folder, final_name);
  if (!part) return std::unexpected("Failed to create received file: " + part.error());

  std::vector<std::uint8_t> buffer(kTransferChunkBytes, 0);
  std::uint64_t remaining = header.file_size;
  while (remaining > 0) {
    // Never asks for more than the file has left, as later bytes belong to the next message. A
    // file of 150,000 bytes is read as 65,536, 65,536 and 18,928. A size of 0 skips the loop and
    // still stores an empty file.
    const std::size_t chunk = remaining < kTransferChunkBytes ? static_cast<std::size_t>(remaining) : kTransferChunkBytes;
    auto read = read_exact_until_stopped(stream, std::span(buffer.data(), chunk), wait);
    if (!read) return std::unexpected("Failed to read file bytes: " + read.error());
    switch (*read) {
      case ReadOutcome::Filled: break;
      // Bytes are still owed inside this loop, so a close here is an error and not a normal end.
      case ReadOutcome::Closed: return std::unexpected(std::string("File transfer ended before all bytes were received"));
      case ReadOutcome::Stopped: return TransferOutcome::Stopped;
    }
    if (auto written = part->write(std::span(buffer.data(), chunk)); !written)
      return std::unexpected("Failed to write received file bytes: " + written.error());
    remaining -= chunk;
  }
  // Synced before the rename, so a failure here returns while the file still has its temporary
  // name.
  if (auto synced = part->sync(); !synced) return std::unexpected("Failed to write received file bytes: " + synced.error());
  // The path that comes back can differ from final_name when that name is taken, so the log and
  // the URL use the returned path.
  auto final_path = part->finish(final_name);
  if (!final_path) return std::unexpected("Failed to finalize received file: " + final_path.error());
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] file saved path={}", base::control_escaped(final_path->native()));

  MobileFileReceivedEvent event;
  event.created_at = created_at;
  event.duration = header.duration;
  event.file_name = std::move(header.file_name);
  event.received_at = base::now_unix_millis();
  event.size = header.file_size;
  // A blank title stays unset in the event instead of becoming an empty text.
  if (header.title && !base::is_blank_text(*header.title))
    event.title = std::string(base::trim_unicode_white_space(*header.title));
  event.url = received_file_asset_url(*final_path);
  app.emit(kFileReceivedEvent, write_mobile_file_received_event(event));
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] file received event emitted");
  return TransferOutcome::Finished;
}

}  // namespace tavro::mobile_file_receive
