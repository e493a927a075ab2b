/*
 * Checks the exact text the JSON writer gives in compact and pretty layout. It covers both routes
 * to that text: single calls on a Writer, which keeps track of commas and open containers as it
 * goes, and whole Values, which are walked in one pass. Short results are compared with literals;
 * for the larger sweeps the call-by-call route or base::json_quoted supplies the expected text.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json_quote.h"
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
  // Above the signed 64-bit range, so it comes out right only if unsigned types keep their own
  // path.
  writer.integer(std::numeric_limits<std::uint64_t>::max());
  writer.boolean(false);
  writer.begin_object();
  writer.end_object();
  writer.end_array();
  writer.key("ms");
  // Zero keeps its fraction as 0.0, which tells it from an integer in the text.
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
  // Closed without an item, so no line break is written between the brackets.
  writer.begin_array();
  writer.end_array();
  writer.key("b");
  writer.begin_array();
  writer.string("x");
  writer.begin_object();
  // Three containers are open here, so the key is indented by 2 * 3 = 6 spaces; its null stays on
  // the same line because a value after a key starts no new one.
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
  // What changes on the way: members are sorted, 1.50 loses its trailing zero, 1e2 becomes 100.0,
  // and the escape becomes the two UTF-8 bytes of its character. -0 is written as -0.0, since an
  // integer could not keep the sign.
  EXPECT_EQ(text, "{\"a\":{},\"b\":[1.5,-0.0,100.0,\"\xC3\xA9\"]}");
  auto again = parse_value(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *value);
}

// Writing a Value whole must give what writing it call by call gives, inside an
// open array and after a key as well as at the top.
void write_by_calls(Writer& writer, const Value& v) {
  // Uses only the single calls, never Writer::value(), so the comparison below sets two separate
  // implementations against each other.
  switch (v.type()) {
    case Value::Type::null: writer.null(); return;
    case Value::Type::boolean: writer.boolean(v.as_bool()); return;
    case Value::Type::number: writer.number(v.as_number()); return;
    case Value::Type::string: writer.string(v.as_string()); return;
    case Value::Type::array:
      writer.begin_array();
      for (const Value& element : v.as_array()) write_by_calls(writer, element);
      writer.end_array();
      return;
    case Value::Type::object:
      writer.begin_object();
      for (const Member& member : v.as_object()) {
        writer.key(member.key);
        write_by_calls(writer, member.value);
      }
      writer.end_object();
      return;
  }
}

std::string write_by_calls_text(const Value& v, Writer::Layout layout) {
  Writer writer(layout);
  write_by_calls(writer, v);
  return writer.take();
}

TEST(Writer, WholeValueMatchesTheCallByCallText) {
  auto value = parse_value(R"({"a":[1,[],{},[[-2]],{"b":{"c":[null,true,"\n"]}}],"d":{},"e":0.5,"f":[{}]})");
  ASSERT_TRUE(value);
  for (Writer::Layout layout : {Writer::Layout::compact, Writer::Layout::pretty}) {
    Writer whole(layout);
    Writer calls(layout);
    for (Writer* writer : {&whole, &calls}) {
      // Leaves an item in the open array, so the Value written next needs a comma before it and
      // starts one level deep.
      writer->begin_array();
      writer->integer(7);
    }
    whole.value(*value);
    write_by_calls(calls, *value);
    for (Writer* writer : {&whole, &calls}) {
      writer->begin_object();
      // Now the Value follows a key two levels deep: no comma or line break of its own, but its
      // inner lines must be indented from that depth.
      writer->key("k");
    }
    whole.value(*value);
    write_by_calls(calls, *value);
    for (Writer* writer : {&whole, &calls}) {
      writer->end_object();
      writer->end_array();
    }
    EXPECT_EQ(whole.text(), calls.text());
    EXPECT_EQ(write_value(*value, layout), write_by_calls_text(*value, layout));
  }
}

// Texts of up to 15 bytes are kept inside the value and quoted from a copy with
// room to read past them: every length, with the byte that needs a second look
// at every place, must come out as the one quoting rule writes it, keys as well.
TEST(Writer, ShortTextsOfEveryLengthAreQuotedAsLongOnes) {
  // Bytes that must be escaped, characters of two, three and four bytes, and two texts that are
  // not valid UTF-8: a byte that never occurs in it and a three-byte character cut short.
  const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\xC3\xA9", "\xE6\xBC\xA2",
                                  "\xF0\x9F\x98\x80", "\xFF", "\xE4\xBD"};
  for (const std::string& special : specials) {
    // The total runs up to 17 bytes, so the special bytes fall at each place on both sides of the
    // limit. With a one-byte special, 14 before and none after gives 15 bytes, the longest inline
    // text; one more after it gives 16.
    for (std::size_t before = 0; before + special.size() <= 16; ++before) {
      for (std::size_t after = 0; before + special.size() + after <= 17; ++after) {
        const std::string text = std::string(before, 'a') + special + std::string(after, 'z');
        // The same text serves as key and value because a key is written together with its colon,
        // a separate case in the walk.
        Value object = Object::from_members({Member{text, Value(text)}});
        const std::string quoted = base::json_quoted(text);
        EXPECT_EQ(write_value(object), "{" + quoted + ":" + quoted + "}") << before << " bytes before, " << after << " after";
      }
    }
  }
  // Nothing here needs escaping, so inline texts go out as one block; length 0 must still give a
  // pair of quotes.
  for (std::size_t length = 0; length <= 17; ++length) {
    const std::string text(length, 'p');
    EXPECT_EQ(write_value(Value(text)), "\"" + text + "\"");
  }
}

TEST(Writer, WidestIntegersAndFloats) {
  Writer writer;
  writer.begin_array();
  // All bits set is 2^128 - 1, which only the 128-bit overload can take without cutting it to 64
  // bits.
  writer.integer(~static_cast<unsigned __int128>(0));
  // Its magnitude does not fit a signed 64-bit integer, so negating it first would overflow.
  writer.integer(std::numeric_limits<std::int64_t>::min());
  // Must stay a float: widened to double, its shortest form would be 0.10000000149011612.
  writer.number(0.1f);
  writer.number(1e16);
  writer.end_array();
  EXPECT_EQ(writer.text(), "[340282366920938463463374607431768211455,-9223372036854775808,0.1,1e16]");
}

}  // namespace
}  // namespace tavro::json
