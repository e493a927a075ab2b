/*
 * Checks the filter for hardware ids and the making of the device id, with the expected digests
 * computed by the openssl program instead of the code under test. The fixture points the sources
 * at paths in a temporary folder and writes none of them, so a test chooses which sources exist by
 * writing files before it calls get_device_uuid. A machine id is expected to go through the
 * application-specific form and then the MD5, a product UUID through the MD5 alone. The later
 * tests move from the first machine id file to its fallbacks, and from there to the error texts.
 */
#include "device/device_identity.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tavro::device {
namespace {

using testing_support::TempDir;
using testing_support::write_text;

// The rows fix three rules: white space around the text does not count, at least one hex digit is
// needed, and a placeholder matches only as the whole text. So "xyz" fails for want of a digit,
// "ONE" passes on its E, and a placeholder with a word in front passes too. The all-F id is
// refused in either case and inside braces.
TEST(IsValidHardwareId, RejectsWhatCannotNameAMachine) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"4C4C4544-0042-3510-8048-B4C04F564433", true},
      {"  3d1219c7c4c5404aaa1f6d2a48adfda4\n", true},
      {"", false},
      {" \t\r\n\u3000", false},
      {"00000000-0000-0000-0000-000000000000", false},
      {"{00000000-0000-0000-0000-000000000000}", false},
      {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", false},
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", false},
      {"{FfFfFfFf-ffff-FFFF-ffff-FFFFFFFFFFFF}", false},
      {"UNKNOWN", false},                      // no hex digit
      {"unknown", false},
      {"Not Specified", false},                // hex digits, but a placeholder
      {"default string", false},
      {"System Serial Number", false},
      {"  To Be Filled By O.E.M.  ", false},
      {"TO BE FILLED BY O.E.M", true},         // no placeholder without its last period
      {"SERIAL TO BE FILLED BY O.E.M.", true}, // a placeholder inside a longer text
      {"ONE", true},                           // a single E is a digit
      {"xyz", false},
  };
  // The quotes in the failure text make a row of white space visible.
  for (const auto& c : cases) EXPECT_EQ(is_valid_hardware_id(c.text), c.valid) << '"' << c.text << '"';
}

// What the openssl program prints for `args`.
std::string openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto end = testing_support::run_program(argv);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_EQ(end.exit_status, 0) << "openssl " << args.front() << ": " << end.output;
  return end.output;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char above 0x7F can be.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// GoogleTest builds this object anew for each test, so a test starts with its own TempDir and its
// own set of source paths.
class DeviceUuid : public testing::Test {
 protected:
  DeviceUuid() {
    sources_.machine_id_files = {dir_ / "etc-machine-id", dir_ / "dbus-machine-id"};
    sources_.product_uuid_file = dir_ / "product_uuid";
  }

  // "30-" and the MD5 of `hardware_id`, by the openssl program.
  std::string expected_device_id(const std::string& hardware_id) {
    // Written without a newline, since each byte of the file goes into the digest.
    write_text(dir_ / "hardware-id", hardware_id);
    // With -r the digest is printed before the file name, so the first 32 characters are the 16
    // bytes of the MD5 in hex.
    const std::string printed = openssl({"dgst", "-md5", "-r", (dir_ / "hardware-id").string()});
    return "30-" + printed.substr(0, 32);
  }

  // The application-specific form of `machine_id` (32 hex digits): its
  // HMAC-SHA256 over the application id, by the openssl program, cut to 16
  // bytes and marked as a version 4 UUID.
  std::string expected_app_specific_id(const std::string& machine_id) {
    // The size is passed along because the application id is raw bytes, and a zero byte among them
    // would otherwise end the string.
    write_text(dir_ / "app-id",
               std::string(reinterpret_cast<const char*>(device_id_application_id.data()), device_id_application_id.size()));
    // hexkey makes the 16 bytes that the digits stand for the key, not the 32 characters. The
    // result is lower-cased because it is later hashed as text, where the case of a digit changes
    // the MD5.
    const std::string mac =
        lower(openssl({"mac", "-digest", "SHA256", "-macopt", "hexkey:" + machine_id, "-in", (dir_ / "app-id").string(),
                       "HMAC"}));
    std::string id = mac.substr(0, 32);
    // Rewrites the two hex digits at `at`: the bits in `mask` are kept and `bits` are set. With
    // 0x3F and 0x80, "d7" becomes 0x17 and then 0x97, so "97" is written back.
    const auto set_nibble = [&](std::size_t at, int mask, int bits) {
      const int value = (std::stoi(id.substr(at, 2), nullptr, 16) & mask) | bits;
      static constexpr char digits[] = "0123456789abcdef";
      id[at] = digits[value >> 4];
      id[at + 1] = digits[value & 0xF];
    };
    // Two digits make a byte, so byte 6 starts at digit 12 and byte 8 at digit 16.
    set_nibble(12, 0x0F, 0x40);  // byte 6: version 4
    set_nibble(16, 0x3F, 0x80);  // byte 8: the RFC 4122 variant
    return id;
  }

  TempDir dir_;
  DeviceIdSources sources_;
};

// Bare digits without white space; the tests add what a file would have around them.
constexpr const char* machine_id = "3d1219c7c4c5404aaa1f6d2a48adfda4";

TEST_F(DeviceUuid, IsThePrefixAndTheMd5OfTheAppSpecificMachineId) {
  write_text(dir_ / "etc-machine-id", std::string(machine_id) + "\n");
  const auto device_id = get_device_uuid(sources_);
  // Ends the test on an error, since the lines below dereference the result.
  ASSERT_TRUE(device_id.has_value()) << device_id.error();
  EXPECT_EQ(*device_id, expected_device_id(expected_app_specific_id(machine_id)));
  // Fixes the shape of the id by itself: the prefix, then exactly 32 digits in lower case.
  EXPECT_TRUE(std::regex_match(*device_id, std::regex("^30-[a-f0-9]{32}$"))) << *device_id;
  // The machine id itself is not what is hashed.
  EXPECT_NE(*device_id, expected_device_id(machine_id));
}

TEST_F(DeviceUuid, ATrailingNewlineChangesNothing) {
  write_text(dir_ / "etc-machine-id", machine_id);
  const auto bare = get_device_uuid(sources_);
  write_text(dir_ / "etc-machine-id", std::string(" ") + machine_id + "\r\n");
  EXPECT_EQ(get_device_uuid(sources_), bare);

  // The machine id has to go first, because it is preferred to the product UUID and would
  // otherwise answer both calls below.
  std::filesystem::remove(dir_ / "etc-machine-id");
  write_text(dir_ / "product_uuid", "4C4C4544-0042-3510-8048-B4C04F564433");
  const auto bare_uuid = get_device_uuid(sources_);
  write_text(dir_ / "product_uuid", "4C4C4544-0042-3510-8048-B4C04F564433\n");
  EXPECT_EQ(get_device_uuid(sources_), bare_uuid);
  // Two equal errors would also pass the comparison above; this one requires a real id.
  EXPECT_EQ(bare_uuid, expected_device_id("4C4C4544-0042-3510-8048-B4C04F564433"));
}

// The first file is never written here. The expected id is the one the same text would give in
// that file, so the id does not depend on which copy was read.
TEST_F(DeviceUuid, TheDbusCopyServesWhenTheFirstMachineIdFileIsMissing) {
  write_text(dir_ / "dbus-machine-id", std::string(machine_id) + "\n");
  EXPECT_EQ(get_device_uuid(sources_), expected_device_id(expected_app_specific_id(machine_id)));
}

// The texts fail in different ways, among them a word, 12 digits where 32 are needed, and a run of
// Fs. Both files get the same text, so that neither copy can answer for the other.
TEST_F(DeviceUuid, AMachineIdThatCannotServeFallsThroughToTheProductUuid) {
  write_text(dir_ / "product_uuid", "4c4c4544-0042-3510-8048-b4c04f564433\n");
  const std::string from_product_uuid = expected_device_id("4c4c4544-0042-3510-8048-b4c04f564433");
  for (const char* unusable : {"00000000000000000000000000000000\n", "uninitialized\n", "3d1219c7c4c5\n",
                               "ffffffffffffffffffffffffffffffff"}) {
    write_text(dir_ / "etc-machine-id", unusable);
    write_text(dir_ / "dbus-machine-id", unusable);
    EXPECT_EQ(get_device_uuid(sources_), from_product_uuid) << unusable;
  }
}

// The UUID is hashed as text, so the same UUID in two cases gives two device ids. Folding the case
// would change the id of a machine whose file is in upper case.
TEST_F(DeviceUuid, TheProductUuidIsHashedInTheCaseRead) {
  write_text(dir_ / "product_uuid", "4C4C4544-0042-3510-8048-B4C04F564433\n");
  const auto upper = get_device_uuid(sources_);
  write_text(dir_ / "product_uuid", "4c4c4544-0042-3510-8048-b4c04f564433\n");
  const auto lower_case = get_device_uuid(sources_);
  ASSERT_TRUE(upper && lower_case);
  EXPECT_NE(*upper, *lower_case);
}

// Blank lines and a "UUID" header in any case are passed over, and the first line left is the only
// candidate: the all-F row fails although a good UUID follows it. In the UTF-8 rows the index
// counts the bytes before the fault, 4 for "4C4C" and 8 for "4C4C4544". A sequence cut off by the
// end of the file has a wording of its own.
TEST_F(DeviceUuid, TheProductUuidLinesGiveTheirTexts) {
  struct Case {
    const char* name;
    // One literal is split after \xFF because a hex escape takes in all the hex digits that follow
    // it.
    std::string contents;
    std::expected<std::string, std::string> hardware_id;  // or the error
  } cases[] = {
      {"header_and_blank_lines", "UUID  \r\n\r\n  4C4C4544-0042-3510-8048-B4C04F564433  \r\n\r\n",
       "4C4C4544-0042-3510-8048-B4C04F564433"},
      {"header_in_any_case", "uUiD\n\t12345678-90ab-cdef-1234-567890abcdef",
       "12345678-90ab-cdef-1234-567890abcdef"},
      {"all_f_first_candidate", "UUID\nFFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n4C4C4544-0042-3510-8048-B4C04F564433\n",
       std::unexpected("product_uuid is invalid or empty")},
      {"only_the_header", "UUID\r\n\r\n", std::unexpected("product_uuid is invalid or empty")},
      {"empty", "", std::unexpected("product_uuid is invalid or empty")},
      {"invalid_utf8", "4C4C\xFF" "4544\n", std::unexpected("product_uuid is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 4")},
      {"cut_off_utf8", "4C4C4544\xE6\x8C", std::unexpected("product_uuid is not valid UTF-8: incomplete utf-8 byte sequence from index 8")},
  };
  for (const auto& c : cases) {
    // No machine id file is written in this test, so each row gets as far as the product UUID.
    write_text(dir_ / "product_uuid", c.contents);
    const auto device_id = get_device_uuid(sources_);
    if (c.hardware_id) {
      EXPECT_EQ(device_id, expected_device_id(*c.hardware_id)) << c.name;
    } else {
      EXPECT_EQ(device_id, std::unexpected(c.hardware_id.error())) << c.name;
    }
  }
}

// Two different faults at the same path show that the message carries the system's error and is
// not a fixed text.
TEST_F(DeviceUuid, AProductUuidThatCannotBeReadNamesTheSystemError) {
  EXPECT_EQ(get_device_uuid(sources_),
            std::unexpected(std::string("failed to read product_uuid: No such file or directory (os error 2)")));
  std::filesystem::create_directory(dir_ / "product_uuid");
  EXPECT_EQ(get_device_uuid(sources_),
            std::unexpected(std::string("failed to read product_uuid: Is a directory (os error 21)")));
}

}  // namespace
}  // namespace tavro::device
