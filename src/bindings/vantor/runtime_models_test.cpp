/*
 * Checks runtime_models_resolve against real folders in temporary directories, and against plain
 * paths where no folder is needed. The cases cover the fallback beside the executable, the
 * preference for the resource folder, the text form of the paths and the error texts.
 */
#include "bindings/vantor/runtime_models.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tavro::vantor {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::expected<fs::path, std::string> ok(const fs::path& p) { return p; }

TEST(RuntimeModels, WithNoFolderAnywhereTheOneBesideTheExecutableIsNamed) {
  TempDir dir;
  // Neither folder has been created, so the answer is the parent of bin/tavro plus runtime-models,
  // though nothing exists there.
  const auto got = runtime_models_resolve(ok(dir / "resources"), ok(dir / "bin/tavro"));
  ASSERT_TRUE(got.has_value()) << got.error();
  const std::string base = (dir / "bin/runtime-models").string();
  EXPECT_EQ(got->runtime_models_dir, base);
  EXPECT_EQ(got->vad_model_path, base + "/ggml-silero-v6.2.0.bin");
  EXPECT_EQ(got->segmentation_model_path, base + "/sherpa-onnx-pyannote-segmentation-3-0.onnx");
  EXPECT_EQ(got->embedding_model_path, base + "/wespeaker_en_voxceleb_resnet34_LM.onnx");
  EXPECT_EQ(got->punctuation_model_path, base + "/punct/model.int8.onnx");
}

TEST(RuntimeModels, TheResourceFolderWinsWhenItHasOne) {
  TempDir dir;
  fs::create_directories(dir / "share/runtime-models");
  // Both candidates exist, so only the order of preference can decide.
  fs::create_directories(dir / "bin/runtime-models");
  const auto got = runtime_models_resolve(ok(dir / "share"), ok(dir / "bin/tavro"));
  EXPECT_EQ(got->runtime_models_dir, (dir / "share/runtime-models").string());
  // Any kind of entry counts, a file or a dangling link too.
  TempDir other;
  fs::create_directories(other / "share");
  // The link's target is never created; a look-up that followed the link would fall back to the
  // executable's folder.
  fs::create_symlink(other / "nowhere", other / "share/runtime-models");
  EXPECT_EQ(runtime_models_resolve(ok(other / "share"), ok(other / "tavro"))->runtime_models_dir,
            (other / "share/runtime-models").string());
}

TEST(RuntimeModels, BackslashesBecomeSlashesAndBadBytesReplacementCharacters) {
  TempDir dir;
  // On POSIX a backslash is an ordinary name character, so this makes one folder called C:\App,
  // which is found under that name and only then written as C:/App.
  fs::create_directories(dir / "C:\\App" / "runtime-models");
  const auto got = runtime_models_resolve(ok(dir / "C:\\App"), ok(dir / "tavro"));
  EXPECT_EQ(got->runtime_models_dir, dir.path().string() + "/C:/App/runtime-models");
  EXPECT_EQ(got->punctuation_model_path, dir.path().string() + "/C:/App/runtime-models/punct/model.int8.onnx");
  // The byte FF cannot occur in UTF-8, so it becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(runtime_models_resolve(ok("/x"), ok("/opt/t\xFFx/tavro"))->runtime_models_dir,
            "/opt/t\xEF\xBF\xBDx/runtime-models");
}

TEST(RuntimeModels, FailuresNameWhatCouldNotBeFound) {
  // The last case has a bare file name, for which has_parent_path is false.
  const struct {
    std::expected<fs::path, std::string> resource, exe;
    const char* error;
  } cases[] = {
      {std::unexpected("no shell path"), ok("/opt/tavro"), "Failed to resolve app resource dir: no shell path"},
      {ok("/r"), std::unexpected("No such file or directory"),
       "Failed to resolve current exe: No such file or directory"},
      {ok("/r"), ok("tavro"), "Failed to resolve current exe dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime_models_resolve(c.resource, c.exe).error(), c.error);
}

}  // namespace
}  // namespace tavro::vantor
