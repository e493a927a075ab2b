/*
 * Feeds read_page_message two tables of literal message texts: one whose parts must come out
 * exactly, one that must give nothing. An accepted row fixes all five members of the result, so a
 * view shifted by a byte, or a mix-up of `name` and `shown`, fails on the row that exercises it.
 * The row's description is put in the trace, which tells the rows of a loop apart.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace shell {
namespace {

struct Case {
  const char* what;
  std::string text;
  std::string key;
  std::optional<std::string> name;
  // Differs from `name` only where that is empty. A lone surrogate under "c" keeps its quotes and
  // escape here, while "x":"5" is decoded and gives 5 without quotes.
  std::string shown;
  bool bytes;
  std::string body;
};

TEST(PageMessage, ReadsEveryPartOfTheBridgeLayout) {
  const Case cases[] = {
      {"plain call", R"({"k":"ab12","c":"ping","a":{"x":1}})", "ab12", "ping", "ping", false, R"({"x":1})"},
      {"arguments byte for byte", "{\"k\":\"k\",\"c\":\"n\",\"a\":{ \"x\" :\n[1, 2.50]}}", "k", "n", "n", false,
       "{ \"x\" :\n[1, 2.50]}"},
      {"arguments that are no JSON pass on", R"({"k":"k","c":"n","a":undefined})", "k", "n", "n", false, "undefined"},
      {"escaped quote in the name", R"({"k":"k","c":"a\"b","a":{}})", "k", "a\"b", "a\"b", false, "{}"},
      {"escaped control character", R"({"k":"k","c":"a\u0001\n","a":{}})", "k", "a\x01\n", "a\x01\n", false, "{}"},
      {"escaped surrogate pair", R"({"k":"k","c":"\ud83d\ude00","a":{}})", "k", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80",
       false, "{}"},
      {"UTF-8 name as sent", "{\"k\":\"k\",\"c\":\"caf\xC3\xA9\",\"a\":{}}", "k", "caf\xC3\xA9", "caf\xC3\xA9", false,
       "{}"},
      {"lone surrogate: no name, shown as sent", R"({"k":"k","c":"ping\ud800","a":{}})", "k", std::nullopt,
       R"("ping\ud800")", false, "{}"},
      {"a number as the name", R"({"k":"k","x":"5","a":{}})", "k", std::nullopt, "5", false, "{}"},
      {"an object as the name", R"({"k":"k","x":"{\"c\":\"ping\"}","a":{}})", "k", std::nullopt, R"({"c":"ping"})",
       false, "{}"},
      {"bytes", R"({"k":"k","c":"n","b":"AQID"})", "k", "n", "n", true, "AQID"},
      {"no bytes", R"({"k":"k","c":"n","b":""})", "k", "n", "n", true, ""},
      {"empty key", R"({"k":"","c":"n","a":{}})", "", "n", "n", false, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `key` and `body` of the result are views into c.text, which the table keeps alive through
    // the comparisons. A temporary string as the argument would leave them dangling.
    const auto message = read_page_message(c.text);
    // Ends the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->key, c.key);
    EXPECT_EQ(message->name, c.name);
    EXPECT_EQ(message->shown, c.shown);
    EXPECT_EQ(message->bytes, c.bytes);
    EXPECT_EQ(message->body, c.body);
  }
}

// Each row fails at one point of the layout. An undecodable string is refused under "x", though
// under "c" it is accepted without a name. In the row with the unclosed name, the backslash makes
// the last quote part of the name, so the string never ends.
TEST(PageMessage, RefusesEveryOtherLayout) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"a plain text", "ping"},
      {"white space between members", R"({ "k":"k","c":"n","a":{}})"},
      {"members in another order", R"({"c":"n","k":"k","a":{}})"},
      {"no closing brace", R"({"k":"k","c":"n","a":1)"},
      {"key never closed", R"({"k":"k)"},
      {"no name", R"({"k":"k","a":{}})"},
      {"a name that is no string", R"({"k":"k","c":5,"a":{}})"},
      {"a name never closed", R"({"k":"k","c":"n\"})"},
      {"a shown form that is no string", R"({"k":"k","x":5,"a":{}})"},
      {"a shown form that does not decode", R"({"k":"k","x":"\ud800","a":{}})"},
      {"no body", R"({"k":"k","c":"n"})"},
      {"another body member", R"({"k":"k","c":"n","z":{}})"},
      {"bytes never closed", R"({"k":"k","c":"n","b":"AQID})"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(read_page_message(text).has_value());
  }
}

}  // namespace
}  // namespace shell
