// The phone transfer protocol's messages, as pure functions: the length
// prefix, the probe, the transfer header with its validation and dates, and
// the two replies the desktop writes.
//
// Every message from the phone is a 4-byte big-endian length N (1 to
// 1,048,576) and N bytes of JSON: a probe, or a MobileFileTransferHeader
// followed by exactly fileSize content bytes. The desktop writes compact
// JSON without a length prefix: the probe reply (then it closes) or the
// ready reply before the content.
// Guaranteed: pure functions of their arguments; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/transfer_header.h"

namespace tavro::mobile_file_receive {

inline constexpr std::uint16_t kReceiverPort = 8080;
inline constexpr std::string_view kServiceId = "tavro-desktop-receive-mobile-file";
inline constexpr std::uint32_t kMaxHeaderLength = 1'048'576;

// The length a prefix announces, or "Invalid transfer header size: N" when
// it is 0 or above kMaxHeaderLength.
std::expected<std::uint32_t, std::string> transfer_header_length(const std::array<std::uint8_t, 4>& prefix);

// A JSON object whose "probe" member is the string kServiceId, byte for
// byte; anything else (other JSON, no JSON) is not a probe.
bool is_transfer_probe(std::string_view message);

// {"port":8080,"service":"tavro-desktop-receive-mobile-file","status":"ok"}
std::string transfer_probe_response();
// {"status":"ready","transferId":<the id as received, or "">}
std::string transfer_ready_response(const std::optional<std::string>& transfer_id);

struct TransferProbe {};

// A header the receiver accepts, with the creation time its dates give
// (creationDate, else timestamp, else none).
struct AcceptedHeader {
  records::MobileFileTransferHeader header;
  std::optional<std::uint64_t> created_at;
};

using TransferMessage = std::variant<TransferProbe, AcceptedHeader>;

// What one message's bytes are: a probe, an accepted header, or the error
// that ends the connection ("Failed to parse transfer header: <reason>",
// "Invalid transfer file metadata").
std::expected<TransferMessage, std::string> read_transfer_message(std::string_view message);

}  // namespace tavro::mobile_file_receive
