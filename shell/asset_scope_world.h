// Test helper of the asset scheme's and the media server's tests: a
// temporary folder holding "data" (with its "audio" folder) and "outside",
// the asset scope "$APPDATA/**" over the data folder, and the race of a
// folder of the data folder swapped for a link to the outside one while a
// file below it is read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/testing/name_swapper.h"
#include "platform/testing/temp_dir.h"
#include "shell/fs_scope.h"

namespace shell::testing {

class AssetScopeWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::filesystem::canonical(dir_.path());
    std::filesystem::create_directories(tmp_ / "data" / "audio");
    std::filesystem::create_directories(tmp_ / "outside");
    PathVariables v;
    v.app_data = tmp_ / "data";
    scope_.emplace(std::vector<PathPattern>{*PathPattern::resolve("$APPDATA/**", v)}, std::vector<PathPattern>{},
                   std::vector<PathPattern>{});
  }

  // Another thread swaps data/swap for a link to the outside folder, back
  // and forth, while `read` gives the bytes served for data/swap/f.wav
  // (nothing for a refusal) `times` times: the inside bytes come at least
  // once, the outside ones never.
  void expect_no_outside_byte_while_swapped(int times,
                                            const std::function<std::optional<std::string>(const std::filesystem::path&)>& read) {
    using tavro::platform::testing::write_text;
    std::filesystem::create_directories(tmp_ / "data" / "swap");
    write_text(tmp_ / "data" / "swap" / "f.wav", "inside");
    write_text(tmp_ / "outside" / "f.wav", "OUTSIDE");
    std::filesystem::create_directory_symlink(tmp_ / "outside", tmp_ / "data" / "swap-link");
    tavro::platform::testing::NameSwapper swapper(tmp_ / "data" / "swap", tmp_ / "data" / "swap-link");
    int inside = 0, outside = 0, refused = 0;
    for (int i = 0; i < times; ++i) {
      const auto bytes = read(tmp_ / "data" / "swap" / "f.wav");
      if (bytes == "inside") ++inside;
      else if (bytes == "OUTSIDE") ++outside;
      else ++refused;
    }
    swapper.stop();
    EXPECT_EQ(outside, 0) << inside << " inside, " << refused << " refused, " << swapper.swaps() << " swaps";
    EXPECT_FALSE(swapper.failed());
    EXPECT_GT(inside, 0) << "the reads must reach the file while it is there";
  }

  tavro::platform::testing::TempDir dir_;
  std::filesystem::path tmp_;
  std::optional<FsScope> scope_;
};

}  // namespace shell::testing
