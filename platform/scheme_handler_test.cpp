/*
 * Tests the text builders on literal strings and the registrar on files in a temporary folder. The
 * builder tests compare whole texts or an exact Exec line, so escaping, line order and blank lines
 * all count. The registrar tests go through make_desktop_entry_registrar and then look at the
 * disk: contents, inode and leftover files.
 */
#include "platform/scheme_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Only names paths and creates no folders, so each test decides what exists before registering.
DesktopEntryFiles files_in(const TempDir& dir, std::filesystem::path program = "/opt/Tavro/tavro-desktop") {
  return DesktopEntryFiles{dir / "data/applications", dir / "config/mimeapps.list",
                           "com.brantoric.tavrodesktop-handler.desktop", "Tavro", std::move(program)};
}

TEST(SchemeHandler, TheEntryNamesTheProgramAsHandlerOfEachScheme) {
  TempDir dir;
  auto entry = scheme_handler_entry(files_in(dir), {"tavro"});
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=Tavro\nExec=\"/opt/Tavro/tavro-desktop\" %u\n"
            "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/tavro;\n");
}

TEST(SchemeHandler, TheProgramPathIsQuotedSoThatItRunsAsItself) {
  TempDir dir;
  // The path holds a space and each character that needs escaping: $, %, a double quote, a
  // backslash and a backquote.
  auto entry = scheme_handler_entry(files_in(dir, "/home/a b/$HOME/100%/x\"y\\z`"), {"tavro"});
  ASSERT_TRUE(entry.has_value()) << entry.error();
  // Reserved characters escaped inside the quotes, then the backslashes of
  // the string value doubled and '%' doubled.
  EXPECT_NE(entry->find("Exec=\"/home/a b/\\\\$HOME/100%%/x\\\\\"y\\\\\\\\z\\\\`\" %u\n"), std::string::npos) << *entry;
  // Unchecked, the newline would turn the rest of the path into an Exec key of its own.
  auto control = scheme_handler_entry(files_in(dir, "/opt/a\nExec=evil"), {"tavro"});
  ASSERT_FALSE(control.has_value());
  EXPECT_EQ(control.error(), "the path /opt/a\nExec=evil holds a control character");
}

TEST(SchemeHandler, MimeappsKeepsOtherLinesAndPutsOursFirst) {
  const std::string current =
      "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/tavro=old.desktop;\n\n"
      "[Added Associations]\nx-scheme-handler/tavro=old.desktop;\n\n[Removed Associations]\nimage/png=gimp.desktop;\n";
  // old.desktop disappears from the defaults but stays second in the associations; the text/html
  // line and the removed associations come through untouched.
  EXPECT_EQ(mimeapps_with_handler(current, "ours.desktop", {"tavro"}),
            "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/tavro=ours.desktop;\n\n"
            "[Added Associations]\nx-scheme-handler/tavro=ours.desktop;old.desktop;\n\n"
            "[Removed Associations]\nimage/png=gimp.desktop;\n");
  EXPECT_EQ(mimeapps_with_handler("", "ours.desktop", {"tavro"}),
            "[Default Applications]\nx-scheme-handler/tavro=ours.desktop;\n\n"
            "[Added Associations]\nx-scheme-handler/tavro=ours.desktop;\n");
  // Merging into its own result must change nothing, or the registrar would rewrite mimeapps.list
  // each time it runs.
  const std::string once = mimeapps_with_handler("", "ours.desktop", {"tavro"});
  EXPECT_EQ(mimeapps_with_handler(once, "ours.desktop", {"tavro"}), once);
}

TEST(SchemeHandler, RegisteringWritesBothFilesAndRewritesNothingUnchanged) {
  TempDir dir;
  std::filesystem::create_directories(dir / "config");
  // Has no [Added Associations] group, so registering must append one after a blank line.
  // data/applications does not exist either and has to be created.
  write_text(dir / "config/mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop;\n");
  auto registrar = make_desktop_entry_registrar(files_in(dir));
  ASSERT_TRUE(registrar->register_schemes({"tavro"}).has_value());
  const auto entry = dir / "data/applications/com.brantoric.tavrodesktop-handler.desktop";
  EXPECT_NE(read_text(entry).find("MimeType=x-scheme-handler/tavro;\n"), std::string::npos);
  EXPECT_EQ(read_text(dir / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/tavro="
            "com.brantoric.tavrodesktop-handler.desktop;\n\n[Added Associations]\nx-scheme-handler/tavro="
            "com.brantoric.tavrodesktop-handler.desktop;\n");

  // A rewrite would rename a new file over the entry: a new inode.
  struct stat before {};
  ASSERT_EQ(::stat(entry.c_str(), &before), 0);
  ASSERT_TRUE(registrar->register_schemes({"tavro"}).has_value());
  struct stat after {};
  ASSERT_EQ(::stat(entry.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // Checked after both registrations: the temporary file must have been renamed away.
  for (const auto& file : std::filesystem::directory_iterator(dir / "data/applications"))
    EXPECT_FALSE(file.path().string().ends_with(".tmp")) << file.path();
}

TEST(SchemeHandler, AFolderThatCannotBeMadeIsTheError) {
  TempDir dir;
  // A regular file named data makes it impossible to create data/applications below it.
  write_text(dir / "data", "a file where the folder goes");
  auto registered = make_desktop_entry_registrar(files_in(dir))->register_schemes({"tavro"});
  ASSERT_FALSE(registered.has_value());
  // Compares only the start, since the rest is the system's own error text. The applications
  // folder is the one named because the entry is written before mimeapps.list.
  EXPECT_TRUE(registered.error().starts_with("cannot create " + (dir / "data/applications").string())) << registered.error();
}

}  // namespace
}  // namespace tavro::platform
