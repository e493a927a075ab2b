// Our reader and Node's JSON.parse judge the same texts: the checker must agree with
// Node on every UTF-8 text; the parser may refuse more, and only where reading
// judges more than syntax. Texts that are not UTF-8 are refused by us, while Node,
// which reads them through a lossy decoding, may accept them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/hex.h"
#include "corpus.h"
#include "json/parse.h"
#include "json/syntax_reasons.h"
#include "json/text_reader.h"
#include "base/utf8.h"

namespace tavro::json::differential {
namespace {

std::string shown(std::string_view text) {
  return text.size() > 120 ? base::lower_hex(text.substr(0, 60)) + "... (" + std::to_string(text.size()) + " bytes)" : base::lower_hex(text);
}

// Runs Node once over all texts; one verdict per text.
std::vector<bool> node_verdicts(const std::vector<std::string>& texts) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tavro-json-differential-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path corpus = dir / "corpus.txt";
  {
    std::ofstream out(corpus, std::ios::binary);
    for (const std::string& text : texts) out << 'x' << base::lower_hex(text) << '\n';
  }
  const std::string command = std::string(TAVRO_NODE) + " " + TAVRO_NODE_VERDICT_SCRIPT + " " + corpus.string();
  std::vector<bool> verdicts;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[8];
    while (std::fgets(line, sizeof line, pipe) != nullptr) verdicts.push_back(line[0] == '1');
    EXPECT_EQ(::pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "could not start " << command;
  }
  std::filesystem::remove_all(dir);
  return verdicts;
}

class AgainstNode : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    texts_ = edge_texts();
    for (std::string& text : random_texts(20240501, 6000)) texts_.push_back(std::move(text));
    verdicts_ = node_verdicts(texts_);
  }

  static bool reading_only(std::string_view reason) {
    return reason == syntax::number_out_of_range || reason == syntax::lone_leading_surrogate ||
           reason == syntax::unexpected_end_of_hex_escape || reason == syntax::recursion_limit;
  }

  static inline std::vector<std::string> texts_;
  static inline std::vector<bool> verdicts_;
};

TEST_F(AgainstNode, NodeJudgedEveryText) {
  ASSERT_EQ(verdicts_.size(), texts_.size());
  std::size_t accepted = 0;
  for (bool verdict : verdicts_) accepted += verdict ? 1 : 0;
  // The corpus holds both kinds in good number, or the comparison would say little.
  EXPECT_GT(accepted, texts_.size() / 5);
  EXPECT_GT(texts_.size() - accepted, texts_.size() / 5);
}

TEST_F(AgainstNode, CheckerAgreesOnEveryUtf8Text) {
  ASSERT_EQ(verdicts_.size(), texts_.size());
  int disagreements = 0;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (!base::is_well_formed_utf8(texts_[i])) continue;
    const auto ours = check_text(texts_[i]);
    if (ours.has_value() != verdicts_[i] && ++disagreements <= 10) {
      ADD_FAILURE() << "text " << shown(texts_[i]) << ": Node " << (verdicts_[i] ? "accepts" : "rejects")
                    << ", we " << (ours ? "accept" : "reject: " + ours.error().message());
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST_F(AgainstNode, ParserRefusesMoreOnlyForRangeSurrogatesAndNesting) {
  ASSERT_EQ(verdicts_.size(), texts_.size());
  int disagreements = 0;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (!base::is_well_formed_utf8(texts_[i])) continue;
    const auto ours = parse_value(texts_[i]);
    const bool explained = !ours && verdicts_[i] && reading_only(ours.error().reason);
    if (ours.has_value() != verdicts_[i] && !explained && ++disagreements <= 10) {
      ADD_FAILURE() << "text " << shown(texts_[i]) << ": Node " << (verdicts_[i] ? "accepts" : "rejects")
                    << ", we " << (ours ? "accept" : "reject: " + ours.error().message());
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST_F(AgainstNode, TextsThatAreNotUtf8AreRefused) {
  ASSERT_EQ(verdicts_.size(), texts_.size());
  std::size_t seen = 0;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (base::is_well_formed_utf8(texts_[i])) continue;
    ++seen;
    const auto ours = check_text(texts_[i]);
    ASSERT_FALSE(ours) << shown(texts_[i]);
    // Where Node accepts, the bytes sat inside a string, which we judge strictly.
    if (verdicts_[i]) {
      EXPECT_EQ(ours.error().reason, syntax::invalid_unicode) << shown(texts_[i]);
    }
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace tavro::json::differential
