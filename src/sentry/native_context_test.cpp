#include "sentry/native_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "json/writer.h"

// Exported (the test is linked with its symbols) so that its frame is named.
extern "C" __attribute__((noinline)) tavro::sentry::Stacktrace tavro_stack_here() {
  return tavro::sentry::current_stacktrace(0);
}

namespace tavro::sentry {
namespace {

TEST(NativeContext, DescribesTheMachineWithoutItsName) {
  const json::Object contexts = native_contexts();
  ASSERT_NE(contexts.find("os"), nullptr);
  EXPECT_EQ(contexts.find("os")->find("name")->as_string(), "Linux");
  EXPECT_NE(contexts.find("device")->find("arch"), nullptr);
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string text = json::write_value(json::Value(contexts));
  if (std::string_view(host).size() >= 4) {
    EXPECT_EQ(text.find(host), std::string::npos) << text;
  }
}

TEST(NativeContext, ListsTheLoadedModulesWithBuildIdsAndScrubbedPaths) {
  const auto modules = loaded_modules();
  ASSERT_FALSE(modules.empty());
  bool some_build_id = false;
  for (const auto& image : modules) {
    EXPECT_FALSE(image.code_file.starts_with("/")) << image.code_file;
    EXPECT_GT(image.image_size, 0u);
    if (image.code_id.empty()) continue;
    some_build_id = true;
    EXPECT_EQ(image.debug_id.size(), 36u);
    // The GUID holds the build id's first bytes, the first three groups
    // byte-swapped.
    EXPECT_EQ(image.debug_id.substr(0, 2), image.code_id.substr(6, 2));
    EXPECT_EQ(image.debug_id.substr(19, 4), image.code_id.substr(16, 4));
  }
  EXPECT_TRUE(some_build_id);
}

TEST(NativeContext, TheStackStartsOutermostAndEndsHere) {
  const Stacktrace trace = tavro_stack_here();
  ASSERT_GE(trace.frames.size(), 2u);
  EXPECT_EQ(trace.frames.back().function, "tavro_stack_here");
  for (const auto& frame : trace.frames) {
    EXPECT_TRUE(frame.instruction_addr);
    if (frame.package) {
      EXPECT_TRUE(*frame.package == "[redacted]" || frame.package->find('/') == std::string::npos) << *frame.package;
    }
  }
}

}  // namespace
}  // namespace tavro::sentry
