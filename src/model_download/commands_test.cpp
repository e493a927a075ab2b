/*
 * Tests both commands against a temporary data folder and a real registry. The fixture lays out
 * the traces of an earlier run, and each test then checks which of them survive and whether the id
 * can be registered again. Registering directly stands for a running download, which keeps the
 * tests on one thread.
 */
#include "model_download/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model_download/paths.h"
#include "tests/support/temp_dir.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_text;

class CommandsTest : public testing::Test {
 protected:
  // Creates a staging folder, an installed model and a part file, each with content, so that a
  // removal that reaches too far shows up.
  void SetUp() override {
    fs::create_directories(paths_.staging_dir);
    write_text(paths_.staging_dir / "half.bin", "x");
    fs::create_directories(paths_.model_dir);
    write_text(paths_.model_dir / "ggml.bin", "installed");
    fs::create_directories(paths_.downloads_dir);
    write_text(paths_.part_file, "part");
  }

  TempDir dir_;
  // Must stay below dir_: members are initialized in declaration order, and this one reads the
  // folder's path.
  ModelPaths paths_ = model_paths(dir_.path(), "m");
  ModelDownloadState state_;
};

// Registering the id at the end succeeds only if the cancel has released its own hold.
TEST_F(CommandsTest, ACancelWithNoDownloadRemovesOnlyTheStagingFolder) {
  EXPECT_TRUE(cancel_transcription_model_download(dir_.path(), state_, "m").has_value());
  EXPECT_FALSE(fs::exists(paths_.staging_dir));
  EXPECT_TRUE(fs::exists(paths_.model_dir / "ggml.bin"));
  EXPECT_TRUE(fs::exists(paths_.part_file));
  EXPECT_TRUE(model_download_register(state_, "m").has_value()) << "the hold during the removal is gone";
}

// The entry is still held when the cancel runs, so the cancel takes the signalling route and the
// half-unpacked file stays.
TEST_F(CommandsTest, ACancelOfARunningDownloadSignalsItAndRemovesNothing) {
  auto running = model_download_register(state_, "m");
  EXPECT_TRUE(cancel_transcription_model_download(dir_.path(), state_, "m").has_value());
  EXPECT_TRUE((*running)->is_canceled());
  EXPECT_TRUE(fs::exists(paths_.staging_dir / "half.bin"));
}

TEST_F(CommandsTest, ACancelWithNothingToRemoveSucceeds) {
  fs::remove_all(paths_.staging_dir);
  EXPECT_TRUE(cancel_transcription_model_download(dir_.path(), state_, "m").has_value());
}

// The ids cover the empty text, the two dot names, a path separator and a space. The last check
// shows that no refused cancel touched the staging folder of "m".
TEST_F(CommandsTest, InvalidIdsAreRefusedByBothCommands) {
  for (const std::string id : {"", ".", "..", "a/b", "a b"}) {
    EXPECT_EQ(cancel_transcription_model_download(dir_.path(), state_, id).error(),
              "Invalid local transcription model id: " + id);
    DownloadEnvironment environment{dir_.path(), {}, {}};
    EXPECT_EQ(download_transcription_model(environment, state_, {.model_id = id, .url = "http://127.0.0.1:1/"}).error(),
              "Invalid local transcription model id: " + id);
  }
  EXPECT_TRUE(fs::exists(paths_.staging_dir));
}

TEST_F(CommandsTest, ASecondDownloadOfARunningIdIsRefusedAndTheFirstKeepsItsEntry) {
  auto running = model_download_register(state_, "m");
  DownloadEnvironment environment{dir_.path(), {}, {}};
  auto second = download_transcription_model(environment, state_, {.model_id = "m", .url = "http://127.0.0.1:1/"});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Model download is already active: m");
  // Still refused, so the rejected download did not drop the entry that belongs to the first one.
  EXPECT_FALSE(model_download_register(state_, "m").has_value());
  EXPECT_TRUE(fs::exists(paths_.part_file));
}

// The download gets past the registry and then fails, so a successful registration afterwards
// proves the clean-up on the error path.
TEST_F(CommandsTest, AFailedDownloadLeavesNoEntry) {
  DownloadEnvironment environment{dir_.path(), {}, {}};
  auto failed = download_transcription_model(environment, state_, {.model_id = "m", .url = "http://127.0.0.1:1/"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(model_download_register(state_, "m").has_value());
}

// Throwing while the guard is alive destroys it during unwinding, which poisons the registry. The
// cancel must then report the error before it removes anything.
TEST_F(CommandsTest, APoisonedRegistryFailsTheCancel) {
  try {
    auto guard = state_.downloads.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(cancel_transcription_model_download(dir_.path(), state_, "m").error(), "Model download state lock poisoned");
  EXPECT_TRUE(fs::exists(paths_.staging_dir));
}

}  // namespace
}  // namespace tavro::model_download
