// Feeds arbitrary bytes to the transfer protocol's reading path, as one
// message of a phone: the 4-byte length prefix, then the message read as a
// probe or a header, validated and dated; then the names and the URL made
// from an accepted header. Stops at the first broken promise:
// - a length is accepted exactly when it is 1 to 1,048,576;
// - an error is one line with one of the protocol's texts;
// - a probe is exactly what the probe test says;
// - an accepted header has a file name that is not blank and a size above 0,
//   and its creation time is the first usable of its two dates;
// - the stored names are one plain path component, never empty, and the URL
//   is the asset prefix followed only by the characters encodeURIComponent
//   keeps and "%XX" escapes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/white_space.h"
#include "mobile_file_receive/file_names.h"
#include "mobile_file_receive/part_file.h"
#include "mobile_file_receive/transfer_date.h"
#include "mobile_file_receive/transfer_message.h"
#include "shell/asset_protocol.h"

namespace {

using namespace tavro::mobile_file_receive;

[[noreturn]] void broken() { std::abort(); }

bool url_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.!~*'()%").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::array<std::uint8_t, 4> prefix{data[0], data[1], data[2], data[3]};
  const std::uint32_t announced = std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                  std::uint32_t{data[2]} << 8 | data[3];
  const auto length = transfer_header_length(prefix);
  if (length.has_value() != (announced >= 1 && announced <= kMaxHeaderLength)) broken();
  if (!length && length.error() != "Invalid transfer header size: " + std::to_string(announced)) broken();

  const std::string_view message(reinterpret_cast<const char*>(data + 4), size - 4);
  const auto read = read_transfer_message(message);
  if (!read) {
    const std::string& e = read.error();
    if (e.find('\n') != std::string::npos) broken();
    if (e != "Invalid transfer file metadata" && !e.starts_with("Failed to parse transfer header: ")) broken();
    if (is_transfer_probe(message)) broken();
    return 0;
  }
  if (std::holds_alternative<TransferProbe>(*read) != is_transfer_probe(message)) broken();
  if (const auto* accepted = std::get_if<AcceptedHeader>(&*read)) {
    const auto& header = accepted->header;
    if (tavro::base::is_blank_text(header.file_name) || header.file_size == 0) broken();
    auto first = transfer_date_to_millis(header.creation_date);
    if (!first) first = transfer_date_to_millis(header.timestamp);
    if (accepted->created_at != first) broken();
    const std::string name = received_file_name(transfer_file_prefix(header.transfer_id, 1), header.file_name);
    if (!is_plain_file_name(name) || !is_plain_file_name(temporary_file_name(name)) ||
        !is_plain_file_name(numbered_file_name(name, 3)))
      broken();
    const std::string url = received_file_asset_url("/data/audio/" + name);
    if (!url.starts_with(shell::kAssetUrlPrefix)) broken();
    for (char c : std::string_view(url).substr(shell::kAssetUrlPrefix.size()))
      if (!url_character(c)) broken();
  }
  return 0;
}
