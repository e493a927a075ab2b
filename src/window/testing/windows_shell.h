// Test helper: a TestShell holding windows made on request.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "shell/test_shell.h"

namespace tavro::testing_support {

// The data folder is one that does not exist unless a test gives its own.
inline std::unique_ptr<shell::TestShell> windows_shell(
    shell::Builder builder = {},
    shell::ShellPaths paths = shell::ShellPaths{"/nonexistent/tavro-test", "/nonexistent/tavro-test/logs"}) {
  shell::Context context;
  context.identifier = "com.brantoric.tavrodesktop.test";
  auto built = shell::TestShell::build(std::move(builder), std::move(context), std::move(paths));
  EXPECT_TRUE(built.has_value());
  return built ? std::move(*built) : nullptr;
}

// A shown window with `label`, its operations list empty.
inline shell::TestWindow& add_window(shell::TestShell& shell, const std::string& label) {
  auto created = shell.create_window(shell::WindowSpec{.label = label, .title = label});
  EXPECT_TRUE(created.has_value());
  auto* window = shell.test_window(label);
  window->operations.clear();
  return *window;
}

}  // namespace tavro::testing_support
