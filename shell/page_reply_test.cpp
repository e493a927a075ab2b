/*
 * Pins which JSON texts page_reply_form turns into a direct value and which stay text for the page
 * to parse. The near misses matter most: a text wrongly taken as a number would reach the page
 * changed.
 */
#include "shell/page_reply.h"

#include <gtest/gtest.h>

#include <string_view>

namespace shell {
namespace {

using Kind = ReplyForm::Kind;

TEST(PageReplyForm, OnlyExactPrimitivesCrossAsValues) {
  struct Case {
    std::string_view json;
    Kind kind;
    double number = 0;
  };
  const Case cases[] = {
      {"null", Kind::null},
      {"0", Kind::number, 0},
      {"7", Kind::number, 7},
      {"-42", Kind::number, -42},
      {"1765883081123456", Kind::text},  // sixteen digits: JSON.parse rounds it
      {"999999999999999", Kind::number, 999999999999999},
      {"-999999999999999", Kind::number, -999999999999999},
      {"-0", Kind::text},  // its sign would not survive every copy on the way
      {"01", Kind::text},
      {"-", Kind::text},
      {"", Kind::text},
      {"1.5", Kind::text},
      {"1e3", Kind::text},
      {" 1", Kind::text},
      {"1 ", Kind::text},
      {"nul", Kind::text},
      {"nulls", Kind::text},
      {"\"7\"", Kind::text},
      {"{\"ok\":true}", Kind::text},
      {"[1]", Kind::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const ReplyForm form = page_reply_form(c.json);
    EXPECT_EQ(form.kind, c.kind);
    // Compared for number rows only. Zero and minus zero compare equal as doubles, so it is the
    // kind check above that catches "-0" crossing as a number.
    if (c.kind == Kind::number) EXPECT_EQ(form.number, c.number);
  }
}

TEST(PageReplyForm, BooleansCrossAsThemselves) {
  EXPECT_EQ(page_reply_form("true").kind, Kind::boolean);
  EXPECT_TRUE(page_reply_form("true").boolean);
  EXPECT_EQ(page_reply_form("false").kind, Kind::boolean);
  // False is also the member's default, so this proves something only together with the kind check
  // before it.
  EXPECT_FALSE(page_reply_form("false").boolean);
}

}  // namespace
}  // namespace shell
