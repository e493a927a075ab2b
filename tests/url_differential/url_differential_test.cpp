// Our URL parser and Node's built-in WHATWG URL judge the same cases: both
// must refuse the same inputs and give the same href for the rest, except in
// four kinds of case where Node's parser (Ada) leaves the Standard; what the
// Standard gives there is checked in src/url/url_test.cpp. Node's URL says
// only that an input is invalid, so the reasons are checked there too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "corpus.h"
#include "url/url.h"

namespace tavro::url::differential {
namespace {

// Node's href for each case, none where it throws.
std::vector<std::optional<std::string>> node_hrefs(const std::vector<Case>& cases) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavro-url-differential-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path corpus = dir / "corpus.txt";
  {
    std::ofstream out(corpus, std::ios::binary);
    for (const Case& c : cases) out << 'x' << base::lower_hex(c.input) << ' ' << (c.base ? base::lower_hex(*c.base) : "-") << '\n';
  }
  const std::string command = std::string(TAVRO_NODE) + " " + TAVRO_NODE_HREF_SCRIPT + " " + corpus.string();
  std::vector<std::optional<std::string>> hrefs;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::string line;
    for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
      if (ch != '\n') {
        line += static_cast<char>(ch);
        continue;
      }
      hrefs.push_back(line.starts_with('+') ? base::decode_hex(std::string_view(line).substr(1)) : std::nullopt);
      line.clear();
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "could not start " << command;
  }
  std::filesystem::remove_all(dir);
  return hrefs;
}

// The kinds of case in which Node's parser leaves the Standard.
enum class Deviation { none, opaque_base, bidi_rule, non_special_dot_dot, drive_letter_prefix };

bool has_arabic_indic_digit(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xD9 && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) <= 0xA9)
      return true;
  }
  return false;
}

Deviation explain(const Case& c, const std::expected<Url, ParseError>& ours, const std::string& node) {
  if (!ours) {
    // A relative reference against a base with an opaque path fails unless
    // it is a fragment alone; Node resolves some of them.
    if (ours.error() == ParseError::relative_url_with_opaque_base) return Deviation::opaque_base;
    // UTS #46's Bidi rule (CheckBidi, which the Standard sets) refuses a
    // label that begins with an Arabic-Indic digit; Node takes it.
    if (ours.error() == ParseError::invalid_international_domain && has_arabic_indic_digit(c.input))
      return Deviation::bidi_rule;
    return Deviation::none;
  }
  if (c.input.find("..") == std::string::npos && c.input.find("%2e") == std::string::npos &&
      c.input.find("%2E") == std::string::npos)
    return Deviation::none;
  // A ".." that empties the path of a non-special URL leaves
  // the path "/"; Node leaves it empty.
  if (!ours->is_special() && ours->path() == "/") {
    std::string without = ours->href();
    const std::size_t after = (ours->query() ? ours->query()->size() + 1 : 0) +
                              (ours->fragment() ? ours->fragment()->size() + 1 : 0);
    without.erase(without.size() - after - 1, 1);
    if (without == node) return Deviation::non_special_dot_dot;
  }
  // Only a first segment of exactly a letter and ":" is a drive letter that
  // ".." keeps; Node keeps any first segment that begins so ("h:6").
  if (ours->scheme() == "file" && node.size() > 11 && node.starts_with("file:///") &&
      std::isalpha(static_cast<unsigned char>(node[8])) && node[9] == ':' && node[10] != '/')
    return Deviation::drive_letter_prefix;
  return Deviation::none;
}

std::string shown(const Case& c) {
  return "input x" + base::lower_hex(c.input) + " (" + c.input + ")" + (c.base ? " base " + *c.base : std::string());
}

class AgainstNode : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cases_ = edge_cases();
    for (Case& c : random_cases(20240501, 6000)) cases_.push_back(std::move(c));
    hrefs_ = node_hrefs(cases_);
  }
  static inline std::vector<Case> cases_;
  static inline std::vector<std::optional<std::string>> hrefs_;
};

TEST_F(AgainstNode, NodeJudgedEveryCaseAndBothKindsAreWellRepresented) {
  ASSERT_EQ(hrefs_.size(), cases_.size());
  std::size_t accepted = 0;
  for (const auto& href : hrefs_) accepted += href ? 1 : 0;
  EXPECT_GT(accepted, cases_.size() / 5);
  EXPECT_GT(cases_.size() - accepted, cases_.size() / 10);
}

TEST_F(AgainstNode, SameVerdictAndSameHrefForEveryCase) {
  ASSERT_EQ(hrefs_.size(), cases_.size());
  int disagreements = 0;
  for (std::size_t i = 0; i < cases_.size(); ++i) {
    const Case& c = cases_[i];
    std::expected<Url, ParseError> ours = std::unexpected(ParseError::overflow);
    if (c.base) {
      auto base = Url::parse(*c.base);
      ASSERT_TRUE(base) << *c.base;
      ours = Url::parse(c.input, *base);
    } else {
      ours = Url::parse(c.input);
    }
    const std::optional<std::string> mine = ours ? std::optional(ours->href()) : std::nullopt;
    if (mine == hrefs_[i]) continue;
    if (hrefs_[i] && explain(c, ours, *hrefs_[i]) != Deviation::none) continue;
    if (++disagreements <= 20) {
      ADD_FAILURE() << shown(c) << "\n  Node: " << hrefs_[i].value_or("<invalid>")
                    << "\n  ours: " << (ours ? ours->href() : "<" + std::string(parse_error_text(ours.error())) + ">");
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace tavro::url::differential
