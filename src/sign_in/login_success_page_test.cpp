/*
 * Checks the finished page and the files built into it. Small helpers cut the data URIs out of the
 * HTML and decode them with OpenSSL, independently of the encoder the page uses, and the result is
 * compared with the built-in bytes. Those bytes are in turn compared with the source tree and
 * checked for their image headers, sizes and dimensions. The last tests look for exact texts and
 * links.
 */
#include "sign_in/login_success_page.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app-config/links.h"
#include "tests/support/temp_dir.h"

namespace tavro::sign_in {
namespace {

// The length is passed along, so zero bytes inside an image do not cut the text short.
std::string as_text(std::span<const unsigned char> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Reads below TAVRO_SOURCE_DIR, so the source tree must be present when the tests run.
std::string source_file(const std::string& relative) {
  return testing_support::read_text(std::filesystem::path(TAVRO_SOURCE_DIR) / relative);
}

struct DataUri {
  std::string prefix;
  std::string base64;
};

// Every data URI of the page, in order: the text from "data:" up to the
// closing quote of its attribute.
std::vector<DataUri> data_uris(const std::string& page) {
  std::vector<DataUri> found;
  for (std::size_t at = page.find("\"data:"); at != std::string::npos; at = page.find("\"data:", at + 1)) {
    const std::size_t comma = page.find(',', at);
    // Starts one past the opening quote, which would otherwise be found again as the closing one.
    const std::size_t quote = page.find('"', at + 1);
    // For "data:image/png;base64,QUJD" with its opening quote at 0, the comma is at 22 and the
    // closing quote at 27. The prefix is then 22 characters, comma included, and the base64 the 4
    // characters from 23 on.
    found.push_back({page.substr(at + 1, comma + 1 - (at + 1)), page.substr(comma + 1, quote - comma - 1)});
  }
  return found;
}

std::string base64_decode(const std::string& text) {
  // Four characters give three bytes, so 8 characters need 6. The buffer has room for the padding
  // positions too, which are cut off at the end.
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return "<not base64>";
  // EVP_DecodeBlock counts the padding as bytes.
  std::size_t padding = 0;
  while (padding < 2 && text.size() > padding && text[text.size() - 1 - padding] == '=') ++padding;
  // For "QQ==" the decoder reports 3 bytes; less 2 for the padding, the single byte "A" remains.
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

// Each byte passes through unsigned char first, because a negative char would be sign-extended and
// spoil the higher bits. The bytes 00 00 01 D2 give 466. Four bytes must exist from `at` on.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

TEST(LoginSuccessPage, LeavesNoPlaceholder) {
  const std::string page = login_success_page();
  for (const char* placeholder : {"__FAVICON_SRC__", "__TAVRO_LOGO_SRC__", "__LOGIN_SUCCESS_SRC__", "__DISCORD_LOGO_SRC__",
                                  "__TAVRO_APP_OPEN_URL__", "__DISCORD_COMMUNITY_URL__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    // The template holds each exactly once.
    const std::string_view html = login_success_files().template_html;
    const std::size_t first = html.find(placeholder);
    EXPECT_NE(first, std::string::npos) << placeholder;
    EXPECT_EQ(html.find(placeholder, first + 1), std::string::npos) << placeholder;
  }
}

TEST(LoginSuccessPage, ItsDataUrisDecodeToTheBuiltInFilesWithTheirPadding) {
  const LoginSuccessFiles files = login_success_files();
  struct Expected {
    const char* name;
    std::string prefix;
    std::string file;
    // The padding follows from the file size modulo 3: 14,813 leaves 2 and gives "=", 12,580
    // leaves 1 and gives "==", and 1,143 leaves 0 and gives none.
    std::string padding;
  } expected[] = {
      {"icon", "data:image/x-icon;base64,", as_text(files.favicon), "=="},
      {"logo", "data:image/png;base64,", as_text(files.tavro_logo), "="},
      {"illustration", "data:image/png;base64,", as_text(files.login_success), "=="},
      {"community_logo", "data:image/png;base64,", as_text(files.discord_logo), ""},
  };
  const auto uris = data_uris(login_success_page());
  // Stops the test on a wrong count, since the loop uses the same index for both lists. The table
  // must follow the order in which the images stand in the page.
  ASSERT_EQ(uris.size(), std::size(expected));
  for (std::size_t i = 0; i < uris.size(); ++i) {
    const auto& want = expected[i];
    EXPECT_EQ(uris[i].prefix, want.prefix) << want.name;
    EXPECT_EQ(uris[i].base64.size() % 4, 0u) << want.name;
    EXPECT_EQ(uris[i].base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << want.name;
    // Counts the signs after the last character that is not "=": in "QQ==" that character is at 1,
    // so 4 - 1 - 1 = 2.
    const std::size_t padding = uris[i].base64.size() - uris[i].base64.find_last_not_of('=') - 1;
    EXPECT_EQ(uris[i].base64.substr(uris[i].base64.size() - padding), want.padding) << want.name;
    // Compared as a truth value, so a mismatch prints the image's name and not its raw bytes.
    EXPECT_TRUE(base64_decode(uris[i].base64) == want.file) << want.name << " does not decode to its file";
  }
}

TEST(LoginSuccessPage, TheBuiltInFilesAreTheSourceTreesAndTheIconIsTheFrontEndsFavicon) {
  const LoginSuccessFiles files = login_success_files();
  EXPECT_EQ(files.template_html, source_file("src/sign_in/login_success/login_success_page.html"));
  EXPECT_EQ(as_text(files.favicon), source_file("web/public/favicon.ico"));
  EXPECT_EQ(as_text(files.tavro_logo), source_file("src/sign_in/login_success/tavro_logo.png"));
  EXPECT_EQ(as_text(files.login_success), source_file("src/sign_in/login_success/login_success.png"));
  EXPECT_EQ(as_text(files.discord_logo), source_file("src/sign_in/login_success/discord_logo.png"));
}

TEST(LoginSuccessPage, TheImagesHaveTheirFormatsSizesAndDimensions) {
  const LoginSuccessFiles files = login_success_files();
  struct Png {
    const char* name;
    std::string bytes;
    std::size_t size;
    std::uint32_t width, height;
  } pngs[] = {
      {"logo", as_text(files.tavro_logo), 14'813, 466, 122},
      {"illustration", as_text(files.login_success), 12'580, 232, 232},
      {"community_logo", as_text(files.discord_logo), 1'143, 33, 25},
  };
  for (const auto& png : pngs) {
    EXPECT_EQ(png.bytes.size(), png.size) << png.name;
    // The reads below go up to byte 23, the last byte of the height, so a shorter file must stop
    // here.
    ASSERT_GE(png.bytes.size(), 24u) << png.name;
    // A PNG opens with an 8-byte signature. The first chunk follows with its length at 8, its type
    // at 12, and then the width at 16 and the height at 20.
    EXPECT_EQ(png.bytes.substr(0, 8), "\x89PNG\r\n\x1A\n") << png.name;
    EXPECT_EQ(png.bytes.substr(12, 4), "IHDR") << png.name;
    EXPECT_EQ(big_endian(png.bytes, 16), png.width) << png.name;
    EXPECT_EQ(big_endian(png.bytes, 20), png.height) << png.name;
  }

  // An icon directory of six 32-bit images, largest first.
  const std::string icon = as_text(files.favicon);
  ASSERT_EQ(icon.size(), 104'410u);
  // The length 4 is given because the text starts with a zero byte and would otherwise be empty.
  EXPECT_EQ(icon.substr(0, 4), std::string("\0\0\1\0", 4));
  ASSERT_EQ(static_cast<unsigned char>(icon[4]), 6);
  const int sides[] = {256, 128, 48, 32, 24, 16};
  for (int i = 0; i < 6; ++i) {
    // A 6-byte header is followed by entries of 16 bytes each, so image 2 starts at 6 + 32 = 38.
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const int side = static_cast<unsigned char>(icon[entry]);
    // The side is kept in one byte, which cannot hold 256; the format writes 0 for it.
    EXPECT_EQ(side == 0 ? 256 : side, sides[i]) << "image " << i;
    EXPECT_EQ(static_cast<unsigned char>(icon[entry + 6]), 32) << "bits of image " << i;
  }
}

TEST(LoginSuccessPage, KeepsItsTextsByteForByte) {
  const std::string page = login_success_page();
  // The two escaped bytes are the middle dot in UTF-8.
  EXPECT_NE(page.find("<title>Login Successful \xC2\xB7 Tavro</title>"), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("Connect with other users, get help,and stay<br />up to date with the latest news."),
            std::string::npos);
  EXPECT_NE(page.find(">Login Successful</h1>"), std::string::npos);
  EXPECT_NE(page.find("You have successfully signed in with Google."), std::string::npos);
  EXPECT_NE(page.find("Open Tavro to Continue"), std::string::npos);
  EXPECT_NE(page.find("Join our Discord community"), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"Google login callback\""), std::string::npos);
}

TEST(LoginSuccessPage, LinksBackToTheAppAndToTheCommunityInvite) {
  const std::string page = login_success_page();
  // The application address is spelled out here, so changing the constant alone fails the test.
  // The invite link below is taken from its constant and follows it.
  EXPECT_NE(page.find("class=\"primary-action\" href=\"tavro://google-oauth-success\""), std::string::npos);
  EXPECT_NE(page.find("class=\"discord-action\" href=\"" + std::string(app_config::community_invite_url) +
                      "\" target=\"_blank\" rel=\"noreferrer\""),
            std::string::npos);
}

}  // namespace
}  // namespace tavro::sign_in
