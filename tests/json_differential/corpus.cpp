/*
 * Builds texts for testing JSON readers: a fixed list with nested texts added by loops, and a
 * stream of random ones. For a random text the Generator lets value() call itself and the number
 * and string writers, all appending to one string, and then may damage the result. Every choice
 * draws from one random engine, so a draw added, removed or moved changes the texts that follow
 * for a given seed.
 */
#include "corpus.h"

#include <random>
#include <string_view>

namespace tavro::json::differential {
namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string text() {
    std::string out;
    space(out);
    value(out, 0);
    space(out);
    if (chance(50)) damage(out);
    return out;
  }

 private:
  // Draws 0 to 99, so chance(3) holds for 0, 1 and 2.
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  // An index from 0 to n - 1. `n` must not be 0, or n - 1 wraps round to the largest value.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  template <std::size_t N>
  std::string_view pick_of(const std::string_view (&items)[N]) {
    return items[pick(N)];
  }

  void space(std::string& out) {
    static constexpr std::string_view blanks[] = {"", "", "", " ", "\n", "\t", "\r\n", "  "};
    // None of these is whitespace in JSON, though some readers skip them. The NUL needs its length
    // given, as a view made from the bare literal would end before it.
    static constexpr std::string_view strange[] = {"\f", "\v", "\xC2\xA0", "\xEF\xBB\xBF", std::string_view("\0", 1)};
    out += pick_of(blanks);
    if (chance(2)) out += std::string(pick_of(strange));
  }

  // Either an entry of the list, which mixes valid numbers, the borders of 64-bit integers and
  // broken forms, or a number put together from parts. The latter always follows the grammar, as
  // in "-12.5e-30", so only its size can trouble a reader.
  void number(std::string& out) {
    static constexpr std::string_view fixed[] = {
        "0", "-0", "1", "-1", "0.5", "-0.0", "1e5", "1E-5", "2.5e+10", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1e400", "-1e400", "1e-400",
        "123456789012345678901234567890", "0.1e1", "01", "1.", ".5", "+1", "1e", "-", "0x10", "1_000", "Infinity",
        "NaN", "-.5", "1.5e", "00", "-01"};
    if (chance(40)) {
      out += pick_of(fixed);
      return;
    }
    if (chance(30)) out += '-';
    out += std::to_string(std::uniform_int_distribution<std::uint64_t>(0, 1'000'000'000'000)(rng_));
    if (chance(40)) out += "." + std::to_string(pick(100000));
    // Exponents run up to 399, past the range of a double, which ends near 308.
    if (chance(20)) out += std::string(chance(50) ? "e" : "E") + (chance(50) ? "-" : "") + std::to_string(pick(400));
  }

  void string(std::string& out) {
    // A doubled backslash puts the escape itself into the text, to be decoded by the reader; a
    // single one puts in the raw byte. Lone surrogates, unknown or short escapes and bare control
    // characters stand among the good pieces.
    static constexpr std::string_view pieces[] = {
        "a", "Z", " ", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80", "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\b",
        "\\f", "\\r", "\\u00e9", "\\u0000", "\\uD83D\\uDE00", "\\ud800", "\\udc00", "\\ud800\\u0041", "\\x", "\\u12",
        "\\U0041", "\x01", "\x1f", "\x7f", "'", "\\'", "\t"};
    out += '"';
    const std::size_t length = pick(8);
    // Plain letters win most draws; otherwise nearly every longer string would hold a faulty
    // piece.
    for (std::size_t i = 0; i < length; ++i) out += chance(70) ? std::string_view("ab") : pick_of(pieces);
    // A few strings stay open and swallow the text that follows.
    if (!chance(3)) out += '"';
  }

  void value(std::string& out, int depth) {
    // Kinds 0 to 3 are the scalars. A value at depth 6 may still open an array, but its members,
    // at depth 7, draw from the scalars alone, which ends the recursion.
    const std::size_t kind = depth > 6 ? pick(4) : pick(7);
    switch (kind) {
      case 0: out += chance(95) ? "null" : (chance(50) ? "nul" : "Null"); break;
      case 1: out += chance(95) ? (chance(50) ? "true" : "false") : (chance(50) ? "tru" : "True"); break;
      case 2: number(out); break;
      case 3: string(out); break;
      case 4:
      case 5: {
        const bool is_array = kind == 4;
        out += is_array ? '[' : '{';
        const std::size_t count = pick(5);
        for (std::size_t i = 0; i < count; ++i) {
          if (i != 0) out += ',';
          space(out);
          if (!is_array) {
            // A few keys are numbers, which JSON forbids. The missing colon, the trailing comma
            // and the missing bracket below are rare in the same way, so that many texts stay
            // valid.
            if (chance(97)) {
              string(out);
            } else {
              number(out);
            }
            space(out);
            if (chance(98)) out += ':';
            space(out);
          }
          value(out, depth + 1);
          space(out);
        }
        if (count > 0 && chance(3)) out += ',';
        if (!chance(3)) out += is_array ? ']' : '}';
        break;
      }
      default: {
        // A tower of arrays, mostly 1 to 20 high and now and then up to 300. It counts as one step
        // of depth, so the nesting can go far beyond what the depth check alone would give.
        const std::size_t levels = 1 + pick(chance(10) ? 300 : 20);
        out += std::string(levels, '[');
        if (chance(50)) value(out, depth + 1);
        out += std::string(levels, ']');
      }
    }
  }

  // Works on bytes, not characters, so an edit can split a multi-byte character. Stops once the
  // text is empty, because pick() needs at least one position.
  void damage(std::string& out) {
    static constexpr char alphabet[] = "{}[],:\"\\/0123456789-+.eEtrufalsn \t\n\r\x01\x7f";
    const std::size_t edits = 1 + pick(3);
    for (std::size_t e = 0; e < edits && !out.empty(); ++e) {
      const std::size_t at = pick(out.size());
      switch (pick(5)) {
        case 0: out.erase(at, 1); break;
        // The -1 leaves out the literal's closing NUL.
        case 1: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), alphabet[pick(sizeof alphabet - 1)]); break;
        case 2: out[at] = alphabet[pick(sizeof alphabet - 1)]; break;
        // Repeats up to 7 bytes in place: two bytes from position 1 turn [1,2] into [1,1,2]. A
        // draw of 0 changes nothing.
        case 3: out.insert(at, out.substr(at, pick(8))); break;
        // Cuts off everything from this position on; position 0 leaves an empty text.
        default: out.resize(at); break;
      }
    }
  }

  std::mt19937 rng_;
};

}  // namespace

std::vector<std::string> edge_texts() {
  // The literal with the no-break space is split before its 1, because a hex escape would take
  // that digit as its own.
  std::vector<std::string> texts = {
      "", " ", "null", "true", "false", "nul", "nulll", "True", "NULL", "0", "-0", "-", "+0", "01", "00", "0.",
      "0.0", ".0", "1e1", "1e+1", "1e-1", "1E1", "1e", "1e+", "1.5e3", "-1.5E-3", "1.e3", "0e0", "-0e-0",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1e308",
      "1e309", "-1e400", "1e-400", "Infinity", "NaN", "-Infinity", "0x1", "1 2", "1,2", "\"\"", "\"a\"", "'a'",
      "\"\\u0000\"", "\"\\u00e9\"", "\"\\uD83D\\uDE00\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\ud800\"",
      "\"\\ud800\\u0041\"", "\"\\u12\"", "\"\\u12g4\"", "\"\\x41\"", "\"\\a\"", "\"\\/\"", "\"\\'\"", "\"a",
      "\"\t\"", "\"\n\"", "\"\x01\"", "\"\x1f\"", "\"\x7f\"", "\"\xC3\xA9\"", "\"\xF0\x9F\x98\x80\"", "[]", "[",
      "]", "[1", "[1,", "[1,]", "[,1]", "[1,,2]", "[1 2]", "[[]]", "[[]", "{}", "{", "}", "{\"a\"", "{\"a\":",
      "{\"a\":1", "{\"a\":1,", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{1:1}", "{\"a\":1 \"b\":2}", "{\"a\":1,\"a\":2}",
      "{\"\":null}", "{\"a\":}", "{,}", "[null,]", " \t\n\r1\r\n\t ", "\f1", "\v1", "1\f", "\xC2\xA0" "1",
      "\xEF\xBB\xBF{}", "[\"\\u0000\"]", "{\"a\":[{\"b\":[{}]}]}", "/* c */1", "1 // c", "[1]x", "{}{}", std::string(1, '\0'), std::string("[\"a\0\"]", 5),
      "[1e1000]", "[-0.0]", "[0.000000000000000000000000001]",
  };
  // Each depth gives an array text and an object text, for 2 levels [[]] and {"a":{"a":1}}. All
  // are well formed, so a reader that refuses one does so for its depth.
  for (int levels : {1, 2, 127, 128, 129, 1000}) {
    texts.push_back(std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']'));
    std::string objects;
    for (int i = 0; i < levels; ++i) objects += "{\"a\":";
    objects += "1";
    objects += std::string(static_cast<std::size_t>(levels), '}');
    texts.push_back(objects);
  }
  // Deep and never closed, so a reader meets the end of the text with 500 arrays open.
  texts.push_back(std::string(500, '['));
  return texts;
}

// One generator makes all the texts in turn, so with the same seed a larger `count` keeps the
// earlier texts and adds new ones after them.
std::vector<std::string> random_texts(std::uint32_t seed, std::size_t count) {
  Generator generator(seed);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) texts.push_back(generator.text());
  return texts;
}

}  // namespace tavro::json::differential
