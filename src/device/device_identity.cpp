/*
 * Derives a stable device id from what the system says about the machine. get_device_uuid tries
 * the machine id files first and reads the firmware's product UUID only when none of them yields
 * an id; whichever text wins is hashed with MD5 and prefixed. A machine id first goes through a
 * keyed hash, so its raw value does not leave this code. Both sources share one plausibility
 * check. Changing a hash input, the source order or the letter case changes the ids of existing
 * machines.
 */
#include "device/device_identity.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <iterator>

#include "base/ascii_case.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "base/white_space.h"

namespace tavro::device {
namespace {

// Kept in upper case because the text is upper-cased before the comparison. Except for "UNKNOWN",
// these contain hex digits, as "NOT SPECIFIED" has C, E and D, so the digit checks alone would let
// them through.
constexpr std::string_view placeholders[] = {"UNKNOWN", "NOT SPECIFIED", "DEFAULT STRING", "SYSTEM SERIAL NUMBER",
                                             "TO BE FILLED BY O.E.M."};

// The 16 bytes of a machine id written as 32 hex digits, or none.
std::optional<std::array<unsigned char, 16>> machine_id_bytes(std::string_view text) {
  // The length is checked first so that the decoded bytes exactly fill the 16-byte array below. An
  // id written with dashes is 36 characters long and gives none.
  if (text.size() != 32) return std::nullopt;
  const auto decoded = base::decode_hex(text);
  if (!decoded) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  std::copy(decoded->begin(), decoded->end(), bytes.begin());
  return bytes;
}

// HMAC-SHA256(key = machine id, message = application id), first half, as
// a version 4, variant 1 UUID.
std::optional<std::string> application_specific_id(const std::array<unsigned char, 16>& machine_id) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), machine_id.data(), static_cast<int>(machine_id.size()), device_id_application_id.data(),
            device_id_application_id.size(), digest, &length) ||
      length < 16) {
    return std::nullopt;
  }
  // Sets the version nibble to 4 and keeps the low one: 0xAB becomes 0x4B. The next line forces
  // the top two bits to 10, so 0xFF becomes 0xBF.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  return base::lower_hex(std::span<const std::uint8_t>(digest, 16));
}

std::optional<std::string> md5_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr)) return std::nullopt;
  return base::lower_hex(std::span<const std::uint8_t>(digest, length));
}

}  // namespace

bool is_valid_hardware_id(std::string_view text) {
  const std::string_view trimmed = base::trim_unicode_white_space(text);
  if (trimmed.empty()) return false;
  const std::string upper = base::ascii_uppercase(trimmed);
  std::string digits;
  // Keeps just the hex digits, so separators cannot hide an all-zero or all-F id: "0000-0000" is
  // judged as "00000000".
  std::ranges::copy_if(upper, std::back_inserter(digits), [](char c) { return base::hex_digit_value(c) >= 0; });
  if (digits.empty()) return false;
  if (std::ranges::all_of(digits, [](char c) { return c == '0'; })) return false;
  if (std::ranges::all_of(digits, [](char c) { return c == 'F'; })) return false;
  return std::ranges::find(placeholders, std::string_view(upper)) == std::end(placeholders);
}

std::optional<std::string> read_machine_id_hardware_id(const DeviceIdSources& sources) {
  for (const auto& file : sources.machine_id_files) {
    const auto bytes = base::read_whole_file(file);
    if (!bytes) continue;
    const std::string_view text = base::trim_unicode_white_space(*bytes);
    // Has to happen before hashing: an all-zero machine id would come out of the HMAC looking like
    // any other id, shared by all machines that have it. A file that fails any step here passes
    // the turn to the next one.
    if (!is_valid_hardware_id(text)) continue;
    const auto machine_id = machine_id_bytes(text);
    if (!machine_id) continue;
    if (auto id = application_specific_id(*machine_id)) return id;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> read_product_uuid(const std::filesystem::path& file) {
  const auto bytes = base::read_whole_file(file);
  if (!bytes) return std::unexpected("failed to read product_uuid: " + base::os_error_text(bytes.error()));
  // Checked before the text is split and trimmed, so a damaged file gets its own error and not the
  // general one at the end.
  if (const auto fault = base::find_utf8_error(*bytes)) {
    return std::unexpected("product_uuid is not valid UTF-8: " + fault->text());
  }
  const std::string_view text = *bytes;
  // `<=` lets an empty file, or one ending in a line feed, run one last pass on an empty line;
  // that pass finds no feed and ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    const std::string_view line = base::trim_unicode_white_space(text.substr(start, end - start));
    // With "UUID\n<id>\n" the header is skipped in either case and the second line becomes the
    // candidate.
    if (!line.empty() && !base::ascii_iequals(line, "uuid")) {
      // Only the first candidate counts, whatever follows it.
      if (!is_valid_hardware_id(line)) break;
      return std::string(line);
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return std::unexpected(std::string("product_uuid is invalid or empty"));
}

std::expected<std::string, std::string> get_device_uuid(const DeviceIdSources& sources) {
  std::string hardware_id;
  // A failed machine id gives no reason, so a caller sees an error about product_uuid even when
  // the first source failed as well.
  if (auto from_machine_id = read_machine_id_hardware_id(sources)) {
    hardware_id = std::move(*from_machine_id);
  } else {
    auto from_product_uuid = read_product_uuid(sources.product_uuid_file);
    if (!from_product_uuid) return std::unexpected(std::move(from_product_uuid.error()));
    hardware_id = std::move(*from_product_uuid);
  }
  // Hashes the characters of the id, not the bytes they stand for, so the same product UUID in
  // another letter case gives another device id.
  auto digest = md5_hex(hardware_id);
  if (!digest) return std::unexpected(std::string("MD5 is not available"));
  return "30-" + *digest;
}

}  // namespace tavro::device
