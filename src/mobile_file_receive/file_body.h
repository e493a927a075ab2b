// One transfer after its header: the ready reply, exactly fileSize bytes from
// the connection into a temporary file in the storage folder, the file's
// final name, and the event that tells the pages.
//
// Guaranteed: a fileSize above the free space of the storage folder's file
// system gets no ready reply. The content passes through one 65,536-byte
// buffer, each chunk written before the next is read. Each transfer writes a
// temporary file of its own, also while another one of the same transferId
// and fileName is under way; a transfer that fails or is stopped removes its
// own file and nothing else; a finished one never replaces an existing file
// (see PartFile).
// Threads: the connection's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "mobile_file_receive/app_link.h"
#include "mobile_file_receive/stream_io.h"
#include "records/transfer_header.h"

namespace tavro::mobile_file_receive {

inline constexpr std::size_t kTransferChunkBytes = 65'536;

enum class TransferOutcome {
  Finished,  // a file was stored; the connection waits for the next message
  Closed,    // the phone closed at a message boundary, or a probe was answered
  Stopped,   // the receiver's stop flag was seen
};

// Finished or Stopped, or the error text that ends the connection.
std::expected<TransferOutcome, std::string> mobile_receive_file_body(int stream, const std::filesystem::path& folder,
                                                                     AppLink& app, const PhoneWait& wait,
                                                                     records::MobileFileTransferHeader header,
                                                                     std::optional<std::uint64_t> created_at);

}  // namespace tavro::mobile_file_receive
