/*
 * Checks how the back-end folder is chosen and which library file is taken from it, using empty
 * files in temporary folders, since only existence matters and nothing is loaded. Several tests
 * feed the result of engine_backend_dir_resolve to engine_dll_find, the same order in which the
 * loader calls them.
 */
#include "bindings/vantor_sys/engine_dll.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::TempDir;
using vantor::testing::write_text;

TEST(EngineBackendDir, FirstExistingCandidateWinsWhateverElseExists) {
  TempDir base;
  // This is the last of the four names, so it wins only while the others are missing; creating the
  // first name below must then take over.
  fs::create_directories(base / "plugins/vantor/linux-x64-sdk-vulkan-release");
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::nullopt), base / "plugins/vantor/linux-x64-sdk-vulkan-release");
  fs::create_directories(base / "plugins/vantor/vantor-linux-x64-sdk-release");
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::nullopt), base / "plugins/vantor/vantor-linux-x64-sdk-release");
  // Existence is all that counts: a file under a later name wins over nothing.
  TempDir other;
  fs::create_directories(other / "plugins/vantor");
  write_text(other / "plugins/vantor/linux-x64-sdk-release", "");
  EXPECT_EQ(engine_backend_dir_resolve(other.path(), std::string()), other / "plugins/vantor/linux-x64-sdk-release");
}

TEST(EngineBackendDir, GivenFolderTextIsUsedUnlessBlank) {
  TempDir base;
  // None of the candidates exists in this test, so this is the first name, returned although there
  // is no such folder.
  const fs::path fallback = base / "plugins/vantor/vantor-linux-x64-sdk-release";
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::nullopt), fallback);
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::string("   ")), fallback);
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::string("\t\xE3\x80\x80")), fallback);  // ideographic space
  // The leading space stays: blankness is judged on the whole text, but the text itself is not
  // trimmed.
  EXPECT_EQ(engine_backend_dir_resolve(base.path(), std::string(" /opt/engine")), fs::path(" /opt/engine"));
}

// The files appear in reverse order of preference and the earlier ones stay, so each step proves
// that the new place beats those already filled.
TEST(EngineDllFind, CandidatesInOrder) {
  TempDir dir;
  EXPECT_EQ(engine_dll_find(dir.path()).error(), "vantor DLL not found under backend dir: " + dir.path().string());
  write_text(dir / "libvantor.so", "");
  EXPECT_EQ(*engine_dll_find(dir.path()), dir / "libvantor.so");
  fs::create_directories(dir / "lib");
  write_text(dir / "lib/libvantor.so", "");
  EXPECT_EQ(*engine_dll_find(dir.path()), dir / "lib/libvantor.so");
  fs::create_directories(dir / "bin");
  write_text(dir / "bin/libvantor.so", "");
  EXPECT_EQ(*engine_dll_find(dir.path()), dir / "bin/libvantor.so");
}

TEST(EngineDllFind, AFilePathIsTheLibraryItselfAndAMissingPathFails) {
  TempDir dir;
  write_text(dir / "custom.so", "");
  // The resolver passes a file path through like a folder; engine_dll_find is the one that
  // recognises it as the library itself.
  const auto resolved = engine_backend_dir_resolve(dir.path(), (dir / "custom.so").string());
  EXPECT_EQ(*engine_dll_find(resolved), dir / "custom.so");
  const fs::path missing = dir / "nowhere";
  EXPECT_EQ(engine_dll_find(engine_backend_dir_resolve(dir.path(), missing.string())).error(),
            "vantor DLL not found under backend dir: " + missing.string());
}

// Resolving never fails, so an empty installation shows up only in the look-up, whose error names
// the folder tried first.
TEST(EngineDllFind, EmptyVantorFolderNamesTheFirstCandidate) {
  TempDir base;
  fs::create_directories(base / "plugins/vantor");
  EXPECT_EQ(engine_dll_find(engine_backend_dir_resolve(base.path(), std::nullopt)).error(),
            "vantor DLL not found under backend dir: " + (base / "plugins/vantor/vantor-linux-x64-sdk-release").string());
}

}  // namespace
}  // namespace tavro::vantor_sys
