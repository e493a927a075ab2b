// Test helper of the binding's tests: a folder standing in for the
// executable's, with the built engine under "plugins", and instances loaded
// from it. While an instance lives the process's standard output goes to
// its stdio log, so a failed test shows those logs when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bindings/vantor_sys/engine_loader.h"
#include "fixtures.h"
#include "tests/support/poison.h"

namespace tavro::vantor::testing {

namespace fs = std::filesystem;

class BindingTest : public ::testing::Test {
 protected:
  BindingTest() { fs::create_directory_symlink(::vantor::testing::test_plugins_dir(), dir_ / "plugins"); }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const auto& entry : fs::directory_iterator(dir_ / "logs"))
      if (entry.path().filename().string().starts_with("vantor-native-stdio-"))
        std::fprintf(stderr, "--- %s\n%s", entry.path().filename().c_str(),
                     ::vantor::testing::read_text(entry.path()).c_str());
  }

  // A freshly loaded library record.
  vantor_sys::LoadedEngineLibrary load() {
    auto loaded = vantor_sys::engine_load("Cpu", dir_.path(), std::nullopt);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
  }

  std::vector<std::string> trace_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "logs/vantor-ffi-trace.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool traced(const std::string& text) const {
    for (const auto& line : trace_lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  static std::string tone_model() { return ::vantor::testing::tone_model().string(); }

  ::vantor::testing::TempDir dir_;
};

using tavro::testing_support::poison;

}  // namespace tavro::vantor::testing
