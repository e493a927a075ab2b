// Unpacking archives made by the zip tool (and, for names no tool writes,
// by the record builder) into the staging folder and then into place.
#include "model_download/extract.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model_download/paths.h"
#include "model_download/testing/model_archive.h"
#include "tests/support/run_command.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/temp_dir.h"
#include "zip/testing/zip_builder.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using model_download_testing::ArchiveFile;
using model_download_testing::zip_archive;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Each test gets a fresh temporary folder in which the archive is dir_/m.part, the data folder is
// dir_/data and the model id is "m". model_dir() and staging_dir() spell the layout out instead of
// asking model_paths, so a change of the folder layout there makes these tests fail.
class ExtractTest : public testing::Test {
 protected:
  // Writes the bytes to m.part, so a second call in one test replaces the first archive. Of the
  // install layout only the folder that holds the models is made here: a test that needs an
  // installed model creates model_dir() itself. `canceled` stays empty, and `bytes` is the size of
  // the archive, not of what it unpacks to.
  ExtractRequest request_for(const std::string& archive_bytes) {
    write_text(dir_ / "m.part", archive_bytes);
    const ModelPaths paths = model_paths(dir_ / "data", "m");
    fs::create_directories(paths.models_root);
    return ExtractRequest{.archive = dir_ / "m.part",
                          .staging_dir = paths.staging_dir,
                          .model_dir = paths.model_dir,
                          .model_id = "m",
                          .download_name = "ggml-small.zip",
                          .verified_sha256 = std::nullopt,
                          .downloaded_at = 1'700'000'000'000,
                          .bytes = archive_bytes.size()};
  }
  // The short way for archives the zip tool can make. Tests that need damaged fields or odd names
  // build the bytes with zip_testing and call model_archive_extract themselves.
  std::expected<ExtractResult, std::string> extract(const std::vector<ArchiveFile>& files) {
    return model_archive_extract(request_for(zip_archive(dir_.path(), files)));
  }
  fs::path model_dir() const { return dir_ / "data/models/transcription/m"; }
  fs::path staging_dir() const { return dir_ / "data/models/transcription/m.extracting"; }

  TempDir dir_;
};

TEST_F(ExtractTest, ATopLevelBinIsInstalledWithTheMarkerInItsWrittenForm) {
  ExtractRequest request = request_for(zip_archive(dir_.path(), {{"ggml-small.bin", "weights"}}));
  // Upper and lower case are mixed because the marker must carry the digest exactly as given; a
  // marker written in one case would not match below.
  request.verified_sha256 = "ABCdef";
  auto result = model_archive_extract(request);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->whisper_model_path, "models/transcription/m/ggml-small.bin");
  EXPECT_FALSE(result->core_ml_model_dir.has_value());
  EXPECT_EQ(read_text(model_dir() / "ggml-small.bin"), "weights");
  EXPECT_FALSE(fs::exists(staging_dir()));
  // The whole text is compared, so key order, the indent of two spaces and the absence of a final
  // newline are all fixed here. An absent Core ML folder is written as null rather than left out.
  // "bytes" is the archive's size, not the 7 bytes of "weights".
  EXPECT_EQ(read_text(model_dir() / ".complete.json"),
            "{\n"
            "  \"modelId\": \"m\",\n"
            "  \"downloadName\": \"ggml-small.zip\",\n"
            "  \"downloadedAt\": 1700000000000,\n"
            "  \"bytes\": " + std::to_string(request.bytes) + ",\n"
            "  \"whisperModelPath\": \"models/transcription/m/ggml-small.bin\",\n"
            "  \"coreMlModelDir\": null,\n"
            "  \"archiveSha256\": \"ABCdef\"\n"
            "}");
  EXPECT_TRUE(fs::exists(dir_ / "m.part")) << "the archive itself is left to the download";
}

TEST_F(ExtractTest, AnUnverifiedArchiveWritesANullDigest) {
  auto result = extract({{"ggml-small.bin", "w"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_NE(read_text(model_dir() / ".complete.json").find("\"archiveSha256\": null"), std::string::npos);
}

// The .bin inside enc.mlmodelc comes first in the list, so taking the first .bin met would give
// the wrong model. The file in models/ must be chosen, and the .mlmodelc folder itself is reported
// as the Core ML part.
TEST_F(ExtractTest, TheCoreMlFolderIsFoundAndItsBinIsNeverTheModel) {
  auto result = extract({{"enc.mlmodelc/weights.bin", "c"}, {"models/small.bin", "w"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->whisper_model_path, "models/transcription/m/models/small.bin");
  EXPECT_EQ(result->core_ml_model_dir, "models/transcription/m/enc.mlmodelc");
  EXPECT_NE(read_text(model_dir() / ".complete.json").find("\"coreMlModelDir\": \"models/transcription/m/enc.mlmodelc\""),
            std::string::npos);
}

// Neither entry counts as a model: a name that is nothing but ".bin" is no .bin file. The search
// fails after unpacking but before the rename, which is why readme.txt remains in the staging
// folder while old.bin is still installed.
TEST_F(ExtractTest, WithoutABinTheStagingFolderStaysAndTheInstalledModelIsUntouched) {
  write_text(dir_ / "old.bin", "old");
  fs::create_directories(model_dir());
  write_text(model_dir() / "old.bin", "old");
  auto result = extract({{"readme.txt", "no model here"}, {".bin", "not a .bin file"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Downloaded model archive does not contain a .bin model file");
  EXPECT_TRUE(fs::exists(staging_dir() / "readme.txt"));
  EXPECT_EQ(read_text(model_dir() / "old.bin"), "old");
}

TEST_F(ExtractTest, AnInstalledModelIsReplacedWhole) {
  fs::create_directories(model_dir());
  // The new archive has no stale.bin, so the file would survive if the content were merged into
  // the old folder instead of taking its place.
  write_text(model_dir() / "stale.bin", "old");
  auto result = extract({{"new.bin", "new"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(fs::exists(model_dir() / "stale.bin"));
  EXPECT_EQ(read_text(model_dir() / "new.bin"), "new");
}

// An archive may bring a file under the marker's own name. The marker therefore has to be written
// after the entries are unpacked; in the other order the archive's text would end up as the
// marker.
TEST_F(ExtractTest, TheArchivesOwnMarkerIsOverwritten) {
  auto result = extract({{".complete.json", "{\"forged\":true}"}, {"a.bin", "w"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(read_text(model_dir() / ".complete.json").starts_with("{\n  \"modelId\": \"m\""));
}

TEST_F(ExtractTest, UnsafeNamesAndLinksAreSkippedWhileTheRestIsUnpacked) {
  zip_testing::BuiltEntry link = zip_testing::stored_entry("evil-link.bin", "/etc/passwd");
  // The upper 16 bits of the external attributes hold the Unix mode: octal 0120000 is the type of
  // a symbolic link and 0777 its permissions. The entry's data, "/etc/passwd", is then the link's
  // target.
  link.external_attributes = 0120777u << 16;
  const std::string archive = zip_testing::build_zip({
      zip_testing::stored_entry("/abs.bin", "a"),
      zip_testing::stored_entry("C:/drive.bin", "c"),
      zip_testing::stored_entry("../escape.bin", "e"),
      zip_testing::stored_entry("sub/../inside.bin", "i"),
      zip_testing::stored_entry("..\\back.bin", "b"),
      // Cut at its NUL, the name would be "cut".
      zip_testing::stored_entry(std::string("cut\0model.bin", 13), "n"),
      link,
      zip_testing::stored_entry("win\\model.bin", "w"),
  });
  // Every entry but the last must be passed over without failing the whole archive. In
  // "win\model.bin" the backslash counts as a separator, so it lands as win/model.bin, and being
  // the only .bin left it must be the model.
  auto result = model_archive_extract(request_for(archive));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->whisper_model_path, "models/transcription/m/win/model.bin");
  std::vector<std::string> installed;
  // The whole tree is listed, so any skipped entry that was created inside the model folder after
  // all shows up as an extra name. Folders are listed too, hence "win" beside "win/model.bin".
  for (const auto& entry : fs::recursive_directory_iterator(model_dir())) {
    installed.push_back(entry.path().lexically_relative(model_dir()).string());
  }
  // A directory iterator gives its entries in no fixed order.
  std::ranges::sort(installed);
  EXPECT_EQ(installed, (std::vector<std::string>{".complete.json", "win", "win/model.bin"}));
  EXPECT_FALSE(fs::exists(dir_ / "escape.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "data/models/escape.bin"));
}

TEST_F(ExtractTest, ADamagedEntryNamesTheFileAndTheReadersError) {
  zip_testing::BuiltEntry bad = zip_testing::stored_entry("a.bin", "0123456789");
  // The data stays intact and only the recorded checksum is wrong. It appears in the error as
  // eight digits, 00000001, followed by the value computed from "0123456789". The path named is
  // the one in the staging folder, since the failure comes before the rename.
  bad.crc32 = 1;
  auto result = model_archive_extract(request_for(zip_testing::build_zip({bad})));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to extract file " + (staging_dir() / "a.bin").string() +
                                ": CRC-32 mismatch: expected 00000001, got a684c7c6");
}

TEST_F(ExtractTest, AnEncryptedEntryIsAReadErrorWithItsIndex) {
  zip_testing::BuiltEntry locked = zip_testing::stored_entry("b.bin", "x");
  // Bit 0 of a zip entry's flags marks it as encrypted. The locked entry is the second one and the
  // error calls it entry 1, so indexes count from 0.
  locked.flags |= 1;
  auto result = model_archive_extract(
      request_for(zip_testing::build_zip({zip_testing::stored_entry("a.bin", "x"), locked})));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to read zip entry 1: encrypted entries are not supported");
}

TEST_F(ExtractTest, EntriesDeclaringMoreThanTheBoundAreRefusedBeforeUnpacking) {
  zip_testing::BuiltEntry huge = zip_testing::stored_entry("huge.bin", "");
  huge.method = 8;
  // The length is given because the data ends in a NUL, which would otherwise cut the string after
  // one byte.
  huge.payload = std::string("\x03\x00", 2);
  // Half the bound plus one is 17179869185 bytes. One such entry is within the bound of
  // 34359738368, but two declare 34359738370, so only the sum over the entries can cause the
  // refusal. Sizes this large do not fit the 32-bit fields of a plain zip, hence the zip64 option.
  huge.uncompressed_size = max_unpacked_bytes / 2 + 1;
  auto result = model_archive_extract(
      request_for(zip_testing::build_zip({zip_testing::stored_entry("a.bin", "x"), huge, huge}, {.zip64 = true})));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to read downloaded zip: its entries unpack to more than 34359738368 bytes");
  // a.bin comes first and is harmless, so unpacking entry by entry with a running total would have
  // written it before the bound was reached.
  EXPECT_FALSE(fs::exists(staging_dir() / "a.bin"));
}

TEST_F(ExtractTest, EntriesThatShareOneStreamAreRefusedBeforeAnythingIsWritten) {
  // One deflated stream of 1 MiB of zeros under three names: the archive
  // stays small while every name declares its size honestly.
  const zip_testing::BuiltEntry first = zip_testing::deflated_entry("a.bin", std::string(1 << 20, '\0'));
  std::vector<zip_testing::BuiltEntry> entries = {first};
  for (const char* name : {"b.bin", "c.bin"}) {
    zip_testing::BuiltEntry again = first;
    again.name = name;
    // Offset 0 is where the first entry's local header stands, so all three names lead to the same
    // data. Together they declare 3 MiB, far below max_unpacked_bytes, so the size bound cannot be
    // what refuses the archive.
    again.local_offset = 0;
    entries.push_back(again);
  }
  fs::create_directories(model_dir());
  write_text(model_dir() / "old.bin", "old");
  auto result = model_archive_extract(request_for(zip_testing::build_zip(entries)));
  ASSERT_FALSE(result.has_value()) << "unpacked " << result->whisper_model_path;
  EXPECT_EQ(result.error(), "Failed to read downloaded zip: the data of entries 0 and 1 overlap");
  // is_empty throws for a path that does not exist, so this also requires that the staging folder
  // was made before the refusal.
  EXPECT_TRUE(fs::is_empty(staging_dir()));
  EXPECT_EQ(read_text(model_dir() / "old.bin"), "old");
}

TEST_F(ExtractTest, AnArchiveThatDoesNotFitTheFreeSpaceIsRefusedBeforeWriting) {
  const fs::path models = dir_ / "data/models/transcription";
  fs::create_directories(models);
  const std::string archive = zip_testing::build_zip(
      {zip_testing::stored_entry("a.bin", "x"), zip_testing::deflated_entry("big.bin", std::string(4 << 20, '\0'))});
  // The outer optional tells whether the callback ran, the inner expected how the unpacking went;
  // both are asserted separately below.
  std::optional<std::expected<ExtractResult, std::string>> result;
  bool small_left = false;
  // The small file system is put at the folder that holds the models, so the staging folder is on
  // it while m.part is not. The entries need 1 + 4194304 = 4194305 bytes against a file system of
  // 1 MiB. The staging folder is looked at inside the callback, while that file system is in use.
  const bool mounted = testing_support::with_small_filesystem(models, 1 << 20, [&] {
    result = model_archive_extract(request_for(archive));
    small_left = fs::exists(staging_dir()) && fs::is_empty(staging_dir());
  });
  if (!mounted) GTEST_SKIP() << "a small file system needs root";
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value());
  // The free space depends on what the file system keeps for itself, so only the text on both
  // sides of that number is compared.
  EXPECT_TRUE(result->error().starts_with(
      "Failed to unpack downloaded zip: its entries unpack to 4194305 bytes, more than the "))
      << result->error();
  EXPECT_TRUE(result->error().ends_with(" bytes free")) << result->error();
  EXPECT_TRUE(small_left) << "nothing was unpacked";
}

TEST_F(ExtractTest, ACancelStopsTheUnpackingBetweenBlocksAndRemovesWhatWasWritten) {
  fs::create_directories(model_dir());
  write_text(model_dir() / "old.bin", "old");
  ExtractRequest request =
      request_for(zip_testing::build_zip({zip_testing::deflated_entry("big.bin", std::string(8 << 20, '\0'))}));
  int asked = 0;
  // The third question and any later one are answered with true. 8 MiB make 128 blocks of 64 KiB,
  // so the cancel falls early in the entry; a count above 3 would mean that the unpacking went on
  // after being told to stop.
  request.canceled = [&] { return ++asked >= 3; };
  auto result = model_archive_extract(request);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download canceled");
  EXPECT_EQ(asked, 3) << "stopped at the first look after the cancel";
  EXPECT_FALSE(fs::exists(staging_dir()));
  EXPECT_EQ(read_text(model_dir() / "old.bin"), "old") << "the installed model stays";
}

TEST_F(ExtractTest, NotAZipIsAReadError) {
  auto result = model_archive_extract(request_for("this is not a zip archive"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to read downloaded zip: no end of central directory record found");
}

// The same model in archives of every method, each made by a tool at test
// time: zip, 7zz, or the xz and zstd tools with the record builder.
struct MethodCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and must differ between cases.
  const char* name;
  std::vector<std::string> tool;  // run in the content folder with the archive's path after it; empty: builder
  std::uint16_t method = 0;        // for the builder
  // Run as a filter over the model's text when `tool` is empty; its output becomes the entry's
  // payload.
  std::vector<std::string> compressor = {};
};

class ExtractMethod : public ExtractTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(ExtractMethod, InstallsTheModelByteForByte) {
  const MethodCase& c = GetParam();
  std::string weights;
  // The product wraps at 32 bits and is reduced below 1000003, so the text looks irregular yet is
  // the same on every run: "0,427799," and so on.
  for (int i = 0; i < 20000; ++i) weights += std::to_string(i * 2654435761u % 1000003) + ",";
  std::string archive;
  if (!c.tool.empty()) {
    const fs::path content = dir_ / "content";
    fs::create_directories(content / "models");
    write_text(content / "models/ggml-small.bin", weights);
    // $1 is the content folder and $2 the archive, quoted so that spaces in them do no harm; the
    // "sh" after the command text fills $0. The parts of `tool` are joined unquoted and must be
    // plain words. For "stored" this gives: cd "$1" && zip -q -r -0 "$2" models. Starting in the
    // content folder makes the entry names begin with "models/".
    std::string command = "cd \"$1\" &&";
    for (const auto& part : c.tool) command += " " + part;
    command += " \"$2\" models";
    ASSERT_EQ(testing_support::run_command({"sh", "-c", command, "sh", content.string(), (dir_ / "t.zip").string()}), 0);
    archive = read_text(dir_ / "t.zip");
  } else {
    const auto compressed = testing_support::run_filter(c.compressor, weights);
    ASSERT_TRUE(compressed.has_value());
    archive = zip_testing::build_zip(
        {{.name = "models/ggml-small.bin", .method = c.method, .payload = *compressed, .content = weights}});
  }
  auto result = model_archive_extract(request_for(archive));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->whisper_model_path, "models/transcription/m/models/ggml-small.bin");
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
  EXPECT_TRUE(read_text(model_dir() / "models/ggml-small.bin") == weights);
}

// The last two cases have no `tool`, so their data goes through `compressor` and the record
// builder, with the method number given here. A missing zip or 7zz fails its cases rather than
// skipping them.
INSTANTIATE_TEST_SUITE_P(
    Methods, ExtractMethod,
    testing::Values(MethodCase{"stored", {"zip", "-q", "-r", "-0"}}, MethodCase{"deflate", {"zip", "-q", "-r", "-9"}},
                    MethodCase{"deflate64", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=Deflate64"}},
                    MethodCase{"bzip2", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=BZip2"}},
                    MethodCase{"lzma", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=LZMA"}},
                    MethodCase{"xz_by_7zz", {"7zz", "a", "-bd", "-bso0", "-tzip", "-mm=xz"}},
                    MethodCase{"xz_by_the_xz_tool", {}, 95, {"xz", "-c"}},
                    MethodCase{"zstd", {}, 93, {"zstd", "-q", "-c"}}),
    [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST(EnsureParentDir, CreatesTheParentOrNamesThePathWithoutOne) {
  TempDir dir;
  EXPECT_TRUE(ensure_parent_dir(dir / "a/b/c.bin").has_value());
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  // A bare file name has an empty parent path, which is refused instead of being read as the
  // current folder.
  EXPECT_EQ(ensure_parent_dir("c.bin").error(), "Invalid file path: c.bin");
  write_text(dir / "file", "x");
  // "file" is a regular file, so no folder can be made below it. The error names the parent that
  // could not be made, not the path asked for; what follows the colon comes from the system and is
  // not compared.
  EXPECT_TRUE(ensure_parent_dir(dir / "file/x/y.bin").error().starts_with("Failed to create dir " + (dir / "file/x").string() + ": "));
}

}  // namespace
}  // namespace tavro::model_download
