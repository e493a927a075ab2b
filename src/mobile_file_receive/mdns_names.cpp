/*
 * Turns the computer's name into the labels and dotted names used in the mDNS records.
 * mdns_names_for picks the source text, cleans and cuts it into the instance label, derives the
 * host label from that, and joins both with fixed suffixes. UTF-8 is validated once at the start;
 * the later helpers decode without checking.
 */
#include "mobile_file_receive/mdns_names.h"

#include "base/utf8.h"
#include "base/white_space.h"

namespace tavro::mobile_file_receive {
namespace {

constexpr std::size_t kLongestInstanceLabel = 63;
constexpr std::size_t kLongestHostLabelPart = 50;

// The first `count` characters of well-formed UTF-8 `text`.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // Steps by whole code points, so the cut never splits a multi-byte character.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += base::decode_utf8_at(text, at)->length;
  return std::string(text.substr(0, at));
}

bool well_formed(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto cp = base::decode_utf8_at(text, at);
    if (!cp) return false;
    at += cp->length;
  }
  return true;
}

std::string host_label_for(std::string_view instance_label) {
  const std::string_view trimmed = base::trim_unicode_white_space(instance_label);
  std::string mapped;
  for (std::size_t at = 0; at < trimmed.size();) {
    const auto cp = *base::decode_utf8_at(trimmed, at);
    at += cp.length;
    const char32_t c = cp.value;
    if (c >= 'A' && c <= 'Z') mapped += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) mapped += static_cast<char>(c);
    else if (c == ' ' || c == '-' || c == '_' || base::is_unicode_white_space(c)) mapped += '-';
  }
  // Characters outside the mapping were dropped, so the text may be empty or all dashes here.
  const auto first = mapped.find_first_not_of('-');
  if (first == std::string::npos) return "tavro";
  const auto last = mapped.find_last_not_of('-');
  // Dashes are trimmed before the cut, so a cut label can still end in one.
  return "tavro-" + mapped.substr(first, last - first + 1).substr(0, kLongestHostLabelPart);
}

}  // namespace

std::string mdns_name_sanitize(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '.' || c == '\0') c = '-';
  }
  return out;
}

MdnsNames mdns_names_for(const std::optional<std::string>& computer_name) {
  std::string source = "Tavro";
  if (computer_name && well_formed(*computer_name) && !base::is_blank_text(*computer_name))
    source = std::string(base::trim_unicode_white_space(*computer_name));
  MdnsNames names;
  names.instance_label =
      first_characters(mdns_name_sanitize(base::trim_unicode_white_space(source)), kLongestInstanceLabel);
  // Built from the sanitized label, where dots are already dashes: "my.pc" gives "tavro-my-pc".
  // From the raw name the dot would vanish, giving "tavro-mypc".
  names.host_label = host_label_for(names.instance_label);
  names.service_type_name = std::string(kServiceType) + "." + std::string(kServiceDomain);
  names.instance_name = names.instance_label + "." + names.service_type_name;
  names.host_name = names.host_label + ".local.";
  names.device_info_name = names.instance_label + "._device-info._tcp.local.";
  return names;
}

}  // namespace tavro::mobile_file_receive
