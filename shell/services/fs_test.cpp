// The file-system service through the shell's dispatch, over a real folder:
// the data folder the scope admits, and beside it a folder "outside" whose
// bytes must never come back.
#include "shell/services/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "platform/testing/name_swapper.h"
#include "platform/testing/temp_dir.h"
#include "shell/plugin_call.h"
#include "shell/test_shell.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavro::platform::testing::read_text;
using tavro::platform::testing::TempDir;
using tavro::platform::testing::write_text;

// Requests and replies carry file bytes as base64, so the tests build both the `data` they send
// and the text they expect with this. The length comes from the view, so no terminating NUL is
// encoded.
std::string b64(std::string_view text) {
  return tavro::base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Each test runs against a new shell over its own temporary folder and talks to the service only
// by messages. `start` sends one and returns a future, `answered` pumps the shell until that
// future is ready, and `call` folds the reply into one string, "ok <json>" or "error <json>", so
// that a table of cases can compare success and failure alike.
class FsService : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "outside");
    write_text(dir_ / "outside/secret.txt", "OUTSIDE");
    Builder builder;
    builder.service(make_fs_service());
    Context context;
    // Grants are keyed by the full command name, "plugin:fs|exists" for example. The list holds
    // the twelve names `find_operation` knows, so an operation added there needs its name here too
    // before a test calls it.
    for (const char* op : {"exists", "mkdir", "read_file", "write_file", "stat", "remove", "copy_file", "open", "write",
                           "read", "seek", "rename"})
      context.acl.allowed[std::string("plugin:fs|") + op].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
    context.acl.allowed["plugin:resources|close"].push_back(Grant{PageOrigin::Local, {"main-page"}, {}, {}});
    // The first pattern names the data folder itself and the second what lies below it. The folder
    // "outside" is its sibling and matches neither, which is what the refusals in the tests rest
    // on.
    context.acl.service_scopes["fs"] = Scope{{Json{{"path", "$APPDATA"}}, Json{{"path", "$APPDATA/**"}}}, {}};
    auto built = TestShell::build(std::move(builder), std::move(context), ShellPaths{dir_ / "data", dir_ / "logs"});
    ASSERT_TRUE(built.has_value()) << built.error();
    shell_ = std::move(*built);
    // The temporary folder's own path may run through a link, so the resolved form is kept for a
    // test that needs an absolute path inside the scope.
    data_ = fs::canonical(dir_ / "data");
  }
  // Ends the shell before `dir_` is destroyed, so no service is still at work when the folder's
  // owner goes. After a failed build `shell_` is null, and the reset does nothing.
  void TearDown() override { shell_.reset(); }

  std::future<Reply> start(const std::string& op, const Json& args) {
    return shell_->invoke("plugin:fs|" + op, json_text(args), "main-page");
  }
  bool answered(std::future<Reply>& f, std::chrono::milliseconds limit) {
    // The future is polled with a zero wait so that the shell keeps pumping between looks. It must
    // still be valid: once `get` has taken the reply, this may not be called on it again.
    return shell_->pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, limit);
  }
  std::string close(std::uint32_t rid) {
    auto f = shell_->invoke("plugin:resources|close", json_text(Json{{"rid", rid}}), "main-page");
    if (!answered(f, 10s)) return "no answer";
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  }
  // The id of a file opened with `options`, or 0 with the error in `error`.
  std::uint32_t open(const Json& args, std::string* error = nullptr) {
    auto f = start("open", args);
    // A timeout returns 0 without touching `error`, so a test that compares the error text sees an
    // empty string and fails rather than taking silence for a refusal.
    if (!answered(f, 10s)) return 0;
    Reply r = f.get();
    if (!r.ok) {
      if (error) *error = r.json;
      return 0;
    }
    // Callers read 0 as failure, so this helper counts on the resource table never handing out 0
    // as an id.
    return Json::parse(r.json).get<std::uint32_t>();
  }
  std::string call(const std::string& op, const Json& args) {
    auto f = start(op, args);
    if (!answered(f, 10s)) return "no answer";
    Reply r = f.get();
    return (r.ok ? "ok " : "error ") + r.json;
  }
  // The path's bytes as read_file answers them, or the error.
  std::string read(const fs::path& path) {
    auto f = start("read_file", {{"path", path.string()}});
    if (!answered(f, 10s)) return "no answer";
    Reply r = f.get();
    if (!r.ok) return "error " + r.json;
    // The reply is a JSON string holding base64, so it is unwrapped twice: parsed to text, then
    // decoded to bytes. The result can be compared directly with what was written to disk.
    auto bytes = tavro::base::base64_decode(Json::parse(r.json).get<std::string>());
    return bytes ? std::string(bytes->begin(), bytes->end()) : "bad base64";
  }

  TempDir dir_;
  fs::path data_;
  std::unique_ptr<TestShell> shell_;
};

TEST_F(FsService, OperationsStayInTheScopeAndNeverFollowALinkOut) {
  fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "data/link-out");
  // The link's target does not exist, so an append that followed it would create a file outside.
  // The expected answer starts with "cannot write", not "forbidden path", because the path passes
  // the scope check and is refused at the open.
  fs::create_symlink(dir_ / "outside/made-by-append.txt", dir_ / "data/dangling");
  fs::create_symlink(dir_ / "outside/made-by-write.txt", dir_ / "data/dangling-write");
  // Paths that go through this link are refused, yet removing the link itself is allowed, because
  // `remove` asks the scope about the link and not its target. The removal therefore stands after
  // the cases that need the link.
  fs::create_directory_symlink(dir_ / "outside", dir_ / "data/folder-out");
  const Json app = {{"baseDir", "AppData"}};
  struct Case {
    const char* op;
    Json args;
    std::string answer;
  };
  // The cases run in order on one folder and build on each other. "one" and the appended "two"
  // give "onetwo"; "deep/er" is made, then "deep" is refused as a file, refused by a plain remove
  // since it is not empty, removed recursively, and at last reported missing.
  const Case cases[] = {
      {"write_file", {{"path", "a.txt"}, {"data", b64("one")}, {"options", app}}, "ok null"},
      {"write_file", {{"path", "a.txt"}, {"data", b64("two")}, {"options", {{"baseDir", "AppData"}, {"append", true}}}},
       "ok null"},
      {"read_file", {{"path", "a.txt"}, {"options", app}}, "ok \"" + b64("onetwo") + "\""},
      {"exists", {{"path", "a.txt"}, {"options", app}}, "ok true"},
      {"exists", {{"path", "missing"}, {"options", app}}, "ok false"},
      {"read_file", {{"path", "link-out"}, {"options", app}}, R"(error "forbidden path: link-out")"},
      {"read_file", {{"path", "folder-out/secret.txt"}, {"options", app}},
       R"(error "forbidden path: folder-out/secret.txt")"},
      {"read_file", {{"path", (dir_ / "outside/secret.txt").string()}},
       "error \"forbidden path: " + (dir_ / "outside/secret.txt").string() + "\""},
      {"write_file",
       {{"path", "dangling"}, {"data", b64("planted")}, {"options", {{"baseDir", "AppData"}, {"append", true}}}},
       R"(error "cannot write dangling: the path ends in a symbolic link")"},
      {"mkdir", {{"path", "folder-out/made"}, {"options", app}}, R"(error "forbidden path: folder-out/made")"},
      {"mkdir", {{"path", "deep/er"}, {"options", {{"baseDir", "AppData"}, {"recursive", true}}}}, "ok null"},
      {"remove", {{"path", "folder-out"}, {"options", {{"baseDir", "AppData"}, {"recursive", true}}}}, "ok null"},
      {"read_file", {{"path", "deep"}, {"options", app}}, R"(error "cannot read deep: not a regular file")"},
      {"remove", {{"path", "deep"}, {"options", app}}, R"(error "cannot remove deep: Directory not empty")"},
      {"remove", {{"path", "deep"}, {"options", {{"baseDir", "AppData"}, {"recursive", true}}}}, "ok null"},
      {"remove", {{"path", "deep"}, {"options", app}}, R"(error "cannot remove deep: No such file or directory")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.op, c.args), c.answer) << c.op << " " << json_text(c.args);
  EXPECT_EQ(read_text(dir_ / "data/a.txt"), "onetwo");
  EXPECT_FALSE(fs::exists(dir_ / "outside/made-by-append.txt")) << "an append created a file outside the scope";
  EXPECT_EQ(read_text(dir_ / "outside/secret.txt"), "OUTSIDE");
  EXPECT_TRUE(fs::exists(dir_ / "outside/secret.txt")) << "removing a link removes the link only";
}

TEST_F(FsService, CopyFileCopiesInsideTheScopeOnlyAndReplacesTheTarget) {
  fs::create_directories(dir_ / "data/audio");
  // 300 KiB is more than the 256 KiB piece `copy_file` reads at a time, so the copy takes at least
  // two rounds: with full reads, 262144 bytes and then 45056.
  std::string recording(300 * 1024, '\0');
  // The pattern repeats every 251 bytes, which does not divide the piece size. Byte 262144 is 198
  // while byte 0 is 0, so a piece written twice or out of place would show in the comparison.
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<char>(i * 7 % 251);
  write_text(dir_ / "data/audio/rec.wav", recording);
  write_text(dir_ / "data/copy.wav", "old bytes");
  fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "data/link-out");
  // A base folder goes only with a relative path: `target` refuses an absolute path that has one
  // and a relative path that has none. The cases with an absolute `toPath` therefore name a base
  // for the source alone.
  const Json from_app = {{"fromPathBaseDir", "AppData"}};
  const Json both_app = {{"fromPathBaseDir", "AppData"}, {"toPathBaseDir", "AppData"}};
  struct Case {
    const char* name;
    Json args;
    std::string answer;
  };
  const std::string outside = (dir_ / "outside/copy.wav").string();
  const Case cases[] = {
      {"over an older file", {{"fromPath", "audio/rec.wav"}, {"toPath", "copy.wav"}, {"options", both_app}}, "ok null"},
      {"to an absolute path in the scope",
       {{"fromPath", "audio/rec.wav"}, {"toPath", (data_ / "second.wav").string()}, {"options", from_app}}, "ok null"},
      {"to a target outside the scope", {{"fromPath", "audio/rec.wav"}, {"toPath", outside}, {"options", from_app}},
       "error \"forbidden path: " + outside + "\""},
      {"from a link out of the scope", {{"fromPath", "link-out"}, {"toPath", "leak.txt"}, {"options", both_app}},
       R"(error "forbidden path: link-out")"},
      {"from a folder", {{"fromPath", "audio"}, {"toPath", "folder.wav"}, {"options", both_app}},
       R"(error "cannot read audio: not a regular file")"},
      {"without a target", {{"fromPath", "audio/rec.wav"}, {"options", both_app}},
       R"(error "invalid args `toPath` for command `copy_file`: command is missing required key toPath")"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("copy_file", c.args), c.answer) << c.name;
  EXPECT_EQ(read_text(dir_ / "data/copy.wav"), recording);
  EXPECT_EQ(read_text(dir_ / "data/second.wav"), recording);
  EXPECT_FALSE(fs::exists(dir_ / "outside/copy.wav"));
  // The source is opened before the replacement file is created, so a refused source leaves no
  // trace at the target's name.
  EXPECT_FALSE(fs::exists(dir_ / "data/leak.txt"));
  // Only the data folder itself is listed, not its subfolders; the targets of both successful
  // copies lie there, so a temporary written beside them would be found.
  for (const auto& entry : fs::directory_iterator(dir_ / "data"))
    EXPECT_EQ(entry.path().extension() == ".tmp", false) << "a temporary stayed: " << entry.path();
}

TEST_F(FsService, AnOpenFileIsWrittenSoughtReadAndClosedByItsId) {
  fs::create_directories(dir_ / "data/audio");
  // The file does not exist yet, and `truncate` is the mode that creates or empties it. Without
  // one of the three writing modes the open would be refused.
  const Json truncate = {{"baseDir", "AppData"}, {"write", true}, {"create", true}, {"truncate", true}};
  const std::uint32_t rid = open({{"path", "audio/rec.wav.part"}, {"options", truncate}});
  ASSERT_NE(rid, 0u);
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", b64("....")}}), "ok 4");
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", b64("samples")}}), "ok 7");
  // Four dots and seven letters put the position at 11. Going back to 0 and writing "HEAD" covers
  // just the dots, as when a header is filled in after its data. The seek to the end then answers
  // 11, showing that the file did not grow.
  EXPECT_EQ(call("seek", {{"rid", rid}, {"offset", 0}, {"whence", 0}}), "ok 0");
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", b64("HEAD")}}), "ok 4");
  EXPECT_EQ(call("seek", {{"rid", rid}, {"offset", 0}, {"whence", 2}}), "ok 11");
  EXPECT_EQ(call("read", {{"rid", rid}, {"len", 4}}), R"(error "cannot read audio/rec.wav.part: the file is open for writing")");
  EXPECT_EQ(close(rid), "ok null");
  // The handle is looked up before the data is decoded or written, so a closed id fails there and
  // the file keeps its bytes.
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", b64("x")}}), "error \"The resource id " + std::to_string(rid) + " is invalid.\"");
  EXPECT_EQ(read_text(dir_ / "data/audio/rec.wav.part"), "HEADsamples");

  const std::uint32_t reader = open({{"path", "audio/rec.wav.part"}, {"options", {{"baseDir", "AppData"}, {"read", true}}}});
  ASSERT_NE(reader, 0u);
  // From position 4, three bytes are "sam". The next read asks for 100 and gets the four that
  // remain, "ples", and one more at the end answers an empty string, not an error.
  EXPECT_EQ(call("seek", {{"rid", reader}, {"offset", 4}, {"whence", 0}}), "ok 4");
  EXPECT_EQ(call("read", {{"rid", reader}, {"len", 3}}), "ok \"" + b64("sam") + "\"");
  EXPECT_EQ(call("read", {{"rid", reader}, {"len", 100}}), "ok \"" + b64("ples") + "\"");
  EXPECT_EQ(call("read", {{"rid", reader}, {"len", 100}}), R"(ok "")");
  EXPECT_EQ(call("write", {{"rid", reader}, {"data", b64("x")}}), R"(error "cannot write audio/rec.wav.part: the file is open for reading")");
  EXPECT_EQ(close(reader), "ok null");

  // `append` alone counts as writing, so no `write` flag is needed. The handle starts with no
  // seek, and its five bytes still land after the eleven already there.
  const std::uint32_t appender = open({{"path", "audio/rec.wav.part"}, {"options", {{"baseDir", "AppData"}, {"append", true}}}});
  EXPECT_EQ(call("write", {{"rid", appender}, {"data", b64("+more")}}), "ok 5");
  EXPECT_EQ(close(appender), "ok null");
  EXPECT_EQ(read_text(dir_ / "data/audio/rec.wav.part"), "HEADsamples+more");
}

TEST_F(FsService, OpeningStaysInTheScopeAndRefusesWhatItCannotDo) {
  fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "data/link-out");
  write_text(dir_ / "data/taken.wav", "x");
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  const std::string outside = (dir_ / "outside/new.wav").string();
  const Json app_write = {{"baseDir", "AppData"}, {"write", true}, {"truncate", true}};
  // The refusals come from different steps of `open_file`. Read with write is refused before the
  // path is looked at; a missing mode only after the path is admitted, so that case needs a path
  // inside the scope; a taken or missing name only when the file is opened.
  const Case cases[] = {
      {"a path outside", {{"path", outside}, {"options", {{"write", true}, {"truncate", true}}}}, "\"forbidden path: " + outside + "\""},
      {"a link out, for reading", {{"path", "link-out"}, {"options", {{"baseDir", "AppData"}, {"read", true}}}}, R"("forbidden path: link-out")"},
      {"a link out, for writing", {{"path", "link-out"}, {"options", app_write}}, R"("forbidden path: link-out")"},
      {"read and write together", {{"path", "a.wav"}, {"options", {{"baseDir", "AppData"}, {"read", true}, {"write", true}}}},
       R"("invalid args `options` for command `open`: read and write together is not supported")"},
      {"writing without a mode", {{"path", "a.wav"}, {"options", {{"baseDir", "AppData"}, {"write", true}}}},
       R"("invalid args `options` for command `open`: writing needs exactly one of truncate, append or createNew")"},
      {"a new file whose name is taken", {{"path", "taken.wav"}, {"options", {{"baseDir", "AppData"}, {"write", true}, {"createNew", true}}}},
       R"("cannot open taken.wav: File exists")"},
      {"a missing file for reading", {{"path", "none.wav"}, {"options", {{"baseDir", "AppData"}, {"read", true}}}},
       R"("cannot open none.wav: No such file or directory")"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(open(c.args, &error), 0u) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "outside/new.wav"));
  // The link was also opened with `truncate`, so this shows that the file it names was not emptied
  // by an open that was refused.
  EXPECT_EQ(read_text(dir_ / "outside/secret.txt"), "OUTSIDE");
  const std::uint32_t rid = open({{"path", "b.wav"}, {"options", app_write}});
  // A `whence` of 3 and an offset of 0.5 (which becomes 0 as an integer and so differs) are
  // refused before the descriptor is used. An offset of -5 is a whole number and passes, and the
  // system's own seek refuses it.
  for (const auto& [args, error] : std::initializer_list<std::pair<Json, std::string>>{
           {{{"rid", rid}, {"offset", 0}, {"whence", 3}}, "invalid args `whence` for command `seek`: expected 0 (start), 1 (current) or 2 (end)"},
           {{{"rid", rid}, {"offset", 0.5}, {"whence", 0}}, "invalid args `offset` for command `seek`: expected a whole number"},
           {{{"rid", rid}, {"offset", -5}, {"whence", 0}}, "cannot seek b.wav: Invalid argument"},
       })
    EXPECT_EQ(call("seek", args), "error \"" + error + "\"");
  EXPECT_EQ(close(rid), "ok null");
}

TEST_F(FsService, RenameMovesInsideTheScopeOnly) {
  fs::create_directories(dir_ / "data/audio");
  write_text(dir_ / "data/audio/rec.wav.part", "WAVE");
  // The new name is taken on purpose: the rename must replace the older file, and its bytes must
  // be gone afterwards.
  write_text(dir_ / "data/audio/rec.wav", "older");
  fs::create_symlink(dir_ / "outside", dir_ / "data/out");
  const Json app = {{"oldPathBaseDir", "AppData"}, {"newPathBaseDir", "AppData"}};
  EXPECT_EQ(call("rename", {{"oldPath", "audio/rec.wav.part"}, {"newPath", "audio/rec.wav"}, {"options", app}}), "ok null");
  EXPECT_EQ(read_text(dir_ / "data/audio/rec.wav"), "WAVE");
  EXPECT_FALSE(fs::exists(dir_ / "data/audio/rec.wav.part"));
  const std::string outside = (dir_ / "outside/moved.wav").string();
  EXPECT_EQ(call("rename", {{"oldPath", "audio/rec.wav"}, {"newPath", outside}, {"options", {{"oldPathBaseDir", "AppData"}}}}),
            "error \"forbidden path: " + outside + "\"");
  // Here the text of the path looks inside the scope and only the folder link leads out, whereas
  // the case before names the outside folder openly.
  EXPECT_EQ(call("rename", {{"oldPath", "audio/rec.wav"}, {"newPath", "out/moved.wav"}, {"options", app}}),
            R"(error "forbidden path: out/moved.wav")");
  EXPECT_EQ(call("rename", {{"oldPath", "audio/none.wav"}, {"newPath", "audio/x.wav"}, {"options", app}}),
            R"(error "cannot rename audio/none.wav: No such file or directory")");
  EXPECT_TRUE(fs::exists(dir_ / "data/audio/rec.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "outside/moved.wav"));
}

TEST_F(FsService, StatSaysWhatThePathIsAndFollowsLinks) {
  write_text(dir_ / "data/f.txt", "12345");
  // A relative link target is resolved from the link's own folder, so this link stays inside the
  // scope and may be followed.
  fs::create_symlink("f.txt", dir_ / "data/link");
  auto stat = [&](const char* path) {
    auto reply = call("stat", {{"path", path}, {"options", {{"baseDir", "AppData"}}}});
    // An error reply is not valid JSON as a whole, so it is wrapped as a JSON string. Both
    // outcomes then have one type and compare with the same expectation.
    if (!reply.starts_with("ok ")) return Json(reply);
    Json out = Json::parse(reply.substr(3));
    // The modification time differs from run to run, so it is dropped to allow an exact comparison
    // of the rest.
    out.erase("mtime");
    return out;
  };
  EXPECT_EQ(stat("f.txt"), Json::parse(R"({"isFile":true,"isDirectory":false,"isSymlink":false,"size":5})"));
  // The link itself, made canonical, is its target: as before.
  EXPECT_EQ(stat("link"), Json::parse(R"({"isFile":true,"isDirectory":false,"isSymlink":false,"size":5})"));
  EXPECT_EQ(stat("missing"), Json(R"(error "cannot stat missing: No such file or directory")"));
}

// Opens a writer on each FIFO whose reader waits, so that a service that
// blocked on one (the fault) gets its end of file and the test ends.
void release_readers(const std::vector<fs::path>& fifos) {
  for (const auto& fifo : fifos) {
    // Without O_NONBLOCK this open would itself wait for a reader. With it, a FIFO nobody reads
    // fails at once and is skipped, while a waiting reader is let go by the open and sees the end
    // of file at the close.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

TEST_F(FsService, FifosAreRefusedAtOnceAndLeaveThePoolFree) {
  std::vector<fs::path> fifos;
  for (int i = 0; i < 16; ++i) {
    fifos.push_back(dir_ / "data" / ("fifo-" + std::to_string(i)));
    ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
  }
  write_text(dir_ / "data/after.txt", "after");
  std::vector<std::future<Reply>> reads;
  // All the FIFO reads are sent without waiting for an answer, and the ordinary read goes last. If
  // the reads held the pool's threads, that last one would be left waiting behind them.
  for (const auto& fifo : fifos) reads.push_back(start("read_file", {{"path", fifo.string()}}));
  auto after = start("read_file", {{"path", (dir_ / "data/after.txt").string()}});
  const bool all = shell_->pump_until(
      [&] {
        for (auto& r : reads)
          if (r.wait_for(0s) != std::future_status::ready) return false;
        return after.wait_for(0s) == std::future_status::ready;
      },
      5s);
  EXPECT_TRUE(all) << "reads of FIFOs held the blocking pool";
  if (!all) {
    shell_->pump_until(
        [&] {
          // The release is repeated on each poll, because a read still queued may reach its FIFO
          // only after an earlier one has freed a thread. Without it the `get` calls below could
          // block for good.
          release_readers(fifos);
          return after.wait_for(0s) == std::future_status::ready &&
                 std::all_of(reads.begin(), reads.end(),
                             [](auto& r) { return r.wait_for(0s) == std::future_status::ready; });
        },
        10s);
  }
  for (std::size_t i = 0; i < reads.size(); ++i) {
    Reply r = reads[i].get();
    EXPECT_FALSE(r.ok) << fifos[i];
    EXPECT_EQ(r.json, "\"cannot read " + fifos[i].string() + ": not a regular file\"");
  }
  EXPECT_EQ(after.get().json, "\"" + b64("after") + "\"");
  // A write to a FIFO, with a reader waiting or not, is refused as well.
  const int reader = ::open(fifos[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The append comes first because the whole write puts a regular file in the FIFO's place, after
  // which an append would succeed. The reader stays open through both calls, so the refusal does
  // not come from a lack of readers.
  for (bool append : {true, false}) {
    EXPECT_EQ(call("write_file", {{"path", fifos[0].string()}, {"data", b64("x")}, {"options", {{"append", append}}}}),
              append ? "error \"cannot write " + fifos[0].string() + ": not a regular file\"" : "ok null");
  }
  ::close(reader);
  EXPECT_TRUE(fs::is_regular_file(fifos[0])) << "a whole write replaces the FIFO with a file";
}

TEST_F(FsService, AReadPastTheBoundFailsWithTheSizesAndAReadAtItSucceeds) {
  const fs::path big = dir_ / "data/big.bin";
  // The file one byte over the bound is refused from its measured size, before any byte is read.
  // The file exactly at the bound must pass, which fixes the limit as inclusive.
  for (const std::uint64_t size : {kLongestFileRead + 1, kLongestFileRead}) {
    {
      std::ofstream(big).close();
      fs::resize_file(big, size);  // sparse: no disk is spent
    }
    auto f = start("read_file", {{"path", big.string()}});
    ASSERT_TRUE(answered(f, 30s));
    Reply r = f.get();
    if (size > kLongestFileRead) {
      EXPECT_FALSE(r.ok);
      // Shown whole only when it is short: a served file is 90 MB of text.
      const std::string expected = "\"cannot read " + big.string() + ": the file holds " + std::to_string(size) +
                                   " bytes, more than one read may carry (" + std::to_string(kLongestFileRead) +
                                   " bytes)\"";
      if (r.json.size() < 1000) EXPECT_EQ(r.json, expected);
      else ADD_FAILURE() << "a reply of " << r.json.size() << " bytes, not " << expected;
    } else {
      ASSERT_TRUE(r.ok);
      // At the bound, 67108864 bytes make 22369622 groups of three, the last one padded, so
      // 89478488 characters and two quotes: 89478490 in all.
      EXPECT_EQ(r.json.size(), (size + 2) / 3 * 4 + 2);
    }
  }
}

TEST_F(FsService, AFileReadInPiecesComesBackWhole) {
  // Sizes about the read's pieces (768 KiB) and the three-byte groups.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{786431}, std::size_t{786432},
                                 std::size_t{786433}, std::size_t{2 * 786432 + 2}}) {
    // 786431 stays below one piece, 786432 fills it exactly and leaves an empty remainder to
    // encode, and 786433 leaves one byte, which must be padded only at the very end. The largest
    // size takes two full pieces and two bytes.
    std::string bytes(size, '\0');
    // The first term alone repeats every 256 bytes, which divides the piece size, so all pieces
    // would look the same. With `i / 7` added, byte 786432 is 219 while byte 0 is 0, and a
    // repeated or swapped piece is noticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    write_text(dir_ / "data/pieces.bin", bytes);
    EXPECT_EQ(read(dir_ / "data/pieces.bin"), bytes) << size << " bytes";
  }
}

// Another thread swaps a folder of the data folder for a link to the folder
// outside, back and forth, while the page reads a file below it: every read
// gives the inside bytes or fails, never the outside ones.
TEST_F(FsService, AFolderSwappedForALinkDuringReadsServesNoOutsideByte) {
  fs::create_directories(dir_ / "data/swap");
  write_text(dir_ / "data/swap/f.txt", "inside");
  // The same file name exists in both folders, so the path resolves whichever way the swap stands,
  // and only the bytes tell which folder served the read.
  write_text(dir_ / "outside/f.txt", "OUTSIDE");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "data/swap-link");
  tavro::platform::testing::NameSwapper swapper(dir_ / "data/swap", dir_ / "data/swap-link");
  // `refused` counts every other answer, a timeout or undecodable text included, so it is reported
  // in the message but not checked.
  int inside = 0, outside = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string got = read(dir_ / "data/swap/f.txt");
    if (got == "inside") ++inside;
    else if (got == "OUTSIDE") ++outside;
    else ++refused;
  }
  swapper.stop();
  EXPECT_EQ(outside, 0) << inside << " inside, " << refused << " refused, " << swapper.swaps() << " swaps";
  // Zero outside bytes would prove nothing if no read had succeeded or no swap had taken place, so
  // both are required as well.
  EXPECT_GT(inside, 0) << "the reads must reach the file while it is there";
  EXPECT_GT(swapper.swaps(), 0);
  EXPECT_FALSE(swapper.failed());
}

}  // namespace
}  // namespace shell
