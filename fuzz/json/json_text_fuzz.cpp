// Feeds arbitrary bytes to the JSON text reader, the value parser, the writer and
// the records read from text, and stops at the first broken promise:
// - the checker and the parser agree on syntax: the parser may reject more (range,
//   surrogate pairs, nesting), never less, and where it rejects for syntax both name
//   the same fault at the same place;
// - a parsed value written compact or pretty reads back as the same value, and
//   writes again to the same text;
// - the plain-number path of value building gives what the general number reader
//   gives (kind, bits, end), or declines having consumed nothing;
// - record parsing never crashes and gives one-line reasons.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/parse.h"
#include "json/syntax_reasons.h"
#include "json/text_reader.h"
#include "json/writer.h"
#include "records/complete_marker.h"
#include "records/transfer_header.h"

namespace {

using namespace tavro;

[[noreturn]] void broken() { std::abort(); }

bool judged_by_reading_only(std::string_view reason) {
  return reason == json::syntax::number_out_of_range || reason == json::syntax::lone_leading_surrogate ||
         reason == json::syntax::unexpected_end_of_hex_escape || reason == json::syntax::recursion_limit;
}

void check_round_trip(const json::Value& value, json::Writer::Layout layout) {
  const std::string written = json::write_value(value, layout);
  auto again = json::parse_value(written);
  if (!again || !(*again == value)) broken();
  if (json::write_value(*again, layout) != written) broken();
}

void check_plain_number(std::string_view text) {
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return;
  json::TextReader plain(text);
  json::Number fast;
  if (!plain.read_plain_number(fast)) {
    if (plain.offset() != 0) broken();
    return;
  }
  json::TextReader general(text);
  auto number = general.read_number();
  if (!number || general.offset() != plain.offset() || number->kind() != fast.kind()) broken();
  if (fast.kind() == json::Number::Kind::floating_point
          ? std::bit_cast<std::uint64_t>(fast.as_double()) != std::bit_cast<std::uint64_t>(number->as_double())
          : !(fast == *number)) {
    broken();
  }
}

template <class Result>
void check_one_line(const Result& result) {
  if (!result && result.error().find('\n') != std::string::npos) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto checked = json::check_text(text);
  const auto parsed = json::parse_value(text);
  if (parsed && !checked) broken();
  if (!parsed && !judged_by_reading_only(parsed.error().reason)) {
    if (checked || !(checked.error() == parsed.error())) broken();
  }
  if (parsed) {
    check_round_trip(*parsed, json::Writer::Layout::compact);
    check_round_trip(*parsed, json::Writer::Layout::pretty);
  }
  check_plain_number(text);
  check_one_line(records::parse_complete_marker(text));
  check_one_line(records::parse_mobile_file_transfer_header(text));
  return 0;
}
