#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"
#include "json/value.h"

namespace tavro::json {
namespace {

TEST(Writer, CompactLayoutHasNoWhitespace) {
  Writer writer;
  writer.begin_object();
  writer.key("text");
  writer.string("hi");
  writer.key("json");
  writer.null();
  writer.key("list");
  writer.begin_array();
  writer.integer(-3);
  writer.integer(std::numeric_limits<std::uint64_t>::max());
  writer.boolean(false);
  writer.begin_object();
  writer.end_object();
  writer.end_array();
  writer.key("ms");
  writer.number(0.0);
  writer.key("nan");
  writer.number(std::nan(""));
  writer.key("inf");
  writer.number(-std::numeric_limits<double>::infinity());
  writer.end_object();
  EXPECT_EQ(writer.text(),
            R"({"text":"hi","json":null,"list":[-3,18446744073709551615,false,{}],"ms":0.0,"nan":null,"inf":null})");
}

TEST(Writer, PrettyLayoutIndentsByTwoSpaces) {
  Writer writer(Writer::Layout::pretty);
  writer.begin_object();
  writer.key("a");
  writer.integer(1);
  writer.key("empty");
  writer.begin_array();
  writer.end_array();
  writer.key("b");
  writer.begin_array();
  writer.string("x");
  writer.begin_object();
  writer.key("c");
  writer.null();
  writer.end_object();
  writer.end_array();
  writer.end_object();
  EXPECT_EQ(writer.text(), "{\n  \"a\": 1,\n  \"empty\": [],\n  \"b\": [\n    \"x\",\n    {\n      \"c\": null\n    }\n  ]\n}");
}

TEST(Writer, WritesAParsedValueBackInKeyOrder) {
  auto value = parse_value(R"( { "b" : [1.50, -0, 1e2, "\u00e9"], "a" : {} } )");
  ASSERT_TRUE(value);
  const std::string text = write_value(*value);
  EXPECT_EQ(text, "{\"a\":{},\"b\":[1.5,-0.0,100.0,\"\xC3\xA9\"]}");
  auto again = parse_value(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *value);
}

TEST(Writer, WidestIntegersAndFloats) {
  Writer writer;
  writer.begin_array();
  writer.integer(~static_cast<unsigned __int128>(0));
  writer.integer(std::numeric_limits<std::int64_t>::min());
  writer.number(0.1f);
  writer.number(1e16);
  writer.end_array();
  EXPECT_EQ(writer.text(), "[340282366920938463463374607431768211455,-9223372036854775808,0.1,1e16]");
}

}  // namespace
}  // namespace tavro::json
