/*
 * Runs the confined opens, creations and removals against a real tree in a temporary folder, once
 * with openat2 and once with the checked handle, so both ways must give the same results and
 * errors. SetUp() builds a root beside an "outside" folder and plants links that lead there; the
 * tests then ask for paths through ConfinedRoot and compare what comes back. Several tests also
 * compare a listing of the outside folder taken before and after, which shows a stray change even
 * when the call reported the right error.
 */
#include "platform/confined_fs/confined_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// A root folder "root" with a file, a folder and links, beside a folder
// "outside" whose bytes must never be reached through the root.
class ConfinedRootTest : public ::testing::TestWithParam<Resolution> {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running, so no test meets the empty root_.
    if (GetParam() == Resolution::kernel_beneath && !kernel_resolves_beneath()) GTEST_SKIP() << "no openat2 here";
    fs::create_directories(dir_ / "root/sub/deeper");
    fs::create_directories(dir_ / "outside/folder");
    write_text(dir_ / "root/file.txt", "inside");
    write_text(dir_ / "root/sub/deeper/deep.txt", "deep");
    write_text(dir_ / "outside/secret.txt", "secret");
    fs::create_symlink("sub/deeper/deep.txt", dir_ / "root/link-in");
    fs::create_symlink("../outside/secret.txt", dir_ / "root/link-up");
    fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "root/link-absolute");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "root/folder-out");
    fs::create_symlink(dir_ / "outside/not-yet.txt", dir_ / "root/dangling");
    // Points below the root, into the existing folder sub, at a name that does not exist. It shows
    // that a dangling link is refused for itself and not because it leads out.
    fs::create_symlink("sub/not-yet.db", dir_ / "root/dangling-in");
    ASSERT_EQ(::mkfifo((dir_ / "root/fifo").c_str(), 0600), 0);
    auto root = ConfinedRoot::open(dir_ / "root", GetParam());
    ASSERT_TRUE(root.has_value()) << root.error().message();
    root_.emplace(std::move(*root));
  }
  // Joins the paths found outside with their bytes, such as "outside/secret.txt=secret;" and
  // "outside/folder=;", so a file made, removed or rewritten there changes the text.
  std::string outside_listing() const {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "outside"))
      out += e.path().lexically_relative(dir_.path()).string() + "=" + (e.is_regular_file() ? read_text(e.path()) : "") + ";";
    return out;
  }

  TempDir dir_;
  std::optional<ConfinedRoot> root_;
};

TEST_P(ConfinedRootTest, ReadsReachOnlyRegularFilesBelowTheRoot) {
  struct Case {
    const char* name;
    fs::path path;
    std::optional<std::string> bytes;
    std::error_code error;
  };
  // The cases fail at different steps. relative() refuses "../outside/secret.txt" and the absolute
  // path elsewhere before any open, and resolve() refuses the links that lead out. The FIFO, the
  // folder and the root do open, and are turned away by the check for a regular file.
  const Case cases[] = {
      {"a file", "file.txt", "inside", {}},
      {"an absolute path below the root", dir_ / "root/sub/deeper/deep.txt", "deep", {}},
      {"a link that stays inside", "link-in", "deep", {}},
      {"a dot-dot that comes back", "sub/../file.txt", "inside", {}},
      {"a link up and out", "link-up", std::nullopt, ConfinedError::outside_root},
      {"an absolute link", "link-absolute", std::nullopt, ConfinedError::outside_root},
      {"a folder link out", "folder-out/secret.txt", std::nullopt, ConfinedError::outside_root},
      {"a dot-dot above the root", "../outside/secret.txt", std::nullopt, ConfinedError::outside_root},
      {"an absolute path elsewhere", dir_ / "outside/secret.txt", std::nullopt, ConfinedError::outside_root},
      {"a FIFO, without blocking", "fifo", std::nullopt, ConfinedError::not_regular_file},
      {"a folder", "sub", std::nullopt, ConfinedError::not_regular_file},
      {"the root", ".", std::nullopt, ConfinedError::not_regular_file},
      {"a missing file", "missing.txt", std::nullopt, std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& c : cases) {
    auto fd = root_->open_for_reading(c.path);
    if (c.bytes) {
      ASSERT_TRUE(fd.has_value()) << c.name << ": " << fd.error().message();
      EXPECT_EQ(read_all(fd->get()), *c.bytes) << c.name;
      EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << c.name << ": the descriptor blocks again";
      EXPECT_NE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC, 0) << c.name;
    } else {
      ASSERT_FALSE(fd.has_value()) << c.name;
      EXPECT_EQ(fd.error(), c.error) << c.name << ": " << fd.error().message();
    }
  }
}

TEST_P(ConfinedRootTest, AFolderSwappedForALinkAfterACheckLeadsNowhereOutside) {
  auto before = root_->open_for_reading("sub/deeper/deep.txt");
  ASSERT_TRUE(before.has_value());
  fs::rename(dir_ / "root/sub", dir_ / "root/sub-gone");
  fs::create_directories(dir_ / "outside/deeper");
  // The same path exists behind the link, so an open that followed it would succeed with these
  // bytes instead of failing for a missing file.
  write_text(dir_ / "outside/deeper/deep.txt", "outside bytes");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root/sub");
  auto after = root_->open_for_reading("sub/deeper/deep.txt");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), ConfinedError::outside_root);
}

TEST_P(ConfinedRootTest, CreatingOpensNeverFollowTheLastPart) {
  const std::string untouched = outside_listing();
  struct Case {
    const char* name;
    fs::path path;
    WriteMode how;
    std::error_code error;
  };
  // Links at the last part are refused wherever they lead, link-in included. The FIFO fails to
  // open with ENXIO, which is turned into not_regular_file, while the folder "sub" keeps the
  // kernel's own EISDIR for an open that writes.
  const Case cases[] = {
      {"append through a dangling link", "dangling", WriteMode::append, ConfinedError::link_at_last_part},
      {"truncate through a link to a file outside", "link-absolute", WriteMode::truncate,
       ConfinedError::link_at_last_part},
      {"a link inside the root", "link-in", WriteMode::truncate, ConfinedError::link_at_last_part},
      {"in a folder that leads out", "folder-out/new.txt", WriteMode::truncate, ConfinedError::outside_root},
      {"a FIFO without a reader", "fifo", WriteMode::append, ConfinedError::not_regular_file},
      {"a name that is taken", "file.txt", WriteMode::exclusive, std::make_error_code(std::errc::file_exists)},
      {"a folder", "sub", WriteMode::append, std::make_error_code(std::errc::is_a_directory)},
  };
  for (const auto& c : cases) {
    auto fd = root_->open_for_writing(c.path, c.how);
    ASSERT_FALSE(fd.has_value()) << c.name;
    EXPECT_EQ(fd.error(), c.error) << c.name << ": " << fd.error().message();
  }
  EXPECT_EQ(outside_listing(), untouched);
  EXPECT_FALSE(fs::exists(dir_ / "outside/not-yet.txt"));
  // The target of link-in lies inside the root, so the outside listing would not show it being
  // emptied.
  EXPECT_EQ(read_text(dir_ / "root/sub/deeper/deep.txt"), "deep");
}

TEST_P(ConfinedRootTest, AFifoWithAReaderIsRefusedAfterItsOpen) {
  // Non-blocking, or this open would wait for a writer. With a reader in place the writer's open
  // succeeds, so there is no ENXIO and the check after the open has to refuse the FIFO.
  const int reader = ::open((dir_ / "root/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto fd = root_->open_for_writing("fifo", WriteMode::append);
  ::close(reader);
  ASSERT_FALSE(fd.has_value());
  EXPECT_EQ(fd.error(), ConfinedError::not_regular_file);
}

TEST_P(ConfinedRootTest, WritesCreateAppendAndTruncateBelowTheRoot) {
  // The order matters, as each step builds on the file the last one left: exclusive needs the name
  // free and writes "one", append makes it "onetwo", and truncate empties it before writing
  // "three".
  for (const auto& [how, expected] : {std::pair{WriteMode::exclusive, "one"}, std::pair{WriteMode::append, "onetwo"},
                                      std::pair{WriteMode::truncate, "three"}}) {
    auto fd = root_->open_for_writing("sub/new.txt", how, 0600);
    ASSERT_TRUE(fd.has_value()) << fd.error().message();
    const std::string_view text = how == WriteMode::exclusive ? "one" : how == WriteMode::append ? "two" : "three";
    ASSERT_EQ(::write(fd->get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0);
    fd->reset();
    EXPECT_EQ(read_text(dir_ / "root/sub/new.txt"), expected);
  }
  // Masks out the owner's bits and looks at the rest: 0600 leaves nothing for group and others,
  // whereas 0644 under a umask of 022 would leave their read bits.
  EXPECT_EQ(fs::status(dir_ / "root/sub/new.txt").permissions() & fs::perms::all & ~fs::perms::owner_all,
            fs::perms::none);
}

TEST_P(ConfinedRootTest, FoldersAreMadeOnlyBelowTheRoot) {
  const std::string untouched = outside_listing();
  EXPECT_TRUE(root_->make_directory("a/b/c", true).has_value());
  EXPECT_TRUE(fs::is_directory(dir_ / "root/a/b/c"));
  EXPECT_TRUE(root_->make_directory("a/b/c", true).has_value()) << "an existing folder is no error with parents";
  EXPECT_EQ(root_->make_directory("a/b/c", false).error(), std::errc::file_exists);
  EXPECT_TRUE(root_->make_directory("a/single", false).has_value());
  EXPECT_EQ(root_->make_directory("folder-out/made/below", true).error(), ConfinedError::outside_root);
  EXPECT_EQ(root_->make_directory("folder-out/made", false).error(), ConfinedError::outside_root);
  // file.txt exists but is no folder, so O_DIRECTORY gives ENOTDIR. Since that is not ENOENT, the
  // walk ends without trying to make anything.
  EXPECT_EQ(root_->make_directory("file.txt/below", true).error(), std::errc::not_a_directory);
  EXPECT_EQ(outside_listing(), untouched);
}

TEST_P(ConfinedRootTest, RemovingTakesLinksAsThemselvesAndNeverGoesOutside) {
  // Planted deep in the tree that is removed below, so the recursive walk meets a link to a folder
  // outside; following it would delete keep.txt.
  fs::create_directory_symlink(dir_ / "outside/folder", dir_ / "root/sub/deeper/inner-out");
  write_text(dir_ / "outside/folder/keep.txt", "keep");
  const std::string untouched = outside_listing();
  EXPECT_TRUE(root_->remove("folder-out", false).has_value());
  // symlink_status() looks at the link itself. A plain exists() follows it, and would also say no
  // if the link stayed and its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "root/folder-out")));
  EXPECT_TRUE(root_->remove("sub", true).has_value());
  EXPECT_FALSE(fs::exists(dir_ / "root/sub"));
  EXPECT_EQ(read_text(dir_ / "outside/folder/keep.txt"), "keep");
  EXPECT_EQ(root_->remove(".", true).error(), std::errc::invalid_argument) << "the root is not removed";
  EXPECT_EQ(root_->remove("missing", false).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(root_->remove("missing", true).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(root_->remove("../outside/secret.txt", false).error(), ConfinedError::outside_root);
  fs::create_directories(dir_ / "root/full/x");
  EXPECT_EQ(root_->remove("full", false).error(), std::errc::directory_not_empty);
  EXPECT_EQ(outside_listing(), untouched);
}

TEST_P(ConfinedRootTest, ConfinedPathsAreCanonicalAndBelowTheRoot) {
  // The temporary folder may itself be reached through a link, so the expected paths start from
  // the canonical root, the form that confined_path() gives back.
  const fs::path real = fs::canonical(dir_ / "root");
  struct Case {
    const char* name;
    fs::path path;
    std::optional<fs::path> canonical;
    std::error_code error;
  };
  // "sub/new.db" is missing but its folder exists, so the name is added to the folder's canonical
  // path. "nowhere/new.db" fails because the folder is missing too, and "dangling-in" because the
  // link itself is found under that name.
  const Case cases[] = {
      {"a file", "file.txt", real / "file.txt", {}},
      {"a new name", "sub/new.db", real / "sub/new.db", {}},
      {"a link that stays inside", "link-in", real / "sub/deeper/deep.txt", {}},
      {"the root's own path", dir_ / "root" / "sub", real / "sub", {}},
      {"a link out", "link-up", std::nullopt, ConfinedError::outside_root},
      {"a new name in a folder out", "folder-out/new.db", std::nullopt, ConfinedError::outside_root},
      {"a dangling link", "dangling-in", std::nullopt, ConfinedError::link_at_last_part},
      {"a name in a missing folder", "nowhere/new.db", std::nullopt,
       std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& c : cases) {
    auto p = root_->confined_path(c.path);
    if (c.canonical) {
      ASSERT_TRUE(p.has_value()) << c.name << ": " << p.error().message();
      EXPECT_EQ(*p, *c.canonical) << c.name;
    } else {
      ASSERT_FALSE(p.has_value()) << c.name << " gave " << *p;
      EXPECT_EQ(p.error(), c.error) << c.name << ": " << p.error().message();
    }
  }
}

TEST_P(ConfinedRootTest, HandlesAndEntriesStayBelowTheRoot) {
  // LastPart::keep adds O_NOFOLLOW, which together with O_PATH gives a handle of the link itself
  // instead of an error.
  auto link = root_->open_handle("link-up", LastPart::keep);
  ASSERT_TRUE(link.has_value()) << "the link itself lies inside";
  struct stat st {};
  ASSERT_EQ(::fstat(link->get(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(root_->open_handle("link-up", LastPart::follow).error(), ConfinedError::outside_root);
  EXPECT_EQ(root_->open_handle("file.txt", LastPart::follow, O_DIRECTORY).error(), std::errc::not_a_directory);
  // No x exists there: open_entry() resolves the parent and does not look up the last name.
  auto entry = root_->open_entry("sub/deeper/x");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "x");
  EXPECT_EQ(descriptor_path(entry->folder.get()).value(), fs::canonical(dir_ / "root/sub/deeper"));
  EXPECT_EQ(root_->open_entry(".").error(), std::errc::invalid_argument);
  EXPECT_EQ(root_->relative(dir_ / "root/sub/").value(), "sub");
  // "rooted" begins with the letters of "root" but is another folder name, so a compare by
  // characters would wrongly admit it.
  EXPECT_EQ(root_->relative(dir_ / "rooted").error(), ConfinedError::outside_root);
}

INSTANTIATE_TEST_SUITE_P(BothResolutions, ConfinedRootTest,
                         ::testing::Values(Resolution::kernel_beneath, Resolution::checked_handle),
                         [](const auto& info) {
                           // googletest wants these names to differ and to hold only letters,
                           // digits and underscores.
                           return info.param == Resolution::kernel_beneath ? "KernelBeneath" : "CheckedHandle";
                         });

TEST(ConfinedRoot, RefusesARelativeOrMissingFolder) {
  // A relative folder is refused before any system call, so the result does not depend on the
  // working directory.
  EXPECT_EQ(ConfinedRoot::open("relative").error(), std::errc::invalid_argument);
  TempDir dir;
  EXPECT_EQ(ConfinedRoot::open(dir / "missing").error(), std::errc::no_such_file_or_directory);
  write_text(dir / "file", "x");
  EXPECT_EQ(ConfinedRoot::open(dir / "file").error(), std::errc::not_a_directory);
}

TEST(ConfinedRoot, RefusalsSayWhatHappened) {
  EXPECT_EQ(make_error_code(ConfinedError::outside_root).message(), "path leads outside the allowed folder");
  EXPECT_EQ(make_error_code(ConfinedError::not_regular_file).message(), "not a regular file");
  EXPECT_EQ(make_error_code(ConfinedError::link_at_last_part).message(), "the path ends in a symbolic link");
}

}  // namespace
}  // namespace tavro::platform
