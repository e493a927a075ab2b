/*
 * Checks that JSON values stay whole and independent when they are copied, moved, swapped or
 * edited, and when they outlive the document they were parsed from. Most tests parse a text with
 * parsed(), change or destroy the document, then compare what is left with a fresh parse of the
 * expected text, so the expected side shares nothing with the value under test. One table of
 * documents drives the four DocumentChild tests; the others build their own.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/compact_string.h"
#include "json/parse.h"
#include "json/writer.h"

namespace tavro::json {
namespace {

// A text that does not parse records a non-fatal failure and yields a default Value, so the
// calling test goes on without dereferencing an empty result.
Value parsed(std::string_view text) {
  auto value = parse_value(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : Value();
}

// Texts on both sides of the inline limit, with bytes that padding could hide.
const std::vector<std::string> texts = {
    "", "a", "ab", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", std::string("a\0b", 3),
    "fifteen bytes!!", "sixteen bytes!!!", "a text well past the inline limit of fifteen bytes",
    std::string(1, '\0'), std::string(2, '\0'), "\xC3\xA9t\xC3\xA9", std::string(300, 'x')};

TEST(CompactString, HoldsEveryLengthByteForByte) {
  for (const std::string& text : texts) {
    const CompactString s(text);
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(s.size(), text.size());
    const CompactString copy = s;
    EXPECT_EQ(copy.view(), text);
    CompactString moved_from(text);
    const CompactString moved = std::move(moved_from);
    EXPECT_EQ(moved.view(), text);
    // Reading the source after the move is deliberate: it must be left empty, not holding a second
    // hold on the bytes.
    EXPECT_TRUE(moved_from.empty());
  }
}

TEST(CompactString, OrdersAndComparesAsByteTexts) {
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const CompactString x(a);
      const CompactString y(b);
      // The order of string_view is the reference: bytes compare as unsigned, so
      // "\xC3\xA9t\xC3\xA9" sorts after "abc", and a prefix comes before the longer text. The
      // empty text, one zero byte and two zero bytes differ in length alone and must still be
      // ordered and told apart.
      EXPECT_EQ(ordered_before(x, y), std::string_view(a) < std::string_view(b)) << a << " / " << b;
      EXPECT_EQ(same_text(x, y), a == b) << a << " / " << b;
    }
  }
}

// Each case: a document, and the text of its first element or member value.
struct ChildCase {
  // Becomes the last part of the generated test name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  const char* document;
  // Parsed before it is compared, so it need not repeat the document's spelling: object_in_array
  // has "b" first in the document and "a" first here.
  const char* child;
};

const ChildCase child_cases[] = {
    {"array_in_array", R"([[1,"a text longer than fifteen bytes",{"k":[2]}],3])", R"([1,"a text longer than fifteen bytes",{"k":[2]}])"},
    {"object_in_array", R"([{"b":"another text longer than fifteen","a":[true,null]}])", R"({"a":[true,null],"b":"another text longer than fifteen"})"},
    {"long_text_in_array", R"(["a text longer than fifteen bytes, escaped \u00e9"])", R"("a text longer than fifteen bytes, escaped \u00e9")"},
    {"short_text_in_array", R"(["short"])", R"("short")"},
    {"number_in_array", R"([-12.5])", R"(-12.5)"},
};

// Holds no state of its own; each TEST_P below runs once per row of child_cases, five rows by four
// tests.
class DocumentChild : public ::testing::TestWithParam<ChildCase> {};

// The document must be a non-empty array or object. The reference points into it, so it is usable
// only while the document lives and keeps that element.
Value& first_child(Value& document) {
  if (document.is_array()) return document.as_array()[0];
  return *document.as_object().find(document.as_object().begin()->key);
}

TEST_P(DocumentChild, AMovedOutChildOutlivesItsDocument) {
  Value child;
  {
    // The inner scope destroys the document before the child is read, so a child still leaning on
    // its storage would show here.
    Value document = parsed(GetParam().document);
    child = std::move(first_child(document));
  }
  EXPECT_EQ(child, parsed(GetParam().child));
  EXPECT_EQ(write_value(child), write_value(parsed(GetParam().child)));
}

TEST_P(DocumentChild, AMoveConstructedChildOutlivesItsDocument) {
  auto document = std::make_unique<Value>(parsed(GetParam().document));
  Value child(std::move(first_child(*document)));
  // The document must stay walkable with its child moved out. Only a non-empty text is asked for,
  // so the test does not fix what the emptied slot holds.
  EXPECT_FALSE(write_value(*document).empty());
  document.reset();
  EXPECT_EQ(child, parsed(GetParam().child));
}

TEST_P(DocumentChild, ACopiedChildOutlivesItsDocument) {
  auto document = std::make_unique<Value>(parsed(GetParam().document));
  // first_child() returns an lvalue reference, so this copies, and the child must not share
  // storage that goes with the reset below.
  const Value child = first_child(*document);
  document.reset();
  EXPECT_EQ(child, parsed(GetParam().child));
}

TEST_P(DocumentChild, ADocumentTakesItsOwnChildInItsPlace) {
  Value document = parsed(GetParam().document);
  // The source lies inside the target. The assignment has to take the child over before it lets go
  // of the old content, or it would read what it has just released.
  document = std::move(first_child(document));
  EXPECT_EQ(document, parsed(GetParam().child));
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentChild, ::testing::ValuesIn(child_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Document, MovedArraysAndObjectsOutliveTheirDocument) {
  Array array;
  Object object;
  {
    Value document = parsed(R"([[1,"a text longer than fifteen bytes"],{"k":"another text longer than fifteen"}])");
    // Takes the containers themselves rather than the Values around them; they are wrapped in a
    // Value again below only to be compared.
    array = std::move(document.as_array()[0].as_array());
    object = std::move(document.as_array()[1].as_object());
  }
  EXPECT_EQ(Value(std::move(array)), parsed(R"([1,"a text longer than fifteen bytes"])"));
  EXPECT_EQ(Value(std::move(object)), parsed(R"({"k":"another text longer than fifteen"})"));
}

TEST(Document, KeepsWhatIsPutIntoIt) {
  Value document = parsed(R"({"list":[1,2],"map":{"a":1},"text":"x"})");
  // `list` and `map` are used until the end of the test. That holds because no member is added to
  // or removed from the outer object; only values inside it change.
  Array& list = document.as_object().find("list")->as_array();
  for (int i = 0; i < 20; ++i) list.push_back(Value("a text longer than fifteen bytes " + std::to_string(i)));
  // Replaces an element that came from the parser with one built by hand, so the count stays at 2
  // parsed + 20 pushed = 22.
  list[0] = Value(Array{Value("yet another text longer than fifteen"), Value(Object())});
  Object& map = document.as_object().find("map")->as_object();
  map.insert_or_assign("a key longer than fifteen bytes", Value(Array{Value(1)}));
  // "0" sorts before "a", so this member goes in front of the existing ones. Its value comes from
  // a second document, a temporary that is gone after this statement.
  map.insert_or_assign("0", parsed(R"(["a parsed document inside a document"])"));
  *document.as_object().find("text") = Value("a replaced text longer than fifteen");

  const Value again = parsed(write_value(document));
  EXPECT_EQ(document, again);
  EXPECT_EQ(list.size(), 22u);
  EXPECT_EQ(map.find("0")->as_array()[0].as_string(), "a parsed document inside a document");
  EXPECT_EQ(document.find("text")->as_string(), "a replaced text longer than fifteen");
}

TEST(Document, ACopyIsIndependentOfTheOriginal) {
  Value document = parsed(R"([{"a":[1,"a text longer than fifteen bytes"]}])");
  Value copy = document;
  // Edits the copy two levels down, where a shallow copy would change the original too.
  copy.as_array()[0].as_object().insert_or_assign("b", Value(2));
  copy.as_array()[0].as_object().find("a")->as_array().clear();
  EXPECT_EQ(document, parsed(R"([{"a":[1,"a text longer than fifteen bytes"]}])"));
  EXPECT_EQ(copy, parsed(R"([{"a":[],"b":2}])"));
}

TEST(Document, AMovedDocumentKeepsItsContent) {
  Value document = parsed(R"({"k":["a text longer than fifteen bytes",{"x":null}]})");
  std::vector<Value> kept;
  kept.push_back(std::move(document));
  for (int i = 0; i < 10; ++i) kept.emplace_back(i);  // growth moves the document again
  // A moved-from Value must read as null, not merely be destructible.
  EXPECT_TRUE(document.is_null());
  EXPECT_EQ(kept[0], parsed(R"({"k":["a text longer than fifteen bytes",{"x":null}]})"));
}

TEST(Document, SortingAParsedArrayMovesEachElementSafely) {
  Value document = parsed(R"(["delta and a text past fifteen bytes","alpha and a text past fifteen bytes",[3],{"k":1}])");
  Array& items = document.as_array();
  // Each swap is one move construction and two move assignments between elements of one array, the
  // steps a sort is made of. The second pair trades an array for an object.
  std::swap(items[0], items[1]);
  std::swap(items[2], items[3]);
  EXPECT_EQ(document, parsed(R"(["alpha and a text past fifteen bytes","delta and a text past fifteen bytes",{"k":1},[3]])"));
}

TEST(Document, ALargeDocumentSpansManyChunksAndReadsBack) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i != 0) text += ',';
    // The text is spelled as the compact writer spells it, with no whitespace and "n" before
    // "name", so that the last check can compare it byte for byte.
    text += R"({"n":)" + std::to_string(i) + R"(,"name":"member number )" + std::to_string(i) + R"( with a long text"})";
  }
  text += ",\"" + std::string(200000, 'y') + "\"]";
  const Value document = parsed(text);
  // 20000 objects and the long text. An assertion, so that a short array ends the test before the
  // fixed indexes below are used.
  ASSERT_EQ(document.as_array().size(), 20001u);
  EXPECT_EQ(document.as_array()[19999].find("n")->as_number().as_unsigned(), 19999u);
  EXPECT_EQ(document.as_array()[20000].as_string().size(), 200000u);
  EXPECT_EQ(write_value(document), text);
}

TEST(Document, ATopLevelTextOwnsItsBytes) {
  // The root is itself the text, with no array or object around it to hold the bytes.
  const Value text = parsed(R"("a text longer than fifteen bytes")");
  EXPECT_EQ(text.as_string(), "a text longer than fifteen bytes");
  // `text` is const, so this is a copy, built directly in `moved`.
  Value moved = Value(text);
  EXPECT_EQ(moved, text);
}

TEST(Value, AccessorsOfAnotherTypeThrow) {
  const Value number(1);
  // A mismatch throws and never converts: the number 1 does not read as the text "1".
  EXPECT_THROW((void)number.as_string(), std::bad_variant_access);
  EXPECT_THROW((void)number.as_array(), std::bad_variant_access);
  EXPECT_THROW((void)Value("x").as_number(), std::bad_variant_access);
  EXPECT_THROW((void)Value().as_bool(), std::bad_variant_access);
}

TEST(Value, NumbersKeepTheirKind) {
  // 2^64 - 1 has to survive exactly; as a double it would round to 2^64.
  EXPECT_EQ(Value(std::uint64_t{18446744073709551615u}).as_number(), Number::from_unsigned(18446744073709551615u));
  EXPECT_EQ(Value(std::int64_t{-5}).as_number().kind(), Number::Kind::signed_integer);
  // A non-negative int gets the unsigned kind, so the kind follows the sign of the value and not
  // the C++ type it came from.
  EXPECT_EQ(Value(5).as_number().kind(), Number::Kind::unsigned_integer);
  EXPECT_EQ(Value(-0.0).as_number().kind(), Number::Kind::floating_point);
  // Equality looks at the kind as well, so an integer and a floating-point number of the same size
  // differ.
  EXPECT_NE(Value(1), Value(1.0));
}

}  // namespace
}  // namespace tavro::json
