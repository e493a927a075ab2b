/*
 * Runs the loader against real files: the built engine, an engine lacking its last export, and
 * paths that cannot be loaded. Each test passes its own LibrarySearchPath in place of the
 * process-wide default, so folders added by one test do not show up in another's list.
 */
#include "bindings/vantor_sys/symbol_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "tests/support/log_capture.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::TempDir;

using platform::LibrarySearchPath;
using testing_support::LogCapture;

TEST(SymbolTable, LoadsTheEngineAndResolvesEveryEntryPoint) {
  LibrarySearchPath search;
  LogCapture log;
  auto table = vantor_symbol_table_load(vantor::testing::built_engine_library(), search);
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_NE(table->library, nullptr);
  EXPECT_NE(table->vantor_config_init, nullptr);
  EXPECT_NE(table->vantor_stream_destroy, nullptr);
  // A null check would still pass if two fields were swapped; comparing with a direct dlsym
  // look-up ties this field to its own name.
  EXPECT_EQ(reinterpret_cast<void*>(table->vantor_run), dlsym(table->library, "vantor_run"));
  EXPECT_TRUE(log.messages(std::string(kLoaderLogTarget)).empty());
  EXPECT_EQ(search.folders(), (std::vector<fs::path>{vantor::testing::built_engine_library().parent_path()}));
  // Loading again only adds a reference: the same module, the same entry points.
  auto again = vantor_symbol_table_load(vantor::testing::built_engine_library(), search);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->vantor_init, table->vantor_init);
}

// This export is the last name in the table, at index 17, and resolving stops at the first gap, so
// the error also shows that the 17 names before it were found.
TEST(SymbolTable, MissingLastExportIsNamed) {
  LibrarySearchPath search;
  auto table = vantor_symbol_table_load(vantor::testing::engine_without_stream_destroy(), search);
  ASSERT_FALSE(table.has_value());
  // rfind with position 0 yields 0 only when the text starts with the prefix; the system's own
  // wording after it is left open.
  EXPECT_EQ(table.error().rfind("Failed to get vantor_stream_destroy: dlsym failed: ", 0), 0u) << table.error();
  EXPECT_NE(table.error().find("vantor_stream_destroy"), std::string::npos);
}

TEST(SymbolTable, LoadFailuresCarryTheLoaderText) {
  TempDir dir;
  vantor::testing::write_text(dir / "libvantor.so", "this is not a shared object, only text pretending to be one");
  LibrarySearchPath search;
  LogCapture log;
  auto not_elf = vantor_symbol_table_load(dir / "libvantor.so", search);
  ASSERT_FALSE(not_elf.has_value());
  EXPECT_EQ(not_elf.error().rfind("Failed to load library: dlopen failed: " + (dir / "libvantor.so").string(), 0), 0u)
      << not_elf.error();

  EXPECT_EQ(vantor_symbol_table_load("libvantor.so", search).error(), "Invalid DLL path: no parent directory");

  auto missing = vantor_symbol_table_load(dir / "gone/libvantor.so", search);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind("Failed to load library: dlopen failed: ", 0), 0u);
  // The warning goes to the application log at warning level, nowhere else.
  const auto records = log.records();
  // Three loads ran but one warned: the temporary folder was added without trouble, and the bare
  // name returned before the search list was reached.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, shell::log::Level::Warn);
  EXPECT_EQ(records[0].target, kLoaderLogTarget);
  EXPECT_EQ(records[0].message, "DllSearchPath::add failed for: " + (dir / "gone").string());
}

}  // namespace
}  // namespace tavro::vantor_sys
