/*
 * Checks the exact label text for HTTP URLs and TCP endpoints with tables of inputs and expected
 * labels.
 */
#include "network/probe_label.h"

#include <gtest/gtest.h>

namespace tavro::network {
namespace {

struct HttpLabelCase {
  std::string url;
  std::string label;
};

class HttpProbeLabelTest : public testing::TestWithParam<HttpLabelCase> {};

TEST_P(HttpProbeLabelTest, PrefixesTheUrlWithItsControlCharactersEscaped) {
  EXPECT_EQ(http_probe_label(GetParam().url), GetParam().label);
}

// The untrimmed entry keeps its outer spaces, unlike a TCP host. In the last entry the line feed
// becomes a backslash and an "n", so a URL cannot start a new line in the reply.
INSTANTIATE_TEST_SUITE_P(
    Urls, HttpProbeLabelTest,
    testing::Values(HttpLabelCase{"http://127.0.0.1/", "http:http://127.0.0.1/"},
                    HttpLabelCase{"https://example.test/x", "http:https://example.test/x"},
                    HttpLabelCase{"  http://untrimmed/  ", "http:  http://untrimmed/  "},
                    HttpLabelCase{"ftp://other.test/", "http:ftp://other.test/"},
                    HttpLabelCase{"", "http:"},
                    HttpLabelCase{"http://x/\n[forged]", "http:http://x/\\n[forged]"}));

struct TcpLabelCase {
  std::string host;
  std::uint16_t port;
  std::string label;
};

class TcpProbeLabelTest : public testing::TestWithParam<TcpLabelCase> {};

TEST_P(TcpProbeLabelTest, TrimsTheHostAndAppendsThePort) {
  EXPECT_EQ(tcp_probe_label(GetParam().host, GetParam().port), GetParam().label);
}

// U+3000 and U+00A0 show that trimming goes beyond ASCII, while the space inside "a b" stays. An
// IPv6 host gets no brackets, so "::1" with port 1 reads "::1:1". Ports 0 and 65535 are the ends
// of the range.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, TcpProbeLabelTest,
    testing::Values(TcpLabelCase{"127.0.0.1", 443, "127.0.0.1:443"},
                    TcpLabelCase{"  example.test \t", 80, "example.test:80"},
                    TcpLabelCase{"\u3000example.test\u00A0", 8080, "example.test:8080"},
                    TcpLabelCase{"   ", 443, ":443"},
                    TcpLabelCase{"", 0, ":0"},
                    TcpLabelCase{"a b", 65535, "a b:65535"},
                    TcpLabelCase{"::1", 1, "::1:1"},
                    TcpLabelCase{"a\rb", 2, "a\\rb:2"}));

}  // namespace
}  // namespace tavro::network
