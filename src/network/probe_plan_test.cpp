/*
 * Checks which entries of a request make it into the probe plan, in what order and under which
 * labels. The inputs are numbered, so a test can tell from a URL or port which entry was kept.
 */
#include "network/probe_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro::network {
namespace {

// The number at the end of each URL is its index in the list.
std::vector<std::string> numbered_urls(int count) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back("http://127.0.0.1/" + std::to_string(i));
  return urls;
}

// Ports count up from 1000, so the port gives the entry's index: entry 3 has port 1003.
std::vector<NetworkConnectivityProbe> numbered_endpoints(int count) {
  std::vector<NetworkConnectivityProbe> probes;
  for (int i = 0; i < count; ++i) probes.push_back({"127.0.0.1", static_cast<std::uint16_t>(1000 + i)});
  return probes;
}

// The sizes of both input lists and the sizes expected in the plan.
struct CapCase {
  int urls;
  int endpoints;
  std::size_t planned_http;
  std::size_t planned_tcp;
};

class ProbePlanCapTest : public testing::TestWithParam<CapCase> {};

TEST_P(ProbePlanCapTest, KeepsOnlyTheFirstEightOfEachList) {
  const auto& c = GetParam();
  const auto plan = plan_probes({numbered_urls(c.urls), numbered_endpoints(c.endpoints), std::nullopt});
  ASSERT_EQ(plan.http.size(), c.planned_http);
  ASSERT_EQ(plan.tcp.size(), c.planned_tcp);
  // Comparing each index shows that the first entries are kept in order, not merely the right
  // number of them.
  for (std::size_t i = 0; i < plan.http.size(); ++i) {
    EXPECT_EQ(plan.http[i].url, "http://127.0.0.1/" + std::to_string(i));
  }
  for (std::size_t i = 0; i < plan.tcp.size(); ++i) EXPECT_EQ(plan.tcp[i].port, 1000 + i);
  EXPECT_EQ(plan.labels().size(), c.planned_http + c.planned_tcp);
}

// The cases cover empty lists, lists exactly at the cap, one above it and further above. The last
// one exceeds the cap in one list only.
INSTANTIATE_TEST_SUITE_P(Lists, ProbePlanCapTest,
                         testing::Values(CapCase{0, 0, 0, 0}, CapCase{1, 0, 1, 0},
                                         CapCase{0, 3, 0, 3}, CapCase{8, 8, 8, 8},
                                         CapCase{9, 9, 8, 8}, CapCase{10, 10, 8, 8},
                                         CapCase{10, 2, 8, 2}));

// Neither list is in alphabetical or port order, so sorting the entries would fail the test.
TEST(ProbePlanTest, ListsHttpLabelsBeforeTcpLabelsInInputOrder) {
  const NetworkConnectivityInput input{
      std::vector<std::string>{"https://b.test/", "http://a.test/"},
      {{" z.test ", 2}, {"y.test", 1}},
      std::nullopt};
  const auto plan = plan_probes(input);
  EXPECT_EQ(plan.labels(), (std::vector<std::string>{"http:https://b.test/", "http:http://a.test/",
                                                     "z.test:2", "y.test:1"}));
  // The probe gets the host as written; it trims it itself.
  EXPECT_EQ(plan.tcp[0].host, " z.test ");
}

// The two equal endpoints must give two equal labels, so a label does not identify a probe
// uniquely.
TEST(ProbePlanTest, AbsentUrlsCountAsNoneAndRepeatsStay) {
  const NetworkConnectivityInput input{std::nullopt, {{"h", 1}, {"h", 1}}, 50};
  const auto plan = plan_probes(input);
  EXPECT_TRUE(plan.http.empty());
  EXPECT_EQ(plan.labels(), (std::vector<std::string>{"h:1", "h:1"}));
}

}  // namespace
}  // namespace tavro::network
