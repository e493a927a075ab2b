// The main of the tests that need a network namespace of their own: they
// refuse to run anywhere else (listing them is allowed).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/netns.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing) tavro::testing_support::require_test_network_namespace();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
