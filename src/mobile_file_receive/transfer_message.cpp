/*
 * Decodes what the phone sends and builds the JSON replies. transfer_header_length turns the four
 * prefix bytes into a checked size; read_transfer_message then sorts the message body into probe,
 * accepted header or error, using is_transfer_probe and the date conversion.
 */
#include "mobile_file_receive/transfer_message.h"

#include "base/white_space.h"
#include "json/parse.h"
#include "json/writer.h"
#include "mobile_file_receive/transfer_date.h"

namespace tavro::mobile_file_receive {

std::expected<std::uint32_t, std::string> transfer_header_length(const std::array<std::uint8_t, 4>& prefix) {
  // Each byte is widened before its shift, so a high first byte does not overflow a signed int.
  // Example: 0, 0, 1, 2 gives 256 + 2 = 258.
  const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                               (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  if (length == 0 || length > kMaxHeaderLength) return std::unexpected("Invalid transfer header size: " + std::to_string(length));
  return length;
}

bool is_transfer_probe(std::string_view message) {
  auto value = json::parse_value(message);
  if (!value || !value->is_object()) return false;
  const json::Value* probe = value->as_object().find("probe");
  return probe && probe->is_string() && probe->as_string() == kServiceId;
}

std::string transfer_probe_response() {
  json::Writer out;
  out.begin_object();
  out.key("port");
  out.integer(kReceiverPort);
  out.key("service");
  out.string(kServiceId);
  out.key("status");
  out.string("ok");
  out.end_object();
  return out.take();
}

std::string transfer_ready_response(const std::optional<std::string>& transfer_id) {
  json::Writer out;
  out.begin_object();
  out.key("status");
  out.string("ready");
  out.key("transferId");
  out.string(transfer_id.value_or(""));
  out.end_object();
  return out.take();
}

std::expected<TransferMessage, std::string> read_transfer_message(std::string_view message) {
  // The probe test comes first because a bare probe has no file name and would fail as a header.
  if (is_transfer_probe(message)) return TransferProbe{};
  auto header = records::parse_mobile_file_transfer_header(message);
  if (!header) return std::unexpected("Failed to parse transfer header: " + header.error());
  if (base::is_blank_text(header->file_name) || header->file_size == 0)
    return std::unexpected(std::string("Invalid transfer file metadata"));
  auto created_at = transfer_date_to_millis(header->creation_date);
  // The timestamp is consulted also when a creation date is present but unusable, such as "no
  // date".
  if (!created_at) created_at = transfer_date_to_millis(header->timestamp);
  // Both dates must be read before this line, which moves the header away.
  return AcceptedHeader{std::move(*header), created_at};
}

}  // namespace tavro::mobile_file_receive
