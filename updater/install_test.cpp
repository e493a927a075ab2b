// The installation: package kinds, the temporary folder and files, ZIP
// packages made with zip at test time, the exit hook and the launch, with a
// fake launcher and the end of the process recorded instead of done.
#include "updater/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "platform/testing/fake_installer_launcher.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "updater/log_target.h"

namespace tavro::updater {
namespace {

using platform::testing::FakeInstallerLauncher;
using testing_support::read_text;
using testing_support::run_command;
using testing_support::TempDir;
using testing_support::write_text;

// Eight signature bytes and an eight-byte body. It serves as a whole package and as the content of
// the .msi files in the ZIP tests.
const std::string kMsiHeader = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "msi body";

// The update the tests start from. Its names give folders "Tavro-9.1.0-updater-" plus six
// characters; no exit hook is set, so a test that needs one adds its own.
Update update_with(WindowsUpdateInstallMode mode = WindowsUpdateInstallMode::passive) {
  Update update;
  update.app_name = "Tavro";
  update.version = "9.1.0";
  update.config.windows = WindowsConfig{{}, mode};
  update.process_args = {"/opt/tavro/tavro-desktop", "--minimized"};
  return update;
}

// A system whose temporary folder is the test's own and whose process end
// is only recorded.
struct FakeSystem {
  TempDir temp;
  std::shared_ptr<FakeInstallerLauncher> launcher = std::make_shared<FakeInstallerLauncher>();
  std::optional<std::string> systemroot;
  std::vector<int> ended;
  // The callbacks keep a pointer to this object, so the FakeSystem must outlive the InstallSystem.
  // systemroot is read at the call, so a test may set it beforehand; end_process returns here, so
  // the installation returns success after the launch.
  InstallSystem system() {
    return InstallSystem{launcher, temp.path(),
                         [this](const char* name) -> std::optional<std::string> {
                           return std::string(name) == "SYSTEMROOT" ? systemroot : std::nullopt;
                         },
                         [this](int status) { ended.push_back(status); }};
  }
  // An installation leaves its folder behind, so the count tells how many got as far as writing.
  // The order is unspecified; at(0) is meaningful only after a single installation.
  std::vector<std::filesystem::path> folders() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) out.push_back(entry.path());
    return out;
  }
};

// symlink_status looks at the entry itself, so a link in place of the file would not pass with its
// target's mode.
std::filesystem::perms mode_of(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).permissions();
}

struct KindCase {
  const char* name;
  std::string bytes;
  std::optional<PackageKind> kind;
};

class PackageKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PackageKinds, AreToldByTheFirstBytesAlone) { EXPECT_EQ(package_kind(GetParam().bytes), GetParam().kind); }

// The near misses matter most: 03 06 mixes two valid ZIP signatures, and the MSI header with 7 of
// its 8 bytes must not match, which shows that whole signatures are compared.
INSTANTIATE_TEST_SUITE_P(
    FirstBytes, PackageKinds,
    ::testing::Values(KindCase{"empty", "", std::nullopt}, KindCase{"one_byte", "M", std::nullopt},
                      KindCase{"text", "#!/bin/sh\necho update\n", std::nullopt},
                      KindCase{"bare_mz", "MZ", PackageKind::nsis},
                      KindCase{"pk_03_04", std::string("PK\x03\x04rest", 8), PackageKind::zip},
                      KindCase{"pk_05_06", std::string("PK\x05\x06", 4), PackageKind::zip},
                      KindCase{"pk_07_08", std::string("PK\x07\x08", 4), PackageKind::zip},
                      KindCase{"pk_03_06_is_nothing", std::string("PK\x03\x06rest", 8), std::nullopt},
                      KindCase{"pk_alone", "PK", std::nullopt},
                      KindCase{"spanned_marker", std::string("PK00PK\x03\x04", 8), PackageKind::zip},
                      KindCase{"msi_header", kMsiHeader, PackageKind::msi},
                      KindCase{"msi_header_cut_short", kMsiHeader.substr(0, 7), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Install, AnNsisInstallerIsWrittenToANewPrivateFolderAndStartedWithItsParameters) {
  FakeSystem fake;
  // "MZ" is the whole package: two bytes settle the kind and nothing reads further, so the file
  // written must hold just these two.
  ASSERT_TRUE(install_windows_update(update_with(), "MZ", fake.system()).has_value());
  const auto folders = fake.folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(std::regex_match(folders[0].filename().string(), std::regex("Tavro-9\\.1\\.0-updater-[A-Za-z0-9]{6}")))
      << folders[0];
  // owner_all alone is mode 0700: any group or other bit would make the comparison fail.
  EXPECT_EQ(mode_of(folders[0]), std::filesystem::perms::owner_all);
  const auto installer = folders[0] / "Tavro-9.1.0-installer.exe";
  EXPECT_EQ(read_text(installer), "MZ");
  EXPECT_EQ(mode_of(installer), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders[0]), std::filesystem::directory_iterator()), 1)
      << "no partial file is left";
  const auto launches = fake.launcher->launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, installer.string());
  // The first process argument, the program's own path, is left out after /ARGS.
  EXPECT_EQ(launches[0].parameters, "/P /R /UPDATE /ARGS --minimized");
  // One element of value 0: the process end was asked for exactly once, with success. An empty
  // vector would mean the call returned without ending the program.
  EXPECT_EQ(fake.ended, std::vector<int>{0});
}

struct MsiCase {
  const char* name;
  std::optional<std::string> systemroot;
  std::string program;
};

class MsiProgram : public ::testing::TestWithParam<MsiCase> {};

TEST_P(MsiProgram, IsMsiexecUnderSystemRootOrByItsBareName) {
  FakeSystem fake;
  fake.systemroot = GetParam().systemroot;
  // Quiet instead of the default passive, so the parameters show that the configured mode reaches
  // the installer.
  ASSERT_TRUE(install_windows_update(update_with(WindowsUpdateInstallMode::quiet), kMsiHeader, fake.system()));
  const auto launches = fake.launcher->launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, GetParam().program);
  const auto package = fake.folders().at(0) / "Tavro-9.1.0-installer.msi";
  EXPECT_EQ(read_text(package), kMsiHeader);
  EXPECT_EQ(launches[0].parameters, "/i \"" + package.string() +
                                        "\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized\"");
}

// The byte 0xFF never occurs in UTF-8, so that value is set but unusable and must lead to the bare
// name, just as an unset one does.
INSTANTIATE_TEST_SUITE_P(
    SystemRoot, MsiProgram,
    ::testing::Values(MsiCase{"set", "C:\\Windows", "C:\\Windows\\System32\\msiexec.exe"},
                      MsiCase{"unset", std::nullopt, "msiexec.exe"},
                      MsiCase{"not_utf8", std::string("C:\\Win\xff"), "msiexec.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Install, WithoutARunnerNothingIsWrittenAndTheProgramGoesOn) {
  FakeSystem fake;
  // The check fails before the package is even looked at, so a valid "MZ" package does not help;
  // the text comes out unchanged as an Io error.
  fake.launcher->check_error = std::string(platform::kNoInstallerRunner);
  bool hook_ran = false;
  Update update = update_with();
  update.on_before_exit = std::make_shared<const std::function<void()>>([&] { hook_ran = true; });
  auto result = install_windows_update(update, "MZ", fake.system());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), UpdaterError::Kind::Io);
  EXPECT_EQ(result.error().text(), "update installers cannot be started on Linux: no installer runner is set");
  EXPECT_TRUE(fake.folders().empty());
  EXPECT_FALSE(hook_ran);
  EXPECT_TRUE(fake.ended.empty());
}

TEST(Install, AnUnknownPackageWritesNothing) {
  FakeSystem fake;
  // Each input passes the launcher's check and then fails at package_kind, which comes before the
  // temporary folder is made; hence no folder at all rather than an empty one.
  for (std::string bytes : {"M", "plain text", "PK\x03\x06...."}) {
    auto result = install_windows_update(update_with(), bytes, fake.system());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "invalid updater binary format");
  }
  EXPECT_TRUE(fake.folders().empty());
  EXPECT_TRUE(fake.launcher->launches().empty());
}

TEST(Install, TheHookRunsOnceAfterItsDebugRecordAndBeforeTheLaunch) {
  FakeSystem fake;
  testing_support::LogCapture log;
  std::vector<std::string> order;
  Update update = update_with();
  update.on_before_exit = std::make_shared<const std::function<void()>>([&] {
    // Both counts are taken inside the hook: 1 record means the debug line was already written, 0
    // launches that the installer had not been started.
    order.push_back("hook after " + std::to_string(log.messages(std::string(kLogTarget)).size()) + " records, " +
                    std::to_string(fake.launcher->launches().size()) + " launches");
  });
  ASSERT_TRUE(install_windows_update(update, "MZ", fake.system()));
  EXPECT_EQ(order, std::vector<std::string>{"hook after 1 records, 0 launches"});
  // A launch that succeeds adds no record of its own to this target.
  EXPECT_EQ(log.messages(std::string(kLogTarget)), std::vector<std::string>{"running on_before_exit hook"});
}

TEST(Install, WithoutAHookNoRecordIsWritten) {
  FakeSystem fake;
  testing_support::LogCapture log;
  ASSERT_TRUE(install_windows_update(update_with(), "MZ", fake.system()));
  EXPECT_TRUE(log.messages(std::string(kLogTarget)).empty());
}

TEST(Install, ALaunchThatFailsAfterTheHookIsLoggedAndEndsWithStatusOne) {
  FakeSystem fake;
  // The check still passes, so the failure comes after the hook, where it can no longer be
  // returned as an error.
  fake.launcher->launch_error = "No such file or directory (os error 2)";
  testing_support::LogCapture log;
  int hooks = 0;
  Update update = update_with();
  update.on_before_exit = std::make_shared<const std::function<void()>>([&] { ++hooks; });
  (void)install_windows_update(update, "MZ", fake.system());
  EXPECT_EQ(hooks, 1);
  // Exactly one end: with a recording end_process the failure branch has to return, or a 0 would
  // follow the 1.
  EXPECT_EQ(fake.ended, std::vector<int>{1});
  const auto messages = log.messages(std::string(kLogTarget));
  ASSERT_EQ(messages.size(), 2u);
  // Record 0 is the hook's debug line. The program path between the two checked ends holds six
  // random characters, so the text is not compared whole.
  EXPECT_TRUE(messages[1].starts_with("failed to start the update installer ")) << messages[1];
  EXPECT_TRUE(messages[1].ends_with(": No such file or directory (os error 2)")) << messages[1];
}

TEST(Install, EachInstallationGetsAFolderOfItsOwn) {
  FakeSystem fake;
  ASSERT_TRUE(install_windows_update(update_with(), "MZ", fake.system()));
  ASSERT_TRUE(install_windows_update(update_with(), "MZ", fake.system()));
  EXPECT_EQ(fake.folders().size(), 2u);
}

// ZIP packages made with zip in a folder of their own.
class ZipPackages : public ::testing::Test {
 protected:
  // Zips `files` (relative paths with their content) with `flags`; returns
  // the archive's bytes.
  std::string zip(const std::vector<std::pair<std::string, std::string>>& files, std::vector<std::string> flags = {}) {
    const auto source = work_ / ("src" + std::to_string(count_));
    // The counter goes up only here, after the source folder used it, so one call gets src0 and
    // pkg0.zip and the next src1 and pkg1.zip. A reused archive name would make zip add to the old
    // archive.
    const auto archive = work_ / ("pkg" + std::to_string(count_++) + ".zip");
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
      std::filesystem::create_directories((source / name).parent_path());
      write_text(source / name, content);
      names.push_back(name);
    }
    return run_zip(source, archive, names, flags);
  }
  std::string run_zip(const std::filesystem::path& source, const std::filesystem::path& archive,
                      const std::vector<std::string>& names, std::vector<std::string> flags) {
    // The script sees "zip" as $0 and the source folder as $1; after cd and shift, "$@" holds the
    // flags, the archive and the names. Running inside the source folder makes zip store relative
    // names, and means the archive's path has to be absolute.
    std::vector<std::string> argv = {"sh", "-c", "cd \"$1\" && shift && exec zip -q \"$@\"", "zip", source.string()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(archive.string());
    argv.insert(argv.end(), names.begin(), names.end());
    // EXPECT, since ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(run_command(argv), 0);
    return read_text(archive);
  }
  TempDir work_;
  int count_ = 0;
};

TEST_F(ZipPackages, TheInstallerIsUnpackedAndStartedFromWhereItLies) {
  FakeSystem fake;
  const std::string package = zip({{"Tavro_9.1.0_x64-setup.exe", "MZ setup"}, {"readme.txt", "hi"}});
  ASSERT_TRUE(install_windows_update(update_with(), package, fake.system()));
  const auto folder = fake.folders().at(0);
  EXPECT_TRUE(folder.filename().string().starts_with("Tavro-9.1.0-updater-"));
  EXPECT_EQ(read_text(folder / "Tavro_9.1.0_x64-setup.exe"), "MZ setup");
  EXPECT_EQ(read_text(folder / "readme.txt"), "hi");
  ASSERT_EQ(fake.launcher->launches().size(), 1u);
  EXPECT_EQ(fake.launcher->launches()[0].program, (folder / "Tavro_9.1.0_x64-setup.exe").string());
}

TEST_F(ZipPackages, AnMsiInsideIsOpenedWithMsiexecAndItsQuotedPath) {
  FakeSystem fake;
  ASSERT_TRUE(install_windows_update(update_with(), zip({{"Tavro.msi", kMsiHeader}}), fake.system()));
  const auto folder = fake.folders().at(0);
  ASSERT_EQ(fake.launcher->launches().size(), 1u);
  EXPECT_EQ(fake.launcher->launches()[0].program, "msiexec.exe");
  EXPECT_TRUE(fake.launcher->launches()[0].parameters.starts_with("/i \"" + (folder / "Tavro.msi").string() + "\" "));
}

TEST_F(ZipPackages, ExeAndMsiTogetherGiveWhicheverTheListingShowsFirst) {
  FakeSystem fake;
  ASSERT_TRUE(install_windows_update(update_with(), zip({{"a.msi", kMsiHeader}, {"b.exe", "MZ"}}), fake.system()));
  const auto folder = fake.folders().at(0);
  std::filesystem::path first;
  // Directory order depends on the file system, not on the names, so the test takes its own
  // listing and applies the same extension test as find_installer instead of fixing a winner.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (extension == ".exe" || extension == ".msi") {
      first = entry.path();
      break;
    }
  }
  ASSERT_EQ(fake.launcher->launches().size(), 1u);
  const auto launch = fake.launcher->launches()[0];
  if (first.extension() == ".exe") EXPECT_EQ(launch.program, first.string());
  else EXPECT_EQ(launch.program, "msiexec.exe");
}

struct ZipFailureCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string error;
};

class ZipWithoutInstaller : public ZipPackages, public ::testing::WithParamInterface<ZipFailureCase> {};

TEST_P(ZipWithoutInstaller, FailsAndKeepsWhatWasUnpacked) {
  FakeSystem fake;
  auto result = install_windows_update(update_with(), zip(GetParam().files), fake.system());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), GetParam().error);
  EXPECT_EQ(fake.folders().size(), 1u);
  EXPECT_TRUE(fake.launcher->launches().empty());
  EXPECT_TRUE(fake.ended.empty());
}

// Extensions are compared with case, so "setup.EXE" does not count; the search does not go into
// subfolders, so "bin/setup.exe" is unpacked but not found.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipWithoutInstaller,
    ::testing::Values(ZipFailureCase{"upper_case_extension", {{"setup.EXE", "MZ"}},
                                     "binary for the current target not found in the archive"},
                      ZipFailureCase{"installer_in_a_subfolder_only", {{"bin/setup.exe", "MZ"}},
                                     "binary for the current target not found in the archive"},
                      ZipFailureCase{"no_installer_at_all", {{"notes.txt", "x"}},
                                     "binary for the current target not found in the archive"}),
    [](const auto& info) { return std::string(info.param.name); });

// The archive's bytes with each `from` (a name as zip stored it) replaced by
// `to` of the same length, in the local and the central headers.
std::string renamed(std::string archive, const std::string& from, const std::string& to) {
  // Equal lengths keep the offsets and length fields in the archive right, and an entry's checksum
  // covers its content, not its name, so the edited archive still opens.
  for (std::size_t at = archive.find(from); at != std::string::npos; at = archive.find(from, at + 1))
    archive.replace(at, from.size(), to);
  return archive;
}

struct RefusedCase {
  const char* name;
  std::string stored;  // the name zip stores
  std::string edited;  // what it is changed to
};

class ZipPathsRefused : public ZipPackages, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ZipPathsRefused, AnEntryThatWouldLeaveTheFolderFailsBeforeAnythingIsUnpacked) {
  FakeSystem fake;
  // setup.exe comes first and is valid; it would lie in the folder if entries were unpacked as
  // they are judged, so the empty folder below shows that all names are judged first.
  const std::string package =
      renamed(zip({{"setup.exe", "MZ"}, {GetParam().stored, "evil"}}), GetParam().stored, GetParam().edited);
  auto result = install_windows_update(update_with(), package, fake.system());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), UpdaterError::Kind::Archive);
  EXPECT_EQ(result.error().text(), "invalid Zip archive: Invalid file path");
  const auto folder = fake.folders().at(0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_FALSE(std::filesystem::exists(fake.temp.path() / "evil"));
  EXPECT_FALSE(std::filesystem::exists(folder / "aa")) << "nothing under a name cut at a NUL";
  EXPECT_TRUE(fake.launcher->launches().empty());
}

// Each pair has equal lengths, as renamed needs: "XXevilname" and "../evilnam" are both 10 bytes.
// The last name takes an explicit length of 7, because a plain literal would end at its NUL after
// "aa".
INSTANTIATE_TEST_SUITE_P(
    Names, ZipPathsRefused,
    ::testing::Values(RefusedCase{"parent_folder", "XXevilname", "../evilnam"},
                      RefusedCase{"parent_inside", "aa/XX/evil", "aa/../evil"},
                      RefusedCase{"absolute", "Xtmp/evil", "/tmp/evil"},
                      RefusedCase{"backslash", "aaXevil", "aa\\evil"},
                      RefusedCase{"drive", "CXevil", "C:evil"},
                      RefusedCase{"nul_inside", "aaXevil", std::string("aa\0evil", 7)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipPackages, ASymbolicLinkEntryIsRefused) {
  FakeSystem fake;
  const auto source = work_ / "links";
  std::filesystem::create_directories(source);
  write_text(source / "setup.exe", "MZ");
  std::filesystem::create_symlink("/etc/passwd", source / "passwd");
  // -y stores the link itself; without it zip would store the content of the file it points to, as
  // an ordinary entry.
  const std::string package = run_zip(source, work_ / "links.zip", {"setup.exe", "passwd"}, {"-y"});
  auto result = install_windows_update(update_with(), package, fake.system());
  ASSERT_FALSE(result.has_value());
  // The valid setup.exe in the same archive does not save it: one refused entry fails the whole
  // package.
  EXPECT_EQ(result.error().text(), "invalid Zip archive: Invalid file path");
  EXPECT_TRUE(fake.launcher->launches().empty());
}

TEST_F(ZipPackages, AnArchiveBehindTheSpannedMarkerIsUnpackedOnceZipAdjustedItsOffsets) {
  FakeSystem fake;
  const std::string inner = zip({{"setup.exe", "MZ marked"}});
  const auto marked = work_ / "marked.zip";
  write_text(marked, "PK00" + inner);
  // Four bytes in front shift the whole archive, so its recorded offsets are 4 too low; -A
  // rewrites them to match the new start.
  ASSERT_EQ(run_command({"zip", "-q", "-A", marked.string()}), 0);
  const std::string package = read_text(marked);
  // Makes sure that the adjusting kept the marker, or the test would only repeat the plain ZIP
  // case.
  ASSERT_TRUE(package.starts_with(std::string("PK00PK\x03\x04", 8)));
  ASSERT_TRUE(install_windows_update(update_with(), package, fake.system())) << "unpacked";
  EXPECT_EQ(read_text(fake.folders().at(0) / "setup.exe"), "MZ marked");
}

TEST(Install, AnArchiveThatDoesNotOpenFailsWithTheReadersText) {
  FakeSystem fake;
  // The first four bytes are enough for package_kind to say zip, so the failure comes from opening
  // the archive.
  auto result = install_windows_update(update_with(), std::string("PK\x03\x04 not really", 16), fake.system());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), UpdaterError::Kind::Archive);
  EXPECT_FALSE(result.error().text().empty());
  // The folder is made before the archive is opened, and it is not removed on failure.
  EXPECT_EQ(fake.folders().size(), 1u);
}

}  // namespace
}  // namespace tavro::updater
