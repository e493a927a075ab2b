#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <string>

#include "platform/elf_needed.h"
#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::write_text;

// Two test libraries: the probe needs the helper and carries no run path, so
// only the search folders can find the helper.
const fs::path kProbe = fs::path(TAVRO_TESTLIBS_DIR) / "probe/libtavro_dep_probe.so";
const fs::path kHelperDir = fs::path(TAVRO_TESTLIBS_DIR) / "helper";

TEST(LibrarySearchPath, KeepsOrderOnceEachAndRefusesWhatIsNotAFolder) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  write_text(dir / "file", "x");
  LibrarySearchPath list;
  EXPECT_TRUE(list.add(dir / "b"));
  EXPECT_TRUE(list.add(dir / "a"));
  EXPECT_TRUE(list.add(dir / "b"));
  EXPECT_FALSE(list.add(dir / "file"));
  EXPECT_FALSE(list.add(dir / "missing"));
  EXPECT_EQ(list.folders(), (std::vector<fs::path>{dir / "b", dir / "a"}));
}

TEST(LoadLibrary, DependenciesAreFoundOnlyThroughTheSearchFolders) {
  const auto needed = elf_needed_libraries(kProbe);
  ASSERT_NE(std::find(needed.begin(), needed.end(), "libtavro_dep_helper.so"), needed.end());

  LibrarySearchPath without;
  auto failed = load_library(kProbe, without);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().rfind("dlopen failed: ", 0), 0u) << failed.error();
  EXPECT_NE(failed.error().find("libtavro_dep_helper.so"), std::string::npos) << failed.error();

  LibrarySearchPath with;
  ASSERT_TRUE(with.add(kHelperDir));
  auto loaded = load_library(kProbe, with);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  auto value = library_symbol(*loaded, "tavro_dep_probe_value");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(reinterpret_cast<int (*)()>(*value)(), 42);
  EXPECT_NE(dlopen(kProbe.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  auto missing = library_symbol(*loaded, "no_such_symbol");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind("dlsym failed: ", 0), 0u) << missing.error();
  EXPECT_NE(missing.error().find("no_such_symbol"), std::string::npos);
}

TEST(ElfNeeded, ReadsDependenciesAndToleratesJunk) {
  const auto needed = elf_needed_libraries(kProbe);
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libtavro_dep_helper.so"), needed.end());
  TempDir dir;
  write_text(dir / "junk", std::string("\x7f" "ELF", 4) + std::string(100, '\x02'));
  EXPECT_TRUE(elf_needed_libraries(dir / "junk").empty());
  EXPECT_TRUE(elf_needed_libraries(dir / "missing").empty());
}

// Only the headers and names are read, wherever in the file they lie: a
// library padded out to 4 GiB (sparse, so it costs no disk) still gives its
// names, where a whole-file read would have to hold all of it.
TEST(ElfNeeded, ReadsOnlyThePiecesItNeedsOfAHugeFile) {
  TempDir dir;
  const fs::path huge = dir / "libhuge.so";
  fs::copy_file(kProbe, huge);
  fs::resize_file(huge, std::uintmax_t{4} << 30);
  EXPECT_EQ(elf_needed_libraries(huge), elf_needed_libraries(kProbe));
}

// A file cut short anywhere before the end of its names gives no list, not
// a list of what happened to stand there.
TEST(ElfNeeded, ATruncatedFileGivesNoList) {
  const auto whole = elf_needed_libraries(kProbe);
  ASSERT_FALSE(whole.empty());
  TempDir dir;
  const auto size = fs::file_size(kProbe);
  // In the header, after it, past the program headers, and inside the
  // dynamic segment (which the probe carries near 11.8 KB in).
  for (std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{10}, std::uintmax_t{sizeof(Elf64_Ehdr)}, std::uintmax_t{600},
                             std::uintmax_t{11900}}) {
    const fs::path copy = dir / ("cut" + std::to_string(cut));
    fs::copy_file(kProbe, copy);
    fs::resize_file(copy, std::min(cut, size));
    EXPECT_TRUE(elf_needed_libraries(copy).empty()) << cut;
  }
}

}  // namespace
}  // namespace tavro::platform
