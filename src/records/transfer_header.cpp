#include "records/transfer_header.h"

#include "json/codec.h"

namespace tavro::records {
namespace {

// A date is judged on its whole value: a number of any kind or a text; a flag, an
// array or an object (read through first, so its own faults come first) matches
// neither form.
struct TransferDateKind {
  using value_type = TransferDate;
  static std::string expected() { return "a number or a string"; }

  template <class Source>
  static std::expected<TransferDate, typename Source::Error> read(Source& source) {
    switch (source.token()) {
      case json::Token::number: {
        auto number = source.take_number();
        if (!number) return std::unexpected(std::move(number.error()));
        return TransferDate(number->to_double());
      }
      case json::Token::string: {
        auto text = source.take_string();
        if (!text) return std::unexpected(std::move(text.error()));
        return TransferDate(std::string(*text));
      }
      default: break;
    }
    if (auto skipped = source.skip(); !skipped) return std::unexpected(std::move(skipped.error()));
    return std::unexpected(source.fail("data did not match any variant of untagged enum TransferDate"));
  }
};

}  // namespace
}  // namespace tavro::records

namespace tavro::json {

template <>
struct RecordSchema<records::MobileFileTransferHeader> {
  using R = records::MobileFileTransferHeader;
  static constexpr std::string_view name = "MobileFileTransferHeader";
  static constexpr auto fields = std::tuple{
      optional_field<records::TransferDateKind>("creationDate", &R::creation_date),
      required_field("fileName", &R::file_name),
      required_field("fileSize", &R::file_size),
      optional_field("fileType", &R::file_type),
      optional_field<records::TransferDateKind>("timestamp", &R::timestamp),
      optional_field("title", &R::title),
      optional_field("transferId", &R::transfer_id),
      optional_field("duration", &R::duration),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<MobileFileTransferHeader, std::string> parse_mobile_file_transfer_header(std::string_view bytes) {
  auto header = json::parse_as<MobileFileTransferHeader>(bytes);
  if (!header) return std::unexpected(header.error().message());
  return std::move(*header);
}

}  // namespace tavro::records
