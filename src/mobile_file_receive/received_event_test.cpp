/*
 * Compares the event's JSON with the exact text expected, over cases with the optional fields
 * present, absent and mixed.
 */
#include "mobile_file_receive/received_event.h"

#include <gtest/gtest.h>

namespace tavro::mobile_file_receive {
namespace {

TEST(ReceivedEvent, KeysInTheirOrderWithNullForWhatIsAbsent) {
  struct Case {
    MobileFileReceivedEvent event;
    const char* json;
  } cases[] = {
      {{1'704'067'200'000, 12.5, " voice.m4a ", 1'704'067'300'000, 70'000, "Standup", "asset://localhost/x"},
       R"({"createdAt":1704067200000,"duration":12.5,"fileName":" voice.m4a ","receivedAt":1704067300000,)"
       R"("size":70000,"title":"Standup","url":"asset://localhost/x"})"},
      {{std::nullopt, std::nullopt, "a", 1, 1, std::nullopt, "u"},
       R"({"createdAt":null,"duration":null,"fileName":"a","receivedAt":1,"size":1,"title":null,"url":"u"})"},
      {{std::nullopt, 3.0, "a\n", 1, 1, std::nullopt, "u"},
       R"({"createdAt":null,"duration":3.0,"fileName":"a\n","receivedAt":1,"size":1,"title":null,"url":"u"})"},
  };
  // The whole text is compared, so key order, the blanks around a file name, the 3.0 and the
  // escaped line feed all count; a new key changes each expected string.
  for (const auto& c : cases) EXPECT_EQ(write_mobile_file_received_event(c.event), c.json);
}

}  // namespace
}  // namespace tavro::mobile_file_receive
