/*
 * Pins both texts for both kinds of error, using a detail with quotes in it to show where they
 * differ.
 */
#include "shell/build_error.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(BuildError, NamesTheServiceOrTheToolkitInBothForms) {
  const BuildError service{BuildError::Kind::PluginInitialization, "log", "cannot create log folder \"/x\": denied"};
  EXPECT_EQ(service.display(), "log: cannot create log folder \"/x\": denied");
  // The debug form quotes each field and escapes the quotes inside, while display leaves them
  // bare.
  EXPECT_EQ(service.debug(), R"(PluginInitialization("log", "cannot create log folder \"/x\": denied"))");
  const BuildError toolkit{BuildError::Kind::Gtk, "", "cannot open display"};
  EXPECT_EQ(toolkit.display(), "cannot open display");
  EXPECT_EQ(toolkit.debug(), R"(Gtk("cannot open display"))");
}

}  // namespace
}  // namespace shell
