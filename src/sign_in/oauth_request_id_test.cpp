/*
 * Checks the id's text for fixed clock readings, then its shape for the real process and clock.
 */
#include "sign_in/oauth_request_id.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

namespace tavro::sign_in {
namespace {

// The cases cover truncation (99 ns gives 0), the clamp before 1970 and a sum that needs more than
// 64 bits.
TEST(OAuthRequestId, CountsTheClockInWhole100Nanoseconds) {
  struct Case {
    const char* name;
    std::timespec clock;
    const char* id;
  } cases[] = {
      {"now", {1'700'000'000, 123'456'789}, "google-oauth-4242-1700000000123456700"},
      {"whole_100ns", {1'700'000'000, 100}, "google-oauth-4242-1700000000000000100"},
      {"below_100ns", {0, 99}, "google-oauth-4242-0"},
      {"epoch", {0, 0}, "google-oauth-4242-0"},
      {"before_1970", {-5, 500'000'000}, "google-oauth-4242-0"},
      // Past what 64 bits of nanoseconds hold (year 2554).
      {"past_64_bits", {18'446'744'074, 0}, "google-oauth-4242-18446744074000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(oauth_request_id(4242, c.clock), c.id) << c.name;
}

TEST(OAuthRequestId, NamesThisProcessAndTheClockNow) {
  const std::string id = new_oauth_request_id();
  // The pattern wants a non-zero leading digit and a final "00", so a clamped clock, which gives a
  // lone "0", fails.
  EXPECT_TRUE(std::regex_match(id, std::regex("^google-oauth-" + std::to_string(getpid()) + "-[1-9][0-9]*00$"))) << id;
}

}  // namespace
}  // namespace tavro::sign_in
