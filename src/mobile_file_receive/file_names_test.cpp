/*
 * Checks the naming functions with tables of inputs and expected texts, one loop per table,
 * printing the input when a row fails. The rows pin the edge cases: blank text, leading and
 * trailing dots, embedded NUL and bytes that are not UTF-8.
 */
#include "mobile_file_receive/file_names.h"

#include <gtest/gtest.h>

#include "shell/asset_protocol.h"

namespace tavro::mobile_file_receive {
namespace {

TEST(FileNames, SanitisedNamesAreOneSafeComponent) {
  // The NUL row passes its length, 5, because a plain literal would end at the NUL. The last row
  // puts spaces around a multi-byte character and expects the fallback name, so trimming must go
  // beyond ASCII. ".." stays as it is, since dots are not replaced.
  struct Case {
    std::string text, name;
  } cases[] = {
      {"voice.m4a", "voice.m4a"},
      {" voice.m4a ", "voice.m4a"},
      {"a/b:c?.m4a", "a_b_c_.m4a"},
      {"\"*<>|\\", "______"},
      {std::string("nul\0x", 5), "nul_x"},
      {"tab\tinside", "tab\tinside"},
      {"\xE5\xBD\x95\xE9\x9F\xB3 .m4a", "\xE5\xBD\x95\xE9\x9F\xB3 .m4a"},
      {"..", ".."},
      {"", "mobile-transfer-file"},
      {" \xE3\x80\x80 ", "mobile-transfer-file"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_transfer_name(c.text), c.name) << c.text;
}

TEST(FileNames, PrefixIsTheSanitisedTransferIdOrTheTime) {
  // An id of two spaces counts as missing and gives the time, while " t42 " is only trimmed.
  struct Case {
    std::optional<std::string> id;
    std::string prefix;
  } cases[] = {{"t42", "t42"}, {"abc/1", "abc_1"}, {" t42 ", "t42"}, {"  ", "1700000000123"}, {std::nullopt, "1700000000123"}};
  for (const auto& c : cases) EXPECT_EQ(transfer_file_prefix(c.id, 1'700'000'000'123), c.prefix) << c.id.value_or("none");
}

TEST(FileNames, TemporaryAndNumberedNamesKeepTheExtension) {
  // Only the last dot splits a name, and a leading one does not. "t42-end." has an empty
  // extension, hence the two dots in its temporary name.
  struct Case {
    const char* final_name;
    const char* temporary;
    const char* second;
  } cases[] = {
      {"t42-voice.m4a", "t42-voice.m4a.part", "t42-voice-2.m4a"},
      {"t42-memo", "t42-memo.tmp.part", "t42-memo-2"},
      {".x-memo", ".x-memo.tmp.part", ".x-memo-2"},
      {"t42-a.b.wav", "t42-a.b.wav.part", "t42-a.b-2.wav"},
      {"t42-end.", "t42-end..part", "t42-end-2."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temporary_file_name(c.final_name), c.temporary) << c.final_name;
    EXPECT_EQ(numbered_file_name(c.final_name, 2), c.second) << c.final_name;
  }
  EXPECT_EQ(received_file_name("t42", " a/b:c?.m4a "), "t42-a_b_c_.m4a");
}

TEST(FileNames, AssetUrlsEncodeThePathLikeEncodeUriComponent) {
  const std::string prefix(shell::kAssetUrlPrefix);
  // The backslash row expects %2F, so the slashes are turned before the encoding. The byte FF
  // becomes U+FFFD, whose three UTF-8 bytes are then encoded.
  struct Case {
    std::string path, encoded;
  } cases[] = {
      {"C:\\Data\\audio\\17-a b.m4a", "C%3A%2FData%2Faudio%2F17-a%20b.m4a"},
      {"/home/u/.local/share/com.brantoric.tavrodesktop/audio/t1-\xE5\xBD\x95\xE9\x9F\xB3.m4a",
       "%2Fhome%2Fu%2F.local%2Fshare%2Fcom.brantoric.tavrodesktop%2Faudio%2Ft1-%E5%BD%95%E9%9F%B3.m4a"},
      {"/a/-_.!~*'()#?&%+", "%2Fa%2F-_.!~*'()%23%3F%26%25%2B"},
      {"/a/\xFF.m4a", "%2Fa%2F%EF%BF%BD.m4a"},
  };
  for (const auto& c : cases) EXPECT_EQ(received_file_asset_url(c.path), prefix + c.encoded) << c.path;
  // Spelled out here because the rows above build on the constant and would follow a change to it
  // unnoticed.
  EXPECT_EQ(prefix, "asset://localhost/");
}

}  // namespace
}  // namespace tavro::mobile_file_receive
