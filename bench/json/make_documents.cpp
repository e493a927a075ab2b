// Writes the benchmark's JSON documents into the folder given as the only argument,
// each about 1 MiB and always the same bytes (fixed seeds):
//   mixed.json          transcript-like records: texts with escapes and non-ASCII
//                       letters, integers, fractions, flags, nulls, nested values;
//   small_objects.json  many small objects whose members are mostly short texts;
//   float_arrays.json   arrays of doubles in their shortest round-trip form;
//   depth_100.json      values nested 100 arrays and objects deep.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

// The generators compare the size before adding an element, so a document passes this mark by at
// most its last element and the closing brackets.
constexpr std::size_t target_size = std::size_t{1} << 20;

std::string mixed() {
  // The standard fixes the sequence of mt19937 for a given seed. Adding, removing or moving an
  // rng() call changes the draws after it, and so the document that figures are compared on.
  std::mt19937 rng(7);
  // The entries are pasted between quotes unchanged, so each must already be valid inside a JSON
  // string. Doubled backslashes leave a JSON escape in the file for the reader to decode, while
  // the \x bytes go in as raw UTF-8. The rng() % 10 below must follow the number of entries.
  static const char* words[] = {"meeting", "r\xC3\xA9sum\xC3\xA9", "\\\"quoted\\\"", "line\\nbreak", "tab\\t",
                                "\xE6\xBC\xA2\xE5\xAD\x97", "budget", "\\u00e9t\\u00e9", "plan", "\xF0\x9F\x98\x80"};
  std::string out = "[";
  std::uint64_t id = 0;
  while (out.size() < target_size) {
    if (id != 0) out += ',';
    out += "{\"id\":" + std::to_string(id++) + ",\"text\":\"";
    for (int i = 0; i < 8; ++i) {
      if (i != 0) out += ' ';
      out += words[rng() % 10];
    }
    out += "\",\"start\":" + std::to_string(rng() % 100000) + "." + std::to_string(rng() % 1000);
    // Gives the reader an exponent to handle: a draw of 1234 becomes 1234.5e-1, which is 123.45.
    out += ",\"end\":" + std::to_string(rng() % 100000) + ".5e-1";
    out += ",\"speaker\":\"S" + std::to_string(rng() % 4) + "\",\"final\":" + (rng() % 2 ? "true" : "false");
    out += ",\"words\":[";
    for (int i = 0; i < 4; ++i) {
      if (i != 0) out += ',';
      out += "{\"w\":\"" + std::string(words[rng() % 10]) + "\",\"p\":0." + std::to_string(rng() % 1000) +
             ",\"t\":" + std::to_string(rng() % 1000000) + "}";
    }
    // A draw of 0 writes -0, which is still a valid JSON number.
    out += "],\"meta\":{\"lang\":\"en\",\"offset\":-" + std::to_string(rng() % 5000) + ",\"extra\":null}}";
  }
  out += ']';
  return out;
}

std::string small_objects() {
  std::mt19937 rng(11);
  static const char* names[] = {"Ana Lima", "Bo Chen", "Carla Mendes", "Dmitri Volkov", "Eun-ji Park",
                                "Farid Haddad", "Greta Nilsson", "Hiro Tanaka"};
  static const char* roles[] = {"owner", "editor", "viewer", "guest"};
  static const char* teams[] = {"north", "south", "platform", "research and development"};
  std::string out = "[";
  std::uint64_t id = 0;
  while (out.size() < target_size) {
    if (id != 0) out += ',';
    // The remainders here and below must equal the lengths of their tables. These texts need no
    // escaping, so they can be joined as they stand.
    const char* name = names[rng() % 8];
    // Counting from 100000 keeps the ids six digits long, so this member has the same length in
    // each object.
    out += "{\"id\":\"u-" + std::to_string(100000 + id++) + "\",\"name\":\"" + name + "\",\"email\":\"user" +
           std::to_string(rng() % 100000) + "@example.org\",\"role\":\"" + roles[rng() % 4] + "\",\"team\":\"" +
           teams[rng() % 4] + "\",\"active\":" + (rng() % 3 ? "true" : "false") + "}";
  }
  out += ']';
  return out;
}

std::string float_arrays() {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> sample(-1000.0, 1000.0);
  std::string out = "{\"rate\":16000,\"channels\":[";
  bool first_row = true;
  while (out.size() < target_size) {
    if (!first_row) out += ',';
    first_row = false;
    out += '[';
    for (int i = 0; i < 256; ++i) {
      if (i != 0) out += ',';
      // The shortest form of a double takes at most 24 characters, so the conversion cannot run
      // out of room and ec needs no check. to_chars writes no terminating zero, which is why the
      // text is appended up to end.
      char buf[32];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, sample(rng));
      (void)ec;
      out.append(buf, end);
    }
    out += ']';
  }
  out += "]}";
  return out;
}

// The outer array is the first level; each element adds 99 more, alternating
// objects and arrays, around a small leaf.
std::string depth_100() {
  std::string out = "[";
  std::uint64_t n = 0;
  while (out.size() < target_size) {
    if (n != 0) out += ',';
    // Collects the closing brackets in the order the levels open; they are appended in reverse, so
    // the innermost level closes first. From 2 to 100 the string reads the same both ways, but
    // ending on an odd level would make the reversal matter.
    std::string close;
    for (int level = 2; level <= 100; ++level) {
      if (level % 2 == 0) {
        // Leaves the object open after its key; the next level, or the number after the loop,
        // becomes the value.
        out += "{\"level\":" + std::to_string(level) + ",\"child\":";
        close += '}';
      } else {
        out += '[';
        close += ']';
      }
    }
    out += std::to_string(n++);
    out.append(close.rbegin(), close.rend());
  }
  out += ']';
  return out;
}

// A failed open leaves the stream in a failed state, the insertion then does nothing, and the
// result is false, so the open needs no check of its own. The folder must exist already, as
// ofstream does not create it.
bool write(const std::string& folder, const char* name, const std::string& text) {
  std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: json_bench_documents <folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  // The && chain stops at the first failure: later documents are not even generated, and files
  // already written stay in place. The exit status is then 1, against 2 for wrong usage.
  const bool ok = write(folder, "mixed.json", mixed()) && write(folder, "small_objects.json", small_objects()) &&
                  write(folder, "float_arrays.json", float_arrays()) && write(folder, "depth_100.json", depth_100());
  if (!ok) std::cerr << "json_bench_documents: cannot write into " << folder << "\n";
  return ok ? 0 : 1;
}
