/*
 * Checks the folder functions by changing the real environment of the test process, one scope at a
 * time. ScopedEnv sets a variable and its destructor puts the former state back, so the cases
 * don't leak into each other. That works because the functions read the environment at each call.
 * The user-dirs test also writes a config folder of its own and points XDG_CONFIG_HOME at it.
 */
#include "base/xdg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace tavro::base {
namespace {

// Sets (or unsets, for nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv gave.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Held as a pointer, so the name must outlive the object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

struct FolderCase {
  const char* name;
  const char* variable;
  // Holds the function rather than its result, so that the environment is read inside the scope
  // that sets the variable.
  std::function<std::filesystem::path()> read;
  const char* below_home;
};

TEST(XdgFolders, AbsoluteVariableWinsOtherwiseTheFolderUnderHome) {
  ScopedEnv home("HOME", "/home/tester");
  const FolderCase cases[] = {
      {"data", "XDG_DATA_HOME", xdg_data_home, ".local/share"},
      {"config", "XDG_CONFIG_HOME", xdg_config_home, ".config"},
      {"cache", "XDG_CACHE_HOME", xdg_cache_home, ".cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ScopedEnv set(c.variable, "/srv/xdg");
      EXPECT_EQ(c.read(), "/srv/xdg");
    }
    // The cast gives the list one element type, as nullptr and string literals differ.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
      ScopedEnv set(c.variable, ignored);
      EXPECT_EQ(c.read(), std::filesystem::path("/home/tester") / c.below_home) << (ignored ? ignored : "(unset)");
    }
  }
}

TEST(XdgFolders, HomeFallsBackToThePasswdEntryWhenUnsetOrRelative) {
  for (const char* value : {static_cast<const char*>(nullptr), "relative"}) {
    ScopedEnv home("HOME", value);
    // The real home folder varies by machine, so the test asks only for an absolute path that is
    // not the ignored value.
    const auto dir = home_dir();
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_NE(dir, "relative");
  }
}

TEST(XdgFolders, RuntimeDirHasNoFallback) {
  {
    ScopedEnv set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(xdg_runtime_dir(), std::filesystem::path("/run/user/1000"));
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "run/user"}) {
    ScopedEnv set("XDG_RUNTIME_DIR", ignored);
    EXPECT_FALSE(xdg_runtime_dir().has_value());
  }
}

TEST(XdgFolders, UserDirsComeFromUserDirsDirsElseTheConventionalFolder) {
  // The process id keeps test processes running side by side out of each other's folder.
  const auto config = std::filesystem::temp_directory_path() / ("tavro-user-dirs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  {
    // The inner scope closes the stream, so the lines are on file before xdg_user_dir reads them.
    std::ofstream out(config / "user-dirs.dirs");
    out << "# written by xdg-user-dirs-update\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
           "XDG_MUSIC_DIR=\"/srv/music\"\n"
           "XDG_VIDEOS_DIR=\"relative/videos\"\n"
           "  XDG_DESKTOP_DIR=\"$HOME\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"$HOME/New\"\n";
  }
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  // VIDEOS has a relative value and falls back to its conventional folder, DOCUMENTS takes the
  // later of its two lines, PICTURES has no line, and TEMPLATES is not a known name.
  const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
      {"DOWNLOAD", "/home/tester/Fetched"}, {"MUSIC", "/srv/music"},
      {"VIDEOS", "/home/tester/Videos"},    {"DESKTOP", "/home/tester"},
      {"DOCUMENTS", "/home/tester/New"},    {"PICTURES", "/home/tester/Pictures"},
      {"TEMPLATES", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(xdg_user_dir(name), want) << name;
  {
    // Shadows the outer setting for this block only; its destructor brings back the folder written
    // above.
    ScopedEnv none("XDG_CONFIG_HOME", "/nonexistent-config");
    EXPECT_EQ(xdg_user_dir("DOWNLOAD"), std::filesystem::path("/home/tester/Downloads"));
  }
  std::filesystem::remove_all(config);
}

TEST(XdgFolders, DataDirsKeepTheirOrderAndFallBackWhenNoneIsAbsolute) {
  struct Case {
    const char* value;
    std::vector<std::filesystem::path> expected;
  };
  const std::vector<std::filesystem::path> fallback{"/usr/local/share", "/usr/share"};
  // "/b/" is expected with its slash, since path comparison tells it from "/b".
  const Case cases[] = {
      {"/opt/share:/usr/share", {"/opt/share", "/usr/share"}},
      {"/a::relative:/b/", {"/a", "/b/"}},
      {"/only", {"/only"}},
      {nullptr, fallback},
      {"", fallback},
      {"relative:also/relative", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedEnv set("XDG_DATA_DIRS", c.value);
    EXPECT_EQ(xdg_data_dirs(), c.expected);
  }
}

}  // namespace
}  // namespace tavro::base
