#include "sentry/dsn.h"

#include <gtest/gtest.h>

namespace tavro::sentry {
namespace {

TEST(Dsn, NamesTheEnvelopeAddressAndThePublicKey) {
  const auto dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/4508123456789012");
  ASSERT_TRUE(dsn) << dsn.error();
  EXPECT_EQ(dsn->public_key, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(dsn->project_id, "4508123456789012");
  EXPECT_EQ(dsn->envelope_url(), "https://o1.ingest.example.io/api/4508123456789012/envelope/");
  EXPECT_EQ(dsn->auth_header("tavro.native/0.1.0"),
            "Sentry sentry_version=7, sentry_client=tavro.native/0.1.0, sentry_key=0123456789abcdef0123456789abcdef");
}

TEST(Dsn, KeepsAPortAndAPathBeforeTheProject) {
  const auto dsn = parse_dsn("http://key@127.0.0.1:9000/relay/7/");
  ASSERT_TRUE(dsn) << dsn.error();
  EXPECT_EQ(dsn->port, 9000);
  EXPECT_EQ(dsn->envelope_url(), "http://127.0.0.1:9000/relay/api/7/envelope/");
}

TEST(Dsn, RefusesWhatIsNoUsableEndpoint) {
  for (const char* text : {"", "not a dsn", "ftp://key@host/1", "https://host/1", "https://@host/1",
                           "https://key:secret@host/1", "https://key@host", "https://key@host/abc",
                           "https://key@:80/1", "https://key@host:port/1", "https://key@host:70000/1",
                           "https://key@host/1 "})
    EXPECT_FALSE(parse_dsn(text)) << text;
}

}  // namespace
}  // namespace tavro::sentry
