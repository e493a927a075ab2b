#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavro::records {

// A date of the phone transfer header as the phone sent it: a number (held as a
// 64-bit float) or a text (unchanged, not yet interpreted). What it means as a point
// in time is the receiver's to settle.
using TransferDate = std::variant<double, std::string>;

// The JSON header with which the phone announces one file.
struct MobileFileTransferHeader {
  std::optional<TransferDate> creation_date;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::optional<std::string> file_type;
  std::optional<TransferDate> timestamp;
  std::optional<std::string> title;
  std::optional<std::string> transfer_id;
  std::optional<double> duration;

  friend bool operator==(const MobileFileTransferHeader&, const MobileFileTransferHeader&) = default;
};

// Text reading of one transfer message's JSON text: one object (or an array of
// exactly eight elements) and whitespace at most. `fileName` and `fileSize` are
// required, repeated keys fail (also after a null), unknown keys are passed over,
// dates take any number or any text. The error is one line ending with its position.
std::expected<MobileFileTransferHeader, std::string> parse_mobile_file_transfer_header(std::string_view bytes);

}  // namespace tavro::records
