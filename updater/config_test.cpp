/*
 * Tests the endpoint rule alone, then over lists, then through the loading of a whole JSON
 * configuration. The inputs are URL and JSON texts that go through the parsers first, so the
 * results also depend on how a host is normalised. Refusals are compared by their exact text, held
 * in one constant for the list and loading tests.
 */
#include "updater/config.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace tavro::updater {
namespace {

constexpr const char* kInsecure = "The configured updater endpoint must use a secure protocol like `https`.";

json::Value json_of(std::string_view text) { return json::parse_value(text).value(); }

struct EndpointCase {
  const char* url;
  bool secure;
};

TEST(UpdaterEndpoints, HttpsOrPlainHttpToALoopbackHostOnly) {
  // "0x7f.1" is a short IPv4 form: 0x7f is the top octet and 1 fills the other three, giving
  // 127.0.0.1. "LOCALHOST" passes although the rule compares with lower case, so it relies on the
  // parser lowering the host. The ftp and ws cases use a loopback address to show that the host
  // cannot make up for the scheme.
  const EndpointCase cases[] = {
      {"https://updates.example/latest.json", true}, {"HTTPS://U.EXAMPLE:8443/", true},
      {"http://127.0.0.1:8080/latest.json", true},    {"http://127.200.3.4/", true},
      {"http://[::1]:9/", true},                      {"http://localhost/x", true},
      {"http://LOCALHOST:80/x", true},                {"http://0x7f.1/", true},
      {"http://updates.example/latest.json", false},  {"http://128.0.0.1/", false},
      {"http://[::2]/", false},                       {"http://localhost.example/", false},
      {"http://10.0.0.1/", false},                    {"ftp://127.0.0.1/", false},
      {"file:///tmp/latest.json", false},             {"ws://127.0.0.1/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_secure_endpoint(url::Url::parse(c.url).value()), c.secure) << c.url;
}

TEST(UpdaterEndpoints, TheFirstInsecureEndpointFailsTheList) {
  EXPECT_TRUE(validate_endpoints({}));
  EXPECT_TRUE(validate_endpoints({url::Url::parse("https://a/").value(), url::Url::parse("http://127.0.0.1/").value()}));
  // The secure first entry makes the loop go on to the second.
  auto refused = validate_endpoints({url::Url::parse("https://a/").value(), url::Url::parse("http://b/").value()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kInsecure);
}

TEST(UpdaterConfigLoad, TheBuiltInFormReads) {
  const std::string key(152, 'R');
  auto config = load_updater_config(json_of(R"({"dangerousInsecureTransportProtocol":true,"pubkey":")" + key +
                                            R"(","windows":{"installMode":"passive"}})"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(config->endpoints.empty());
  EXPECT_EQ(config->pubkey, key);
  ASSERT_TRUE(config->windows);
  EXPECT_TRUE(config->windows->installer_args.empty());
  EXPECT_EQ(config->windows->install_mode, WindowsUpdateInstallMode::passive);
}

TEST(UpdaterConfigLoad, AnHttpEndpointToAnotherHostFailsWhateverTheInsecureSwitchSays) {
  // The third text spells the switch with hyphens. Getting the endpoint error shows that reading
  // did not fail on that spelling.
  for (const char* text :
       {R"({"pubkey":"K","endpoints":["http://updates.example/l.json"]})",
        R"({"pubkey":"K","dangerousInsecureTransportProtocol":true,"endpoints":["http://updates.example/l.json"]})",
        R"({"pubkey":"K","dangerous-insecure-transport-protocol":true,"endpoints":["http://updates.example/l"]})"}) {
    auto config = load_updater_config(json_of(text));
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), kInsecure);
  }
}

TEST(UpdaterConfigLoad, LoopbackHttpAndHttpsEndpointsRead) {
  auto config =
      load_updater_config(json_of(R"({"pubkey":"K","endpoints":["http://127.0.0.1:9/l","https://u.example/l"]})"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->endpoints.size(), 2u);
}

TEST(UpdaterConfigLoad, ReadingFaultsComeBeforeTheEndpointRule) {
  // Two faults at once: no pubkey and an insecure endpoint. The reader's message wins because
  // loading returns before the endpoints are checked.
  auto config = load_updater_config(json_of(R"({"endpoints":["http://updates.example/l"]})"));
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "missing field `pubkey`");
}

}  // namespace
}  // namespace tavro::updater
