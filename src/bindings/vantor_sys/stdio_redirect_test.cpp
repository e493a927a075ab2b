// The redirect changes descriptors 1 and 2 of the whole process, so every
// case runs in a forked child that reports through its exit status.
#include "bindings/vantor_sys/stdio_redirect.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "bindings/vantor_sys/engine_trace.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "fixtures.h"

namespace tavro::vantor_sys {
namespace {

namespace fs = std::filesystem;
using vantor::testing::read_text;
using vantor::testing::TempDir;

// Runs body in a child whose descriptors 1 and 2 first point at `console`;
// body returns 0 when all its checks held, or the number of the failed check.
int in_child(const fs::path& console, const std::function<int()>& body) {
  // The child inherits a copy of the stdio buffers; text still in them would be printed once by
  // each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
    const int code = body();
    // _exit does not flush stdio, so without this a last line such as "after release" would be
    // lost.
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives 100 plus its number, such as 111 for signal 11, which cannot
  // be confused with the small check numbers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A failed fstat or stat counts as a different file, so a log that was never created fails the
// check.
bool same_file(int fd, const fs::path& file) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(file.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

fs::path stdio_log(const fs::path& base, std::int64_t ms) {
  return base / "logs" / ("vantor-native-stdio-" + std::to_string(ms) + ".log");
}

std::chrono::system_clock::time_point at(std::int64_t ms) {
  return std::chrono::system_clock::time_point{std::chrono::milliseconds(ms)};
}

TEST(StdioRedirect, EnginePrintsLandInTheLogAndTheDescriptorsComeBack) {
  TempDir dir;
  const fs::path console = dir / "console.txt", trace = vantor_trace_log_path(dir.path());
  // The child works on a copy of the memory, so only files and the exit status reach the parent;
  // the log contents are read after it has ended.
  const int result = in_child(console, [&] {
    auto guard = engine_stdio_redirect(dir.path(), trace, at(1000));
    if (!guard) return 1;
    if (!same_file(1, stdio_log(dir.path(), 1000)) || !same_file(2, stdio_log(dir.path(), 1000))) return 2;
    // The engine's own console lines, printed from inside the library.
    auto table = vantor_symbol_table_load(vantor::testing::built_engine_library());
    if (!table) return 3;
    VantorConfig cfg{};
    table->vantor_config_init(&cfg);
    // Held in a variable because the config stores only a pointer to the text, which must still be
    // valid in vantor_init.
    const std::string model = vantor::testing::tone_model().string();
    cfg.whisper_model_path = model.c_str();
    void* handle = nullptr;
    if (table->vantor_init(&cfg, &handle) != 0) return 4;
    table->vantor_finalize(handle);
    // This may only reach the stdio buffer. It lands in the log only if the buffer is flushed
    // before descriptor 1 goes back to the console, which is what the two content checks below
    // establish.
    std::fputs("buffered stdout line\n", stdout);
    std::fputs("stderr line\n", stderr);
    guard.reset();
    if (!same_file(1, console) || !same_file(2, console)) return 5;
    std::fputs("after release\n", stdout);
    return 0;
  });
  // Stops here when a check in the child failed, as the files would then tell little.
  ASSERT_EQ(result, 0);
  const std::string log = read_text(stdio_log(dir.path(), 1000));
  EXPECT_EQ(log.rfind("1000 vantor native stdio log initialized stdoutOk=true stderrOk=true crtStdoutOk=true "
                      "crtStderrOk=true\n", 0), 0u) << log;
  EXPECT_NE(log.find("[vantor] init backend=tone language=en\n"), std::string::npos) << log;
  EXPECT_NE(log.find("buffered stdout line\n"), std::string::npos);
  EXPECT_NE(log.find("stderr line\n"), std::string::npos);
  // Equality, not a search: nothing printed during the redirect may have leaked to the console.
  EXPECT_EQ(read_text(console), "after release\n");
  const std::string t = read_text(trace);
  EXPECT_NE(t.find(" stdio redirect enabled path=" + stdio_log(dir.path(), 1000).string() +
                   " stdoutOk=true stderrOk=true crtStdoutOk=true crtStderrOk=true\n"), std::string::npos) << t;
}

// The parameter is true when the older redirect is released first.
class TwoRedirects : public ::testing::TestWithParam<bool> {};

TEST_P(TwoRedirects, ReleasingInEitherOrderRestoresTheRightDescriptors) {
  const bool older_first = GetParam();
  TempDir dir;
  const fs::path console = dir / "console.txt", trace = vantor_trace_log_path(dir.path());
  const int result = in_child(console, [&] {
    auto older = engine_stdio_redirect(dir.path(), trace, at(1));
    auto newer = engine_stdio_redirect(dir.path(), trace, at(2));
    if (!older || !newer) return 1;
    // The newer redirect wins while both live.
    if (!same_file(1, stdio_log(dir.path(), 2))) return 2;
    if (older_first) {
      older.reset();
      // The older one saved the console's descriptors, yet its release must not put them back
      // while the newer redirect still lives.
      if (!same_file(1, stdio_log(dir.path(), 2)) || !same_file(2, stdio_log(dir.path(), 2))) return 3;
      std::fputs("while newer lives\n", stdout);
      newer.reset();
    } else {
      newer.reset();
      // Releasing the newer one uncovers the older log, not the console.
      if (!same_file(1, stdio_log(dir.path(), 1)) || !same_file(2, stdio_log(dir.path(), 1))) return 4;
      std::fputs("while older lives\n", stdout);
      older.reset();
    }
    if (!same_file(1, console) || !same_file(2, console)) return 5;
    // Restored descriptors alone would not show a redirect left registered, so the count is
    // checked too.
    if (platform::process_stdio_redirector().active() != 0) return 6;
    std::fputs("console again\n", stdout);
    return 0;
  });
  ASSERT_EQ(result, 0);
  // The line belongs in the log of the redirect that outlived the other: log 2 when the older went
  // first, otherwise log 1.
  EXPECT_NE(read_text(stdio_log(dir.path(), older_first ? 2 : 1)).find(older_first ? "while newer lives" : "while older lives"),
            std::string::npos);
  EXPECT_EQ(read_text(console), "console again\n");
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoRedirects, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OlderFirst" : "NewerFirst"; });

TEST(StdioRedirect, SecondOpenFailingKeepsTheFirstRedirect) {
  TempDir dir;
  const fs::path console = dir / "console.txt", trace = vantor_trace_log_path(dir.path());
  const int result = in_child(console, [&] {
    // Leave room for exactly three more descriptors: the log and the two
    // saved standard ones. The second open of the log then fails.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    // The limit is one above the highest number allowed, so 6 permits 0 to 5; with 0 to 2 in use,
    // 3, 4 and 5 remain. It binds only the child.
    rlimit limit{6, 6};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    // With all descriptors taken the trace writer cannot open its file either and stays silent, so
    // this test looks at the redirect log and not at the trace.
    auto guard = engine_stdio_redirect(dir.path(), trace, at(7));
    if (!guard) return 2;
    if (!same_file(1, stdio_log(dir.path(), 7))) return 3;
    guard.reset();
    return same_file(1, console) ? 0 : 4;
  });
  ASSERT_EQ(result, 0);
  // The first line needs no new descriptor, as it goes through the one already open. Its crt flags
  // are false because the second step never ran.
  EXPECT_EQ(read_text(stdio_log(dir.path(), 7)),
            "7 vantor native stdio log initialized stdoutOk=true stderrOk=true crtStdoutOk=false crtStderrOk=false\n");
}

TEST(StdioRedirect, AFolderThatCannotBeMadeSkipsTheRedirect) {
  TempDir dir;
  vantor::testing::write_text(dir / "logs", "a file");
  // Outside "logs", which is a plain file here, so that the reason for skipping can still be
  // written.
  const fs::path trace = dir / "trace.log";
  // Needs no child process: the function returns before it touches descriptors 1 and 2.
  EXPECT_FALSE(engine_stdio_redirect(dir.path(), trace).has_value());
  EXPECT_NE(read_text(trace).find(" stdio redirect skipped createDirError="), std::string::npos);
}

}  // namespace
}  // namespace tavro::vantor_sys
