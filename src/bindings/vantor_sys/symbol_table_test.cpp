#include "bindings/vantor_sys/symbol_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "bindings/vantor_sys/elf_needed.h"
#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::TempDir;

struct Warnings {
  std::vector<std::string> lines;
  LoaderWarning sink() {
    return [this](std::string_view target, std::string_view text) {
      lines.push_back(std::string(target) + " " + std::string(text));
    };
  }
};

TEST(SymbolTable, LoadsTheEngineAndResolvesEveryEntryPoint) {
  DllSearchPath search;
  Warnings w;
  auto table = vantor_symbol_table_load(vantor::testing::built_engine_library(), search, w.sink());
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_NE(table->library, nullptr);
  EXPECT_NE(table->vantor_config_init, nullptr);
  EXPECT_NE(table->vantor_stream_destroy, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(table->vantor_run), dlsym(table->library, "vantor_run"));
  EXPECT_TRUE(w.lines.empty());
  EXPECT_EQ(search.folders(), (std::vector<fs::path>{vantor::testing::built_engine_library().parent_path()}));
  // Loading again only adds a reference: the same module, the same entry points.
  auto again = vantor_symbol_table_load(vantor::testing::built_engine_library(), search, w.sink());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->vantor_init, table->vantor_init);
}

TEST(SymbolTable, MissingLastExportIsNamed) {
  DllSearchPath search;
  auto table = vantor_symbol_table_load(vantor::testing::engine_without_stream_destroy(), search, {});
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().rfind("Failed to get vantor_stream_destroy: dlsym failed: ", 0), 0u) << table.error();
  EXPECT_NE(table.error().find("vantor_stream_destroy"), std::string::npos);
}

TEST(SymbolTable, LoadFailuresCarryTheLoaderText) {
  TempDir dir;
  vantor::testing::write_text(dir / "libvantor.so", "this is not a shared object, only text pretending to be one");
  DllSearchPath search;
  Warnings w;
  auto not_elf = vantor_symbol_table_load(dir / "libvantor.so", search, w.sink());
  ASSERT_FALSE(not_elf.has_value());
  EXPECT_EQ(not_elf.error().rfind("Failed to load library: dlopen failed: " + (dir / "libvantor.so").string(), 0), 0u)
      << not_elf.error();

  EXPECT_EQ(vantor_symbol_table_load("libvantor.so", search, w.sink()).error(), "Invalid DLL path: no parent directory");

  auto missing = vantor_symbol_table_load(dir / "gone/libvantor.so", search, w.sink());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind("Failed to load library: dlopen failed: ", 0), 0u);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0], std::string(kLoaderLogTarget) + " DllSearchPath::add failed for: " + (dir / "gone").string());
}

TEST(SymbolTable, DependenciesAreFoundThroughTheSearchFolders) {
  const fs::path probe = fs::path(TAVRO_TESTLIBS_DIR) / "probe/libtavro_dep_probe.so";
  const fs::path helper_dir = fs::path(TAVRO_TESTLIBS_DIR) / "helper";
  ASSERT_EQ(elf_needed_libraries(probe).front(), "libtavro_dep_helper.so");

  DllSearchPath without;
  auto failed = vantor_symbol_table_load(probe, without, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("libtavro_dep_helper.so"), std::string::npos) << failed.error();

  DllSearchPath with;
  ASSERT_TRUE(with.add(helper_dir));
  auto loaded = vantor_symbol_table_load(probe, with, {});
  ASSERT_FALSE(loaded.has_value());
  // It loaded; it is only not an engine.
  EXPECT_EQ(loaded.error().rfind("Failed to get vantor_config_init: dlsym failed: ", 0), 0u) << loaded.error();
  void* handle = dlopen(probe.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto value = reinterpret_cast<int (*)()>(dlsym(handle, "tavro_dep_probe_value"));
  EXPECT_EQ(value(), 42);
}

TEST(ElfNeeded, ReadsTheEnginesDependenciesAndToleratesJunk) {
  const auto needed = elf_needed_libraries(vantor::testing::built_engine_library());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libpocketsphinx.so.3"), needed.end());
  TempDir dir;
  vantor::testing::write_text(dir / "junk", std::string("\x7f" "ELF", 4) + std::string(100, '\x02'));
  EXPECT_TRUE(elf_needed_libraries(dir / "junk").empty());
  EXPECT_TRUE(elf_needed_libraries(dir / "missing").empty());
}

}  // namespace
}  // namespace tavro::vantor_sys
