/*
 * Runs a table of JSON texts through parse_mobile_file_transfer_header and compares each outcome,
 * a whole header or a whole error line, with the one written in the table. Many accepted cases
 * describe their header as a change to one shared smallest header, so such a case names just what
 * it is about. Rejected cases spell out line and column, which pins down how far the reader had
 * got when it gave up. Headers are compared by their own equality, so a member filled by mistake
 * fails a case too.
 */
#include "records/transfer_header.h"

#include <gtest/gtest.h>

#include "records/record_case.h"

namespace tavro::records {
namespace {

using namespace testing_support;
using Case = RecordCase<MobileFileTransferHeader>;

// The size is 1 and not the member's default 0, so a reader that left file_size unset would not
// match, and size_zero expects something different from this header.
const MobileFileTransferHeader minimal{.file_name = "a", .file_size = 1};

// Works on a copy, so one case cannot affect another. The parameter is a plain function pointer,
// so a lambda passed here must have no captures.
MobileFileTransferHeader with(void (*change)(MobileFileTransferHeader&)) {
  MobileFileTransferHeader header = minimal;
  change(header);
  return header;
}

class TransferHeaderText : public testing::TestWithParam<Case> {};

TEST_P(TransferHeaderText, ParsesOrGivesTheReasonWithItsPosition) {
  const Case& c = GetParam();
  auto parsed = parse_mobile_file_transfer_header(c.json);
  using Outcome = Outcome<MobileFileTransferHeader>;
  // Both arms are wrapped because the conditional needs one common type; the error is asked for
  // only when there is no header.
  EXPECT_EQ(parsed ? Outcome(*parsed) : Outcome(parsed.error()), c.expected);
}

// Columns count from 1 and show where reading stopped. In date_flag, `{"creationDate":` fills
// columns 1 to 16 and `true` ends at 20. In date_array the value ends at 23, since the whole array
// is skipped before it is refused; in date_array_not_json that skip itself fails at the `]` in
// column 20. A repeated title is refused at the end of its key, column 49, before its value is
// read. The array cases follow the schema's field order, so moving a field there changes them.
INSTANTIATE_TEST_SUITE_P(
    Header, TransferHeaderText,
    testing::Values(
        Case{"name_and_size_only", R"({"fileName":"a","fileSize":1})", minimal},
        Case{"every_field",
             R"({"creationDate":1700000000000,"fileName":" a.m4a ","fileSize":0,"fileType":"audio",)"
             R"("timestamp":"2024-05-01 10:00","title":"Standup","transferId":"t-1","duration":12})",
             MobileFileTransferHeader{.creation_date = TransferDate(1700000000000.0), .file_name = " a.m4a ",
                                      .file_size = 0, .file_type = "audio",
                                      .timestamp = TransferDate(std::string("2024-05-01 10:00")), .title = "Standup",
                                      .transfer_id = "t-1", .duration = 12.0}},
        Case{"name_and_size_missing", R"({"title":"t"})", "missing field `fileName` at line 1 column 13"},
        Case{"size_missing", R"({"fileName":"a"})", "missing field `fileSize` at line 1 column 16"},
        Case{"date_negative_fraction", R"({"creationDate":-1.5,"fileName":"a","fileSize":1})",
             with([](MobileFileTransferHeader& h) { h.creation_date = TransferDate(-1.5); })},
        Case{"date_any_text", R"({"timestamp":"not a date","fileName":"a","fileSize":1})",
             with([](MobileFileTransferHeader& h) { h.timestamp = TransferDate(std::string("not a date")); })},
        Case{"date_flag", R"({"creationDate":true,"fileName":"a","fileSize":1})",
             "data did not match any variant of untagged enum TransferDate at line 1 column 20"},
        Case{"date_array", R"({"creationDate":[1,[2]],"fileName":"a","fileSize":1})",
             "data did not match any variant of untagged enum TransferDate at line 1 column 23"},
        Case{"date_array_not_json", R"({"creationDate":[1,],"fileName":"a","fileSize":1})",
             "trailing comma at line 1 column 20"},
        Case{"date_null_and_absent", R"({"timestamp":null,"fileName":"a","fileSize":1})", minimal},
        Case{"duration_integer", R"({"fileName":"a","fileSize":1,"duration":12})",
             with([](MobileFileTransferHeader& h) { h.duration = 12.0; })},
        Case{"duration_text", R"({"fileName":"a","fileSize":1,"duration":"12"})",
             R"(invalid type: string "12", expected f64 at line 1 column 44)"},
        Case{"size_zero", R"({"fileName":"a","fileSize":0})", with([](MobileFileTransferHeader& h) { h.file_size = 0; })},
        Case{"size_negative", R"({"fileName":"a","fileSize":-1})",
             "invalid value: integer `-1`, expected u64 at line 1 column 29"},
        Case{"size_fraction", R"({"fileName":"a","fileSize":10.5})",
             "invalid type: floating point `10.5`, expected u64 at line 1 column 31"},
        Case{"transfer_id_number", R"({"fileName":"a","fileSize":1,"transferId":5})",
             "invalid type: integer `5`, expected a string at line 1 column 43"},
        Case{"file_name_capital", R"({"FileName":"a","fileSize":1})", "missing field `fileName` at line 1 column 29"},
        Case{"title_twice_first_null", R"({"title":null,"fileName":"a","fileSize":1,"title":"t"})",
             "duplicate field `title` at line 1 column 49"},
        Case{"unknown_keys_skipped", R"({"fileName":"a","extra":{"x":[true,null]},"fileSize":1,"Title":3})", minimal},
        Case{"array_of_eight", R"([null,"a",1,null,null,null,null,null])", minimal},
        Case{"array_of_seven", R"([null,"a",1,null,null,null,null])",
             "invalid length 7, expected struct MobileFileTransferHeader with 8 elements at line 1 column 32"},
        Case{"array_of_nine", R"([null,"a",1,null,null,null,null,null,null])", "trailing characters at line 1 column 38"},
        Case{"byte_after_object", R"({"fileName":"a","fileSize":1}x)", "trailing characters at line 1 column 30"},
        Case{"header_text", R"("a.m4a")",
             R"(invalid type: string "a.m4a", expected struct MobileFileTransferHeader at line 1 column 7)"},
        Case{"header_number", "42",
             "invalid type: integer `42`, expected struct MobileFileTransferHeader at line 1 column 2"},
        Case{"empty_message", " \n", "EOF while parsing a value at line 2 column 0"}),
    case_name<MobileFileTransferHeader>);

}  // namespace
}  // namespace tavro::records
