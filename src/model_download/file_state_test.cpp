/*
 * Checks the reported state of one model against folders and markers laid out by hand in a
 * temporary data folder. The tests place files with put(), write a marker with marker() where one
 * is wanted, and read the result through query(). They cover a marker that is obeyed, one that is
 * damaged, and ones whose path is gone or leads outside the model's folder, where the search of
 * the folder has to answer instead.
 */
#include "model_download/file_state.h"

#include <gtest/gtest.h>

#include "model_download/paths.h"
#include "records/complete_marker.h"
#include "tests/support/temp_dir.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_text;

class FileStateTest : public testing::Test {
 protected:
  fs::path model_dir() const { return dir_ / "models/transcription/m"; }
  void put(const std::string& relative, const std::string& text = "x") {
    const fs::path path = model_dir() / relative;
    fs::create_directories(path.parent_path());
    write_text(path, text);
  }
  // Writes a valid marker but none of the files it names, so a test can let it point to anything.
  // Calling it again replaces the earlier marker.
  void marker(const std::string& whisper, std::optional<std::string> coreml = std::nullopt) {
    put(".complete.json", records::write_complete_marker({.model_id = "m",
                                                          .download_name = "m.zip",
                                                          .downloaded_at = 1'700'000'000'000,
                                                          .bytes = 4096,
                                                          .whisper_model_path = whisper,
                                                          .core_ml_model_dir = std::move(coreml),
                                                          .archive_sha256 = std::nullopt}));
  }
  // A failed query is recorded as a test failure and gives an empty state, so the caller's checks
  // can still run.
  TranscriptionModelFileState query() {
    auto state = model_file_state_query(dir_.path(), "m");
    EXPECT_TRUE(state.has_value()) << state.error();
    return state.value_or(TranscriptionModelFileState{});
  }
  std::string absolute(const std::string& relative) const { return path_text(dir_ / relative); }

  TempDir dir_;
};

TEST_F(FileStateTest, ANeverDownloadedModelHasOnlyItsFolderText) {
  const TranscriptionModelFileState state = query();
  EXPECT_EQ(state, (TranscriptionModelFileState{.model_id = "m", .model_dir = "models/transcription/m"}));
  EXPECT_EQ(write_file_state(state),
            R"({"modelId":"m","modelDir":"models/transcription/m","downloaded":false,"hasCompleteMarker":false,)"
            R"("whisperModelPath":null,"coreMlModelDir":null,"absoluteWhisperModelPath":null,)"
            R"("absoluteCoreMlModelDir":null,"completedAt":null,"bytes":null})");
}

TEST_F(FileStateTest, AnInstalledModelIsReportedFromItsMarker) {
  put("ggml.bin");
  // A second .bin that sorts before ggml.bin, so that a plain search has another candidate and the
  // marker's choice counts.
  put("b.bin");
  put("enc.mlmodelc/model.mil");
  marker("models/transcription/m/ggml.bin", "models/transcription/m/enc.mlmodelc");
  const TranscriptionModelFileState state = query();
  EXPECT_TRUE(state.downloaded);
  EXPECT_TRUE(state.has_complete_marker);
  EXPECT_EQ(state.whisper_model_path, "models/transcription/m/ggml.bin");
  EXPECT_EQ(state.absolute_whisper_model_path, absolute("models/transcription/m/ggml.bin"));
  EXPECT_EQ(state.core_ml_model_dir, "models/transcription/m/enc.mlmodelc");
  EXPECT_EQ(state.absolute_core_ml_model_dir, absolute("models/transcription/m/enc.mlmodelc"));
  EXPECT_EQ(state.completed_at, 1'700'000'000'000u);
  EXPECT_EQ(state.bytes, 4096u);
}

TEST_F(FileStateTest, ADamagedMarkerCountsAsNoneAndTheFolderIsSearched) {
  put("small.bin");
  // The closing brace is missing, so parsing fails. The model is still found by the search, but
  // the time and size are known only from a marker and stay unset.
  put(".complete.json", "{\"modelId\":\"m\"");
  const TranscriptionModelFileState state = query();
  EXPECT_TRUE(state.downloaded);
  EXPECT_FALSE(state.has_complete_marker);
  EXPECT_EQ(state.whisper_model_path, "models/transcription/m/small.bin");
  EXPECT_FALSE(state.completed_at.has_value());
  EXPECT_FALSE(state.bytes.has_value());
}

TEST_F(FileStateTest, AMarkedFileThatIsGoneGivesWayToAnotherBin) {
  put("other.bin");
  // The marker itself is valid, so has_complete_marker stays true although its path is replaced by
  // the search result.
  marker("models/transcription/m/gone.bin");
  const TranscriptionModelFileState state = query();
  EXPECT_TRUE(state.has_complete_marker);
  EXPECT_EQ(state.whisper_model_path, "models/transcription/m/other.bin");
}

TEST_F(FileStateTest, AMarkedPathOutsideTheModelFolderIsNotReported) {
  put("inside.bin");
  write_text(dir_ / "outside.bin", "x");
  fs::create_directories(dir_ / "models/transcription/n");
  write_text(dir_ / "models/transcription/n/neighbour.bin", "x");
  // Three ways out: an absolute path, which replaces the data folder when joined to it; a file in
  // the data folder but above the model; and a path that begins with the model's folder yet
  // resolves to its neighbour "n". inside.bin must be reported each time.
  for (const std::string named : {"/etc/hostname", "outside.bin", "models/transcription/m/../n/neighbour.bin"}) {
    marker(named);
    const TranscriptionModelFileState state = query();
    EXPECT_EQ(state.whisper_model_path, "models/transcription/m/inside.bin") << named;
  }
}

TEST_F(FileStateTest, AMarkedLinkLeadingOutOfTheFolderIsNotReported) {
  write_text(dir_ / "outside.bin", "x");
  fs::create_directories(model_dir());
  // The link lies in the model's folder but its target does not, so only resolving it shows the
  // difference. Its name does not end in .bin, so the folder search cannot pick it up either and
  // nothing counts as downloaded.
  fs::create_symlink(dir_ / "outside.bin", model_dir() / "link.model");
  marker("models/transcription/m/link.model");
  const TranscriptionModelFileState state = query();
  EXPECT_FALSE(state.downloaded);
  EXPECT_TRUE(state.has_complete_marker);
}

TEST_F(FileStateTest, AnInvalidIdIsRefusedBeforeAnyLookup) {
  // Used as a folder name, ".." would lead out of the folder that holds the models.
  auto state = model_file_state_query(dir_.path(), "..");
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "Invalid local transcription model id: ..");
}

}  // namespace
}  // namespace tavro::model_download
