// Signature verification over signatures that minisign makes at test time:
// two key pairs, the prehashed and the legacy algorithm, and files edited
// in the ways a broken or forged download would be.
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/base64.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::updater {
namespace {

using testing_support::read_text;
using testing_support::run_command;
using testing_support::TempDir;
using testing_support::write_text;

// Adds the outer base64 layer that verify_update_signature expects around a whole file. The key
// and signature lines inside are base64 already, so their bytes end up encoded twice.
std::string b64(std::string_view text) {
  return base::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Two key pairs and a package signed both ways with the first.
class Fixtures {
 public:
  // The order matters: sign needs the key pair and the file on disk. `package` and dir_ can be
  // used here because members are initialised before the constructor's body runs, even those
  // declared further down.
  Fixtures() {
    make_key("a");
    make_key("b");
    write_text(dir_ / "package", package);
    prehashed = sign("a", "package", {});
    legacy = sign("a", "package", {"-l"});
    other_key = sign("b", "package", {});
    write_text(dir_ / "empty", "");
    empty_package = sign("a", "empty", {});
  }
  // Gives the file as minisign wrote it; callers add the outer base64 with b64.
  std::string pubkey(const char* name) const { return read_text(dir_ / (std::string(name) + ".pub")); }

  // The explicit length keeps the string from ending at its fourth byte, which is zero. 24 counts
  // the literal's 23 bytes and its closing zero. The bytes that are not UTF-8 show that the
  // package is handled as raw data.
  const std::string package = std::string("MZ\x90\x00 installer bytes \xff\xfe", 24);
  std::string prehashed, legacy, other_key, empty_package;

 private:
  void make_key(const char* name) {
    const std::string base = (dir_ / name).string();
    // -W makes a key without a password, so the run does not stop to ask for one.
    if (run_command({"minisign", "-G", "-W", "-p", base + ".pub", "-s", base + ".key"}) != 0)
      throw std::runtime_error("minisign -G failed");
  }
  // The signature's file name holds the key and the mode, so the two signatures by key a do not
  // overwrite each other: package.a.sig and, with an extra option, package.al.sig. The fixed -t
  // text makes the trusted comment the same in every run.
  std::string sign(const char* key, const char* file, std::vector<std::string> extra) {
    const std::string sig = (dir_ / (std::string(file) + "." + key + (extra.empty() ? "" : "l") + ".sig")).string();
    std::vector<std::string> argv = {"minisign", "-S", "-s", (dir_ / (std::string(key) + ".key")).string(),
                                     "-m", (dir_ / file).string(), "-x", sig, "-t", "tavro 9.1.0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (run_command(argv) != 0) throw std::runtime_error("minisign -S failed");
    return read_text(sig);
  }
  TempDir dir_;
};

// Made on first use and then shared, const, by the tests. The row with a trailing newline already
// needs a signature's length while the table is being built, so minisign runs at that point and a
// failure throws there, not inside a test.
const Fixtures& fixtures() {
  static const Fixtures made;
  return made;
}

// Lines count from 0, so in a signature file 1 is the signature, 2 the trusted comment and 3 the
// global signature. The line must exist: a failed find gives npos, and npos + 1 is 0, which would
// put the search back at the start of the file.
std::string replace_line(std::string file, std::size_t index, const std::string& line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  const std::size_t end = file.find('\n', start);
  // The line feed stays, since `end` points at it. On a last line without one, the count runs past
  // the end and replace stops there.
  return file.replace(start, end - start, line);
}

// Counts lines as replace_line does and has the same need for the line to exist; the result leaves
// out the line feed.
std::string line_of(const std::string& file, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

// Expects bare line feeds; a file that already had carriage returns would get a second one, and
// lines_of drops only one.
std::string crlf(std::string file) {
  std::string out;
  for (char c : file) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A signature line with its algorithm bytes replaced.
std::string with_algorithm(const std::string& file, std::size_t line, const char* algorithm) {
  // Only the first two decoded bytes change. The length stays at 74 bytes for a signature or 42
  // for a public key, so the size test still passes and the algorithm rule is the one that
  // refuses.
  auto raw = base::base64_decode(line_of(file, line)).value();
  raw[0] = static_cast<std::uint8_t>(algorithm[0]);
  raw[1] = static_cast<std::uint8_t>(algorithm[1]);
  return replace_line(file, line, base::base64_encode(raw));
}

struct VerifyCase {
  const char* name;
  // The package, the signature text and the public key text (base64).
  std::function<std::string()> package;
  // A function, called in the test's body, so that a row can edit its own copy of a fixture there.
  std::function<std::string()> signature;
  std::function<std::string()> pubkey;
  // An owned string because some rows put their message together from computed parts.
  std::string error;  // empty: verifies
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the struct
// as raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

// Returns a copy, which the rows with a flipped byte change without touching the shared fixture.
std::string package() { return fixtures().package; }
std::string key_a() { return b64(fixtures().pubkey("a")); }

class VerifySignature : public testing::TestWithParam<VerifyCase> {};

TEST_P(VerifySignature, AcceptsOnlyAMatchingSignature) {
  const VerifyCase& c = GetParam();
  // The function takes views, and the three temporary strings live until this full expression
  // ends, which is long enough for the call.
  auto result = verify_update_signature(c.package(), c.signature(), c.pubkey());
  if (c.error.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().text();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), c.error);
  }
}

// 0xff cannot occur in UTF-8, so these bytes decode from base64 (//4KQQ==) but fail as text before
// any line is read. The row uses the constant twice, as the key and inside the message that quotes
// it.
const std::string kNotUtf8Key = base::base64_encode(std::vector<std::uint8_t>{0xff, 0xfe, 0x0a, 0x41});

// Each failing row breaks one rule and leaves the earlier ones intact. "RWQ=" decodes to 2 bytes,
// not 74, so the size refuses it. "gA==" is the single byte 0x80, which is not UTF-8. In "RW Q"
// the space is symbol 32 at offset 2. For three_lines, rfind starts before the final line feed and
// finds the one ahead of the global signature, so that line is cut off. The edited comment passes
// the package check and fails only the second one, while other_key_pair stops at the key ids.
INSTANTIATE_TEST_SUITE_P(
    Minisign, VerifySignature,
    testing::Values(
        VerifyCase{"prehashed_verifies", package, [] { return b64(fixtures().prehashed); }, key_a, ""},
        VerifyCase{"legacy_verifies", package, [] { return b64(fixtures().legacy); }, key_a, ""},
        VerifyCase{"second_key_pair_verifies_its_own", package, [] { return b64(fixtures().other_key); },
                   [] { return b64(fixtures().pubkey("b")); }, ""},
        VerifyCase{"empty_package_signed_empty_verifies", [] { return std::string(); },
                   [] { return b64(fixtures().empty_package); }, key_a, ""},
        VerifyCase{"crlf_signature_verifies", package, [] { return b64(crlf(fixtures().prehashed)); }, key_a, ""},
        VerifyCase{"crlf_public_key_verifies", package, [] { return b64(fixtures().prehashed); },
                   [] { return b64(crlf(fixtures().pubkey("a"))); }, ""},
        VerifyCase{"flipped_package_byte_prehashed",
                   [] { auto p = package(); p[5] ^= 0x01; return p; },
                   [] { return b64(fixtures().prehashed); }, key_a, std::string(kVerificationFailed)},
        VerifyCase{"flipped_package_byte_legacy",
                   [] { auto p = package(); p[0] ^= 0x80; return p; },
                   [] { return b64(fixtures().legacy); }, key_a, std::string(kVerificationFailed)},
        VerifyCase{"empty_package_against_a_real_signature", [] { return std::string(); },
                   [] { return b64(fixtures().prehashed); }, key_a, std::string(kVerificationFailed)},
        VerifyCase{"edited_trusted_comment", package,
                   [] { return b64(replace_line(fixtures().prehashed, 2, "trusted comment: tavro 9.9.9")); }, key_a,
                   std::string(kVerificationFailed)},
        VerifyCase{"other_key_pair", package, [] { return b64(fixtures().other_key); }, key_a,
                   std::string(kDifferentKey)},
        VerifyCase{"three_lines", package,
                   [] { auto s = fixtures().prehashed; return b64(s.substr(0, s.rfind('\n', s.size() - 2))); },
                   key_a, std::string(kInvalidMinisignEncoding)},
        VerifyCase{"missing_trusted_comment_prefix", package,
                   [] { return b64(replace_line(fixtures().prehashed, 2, "trusted: tavro 9.1.0")); }, key_a,
                   std::string(kInvalidMinisignEncoding)},
        VerifyCase{"short_signature_line", package,
                   [] { return b64(replace_line(fixtures().prehashed, 1, "RWQ=")); }, key_a,
                   std::string(kInvalidMinisignEncoding)},
        VerifyCase{"global_signature_not_base64", package,
                   [] { return b64(replace_line(fixtures().prehashed, 3, "not base64!")); }, key_a,
                   std::string(kInvalidMinisignEncoding)},
        VerifyCase{"empty_signature_text", package, [] { return std::string(); }, key_a,
                   std::string(kInvalidMinisignEncoding)},
        VerifyCase{"public_key_without_key_line", package, [] { return b64(fixtures().prehashed); },
                   [] { return b64("untrusted comment: minisign public key"); }, std::string(kInvalidMinisignEncoding)},
        VerifyCase{"signature_algorithm_Xx", package, [] { return b64(with_algorithm(fixtures().prehashed, 1, "Xx")); },
                   key_a, std::string(kUnsupportedAlgorithm)},
        VerifyCase{"public_key_algorithm_Xx", package, [] { return b64(fixtures().prehashed); },
                   [] { return b64(with_algorithm(fixtures().pubkey("a"), 1, "Xx")); },
                   std::string(kUnsupportedAlgorithm)},
        VerifyCase{"signature_with_trailing_newline_on_the_base64", package,
                   [] { return b64(fixtures().prehashed) + "\n"; }, key_a,
                   "Invalid symbol 10, offset " + std::to_string(b64(fixtures().prehashed).size()) + "."},
        VerifyCase{"public_key_decoding_to_non_utf8", package, [] { return b64(fixtures().prehashed); },
                   [] { return kNotUtf8Key; },
                   "The signature " + kNotUtf8Key +
                       " could not be decoded, please check if it is a valid base64 string. The signature must be "
                       "the contents of the `.sig` file generated by the Karvo bundler, as a string."},
        VerifyCase{"signature_decoding_to_non_utf8", package, [] { return std::string("gA=="); }, key_a,
                   "The signature gA== could not be decoded, please check if it is a valid base64 string. The "
                   "signature must be the contents of the `.sig` file generated by the Karvo bundler, as a string."},
        VerifyCase{"public_key_not_base64", package, [] { return b64(fixtures().prehashed); },
                   [] { return std::string("RW Q"); }, "Invalid symbol 32, offset 2."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignatureAlgorithms, MinisignWritesThePrehashedFormByDefaultAndTheLegacyOneWithL) {
  auto algorithm = [](const std::string& file) { return base::base64_decode(line_of(file, 1)).value(); };
  EXPECT_EQ(algorithm(fixtures().prehashed)[1], 'D');
  EXPECT_EQ(algorithm(fixtures().legacy)[1], 'd');
}

}  // namespace
}  // namespace tavro::updater
