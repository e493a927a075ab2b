// Downloads against a scripted HTTP server on 127.0.0.1: fresh, resumed and
// restarted transfers, server failures, stalls, early ends, digests,
// cancels, progress and redirects.
#include "model_download/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <future>
#include <random>
#include <mutex>

#include "json/parse.h"
#include "model_download/commands.h"
#include "model_download/paths.h"
#include "model_download/testing/model_archive.h"
#include "records/complete_marker.h"
#include "tests/fakes/scripted_http_server.h"
#include "tests/support/temp_dir.h"

namespace tavro::model_download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::HttpRequest;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// One event as the test sees it: the parsed counts, the raw JSON for exact comparisons, and the
// arrival time for checking the spacing.
struct ProgressEvent {
  std::uint64_t received;
  std::optional<std::uint64_t> total;
  std::string payload;
  std::chrono::steady_clock::time_point at;
};

// The events a download sends, kept for the test.
class ProgressLog {
 public:
  // The returned function keeps a pointer to this log, so the log must outlive the downloads that
  // use it. It runs on whichever thread downloads, hence the mutex.
  std::function<void(std::string)> emitter() {
    return [this](std::string payload) {
      auto value = json::parse_value(payload);
      ProgressEvent event{0, std::nullopt, payload, std::chrono::steady_clock::now()};
      if (value) {
        event.received = value->find("receivedBytes")->as_number().as_unsigned();
        if (const json::Value* total = value->find("totalBytes"); total && !total->is_null()) {
          event.total = total->as_number().as_unsigned();
        }
      }
      {
        // The inner block ends the lock before notify_all, so a woken waiter does not at once
        // block on the mutex again.
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
      }
      changed_.notify_all();
    };
  }
  // Hands out a copy, so a test can walk the events while a download is still adding to them.
  std::vector<ProgressEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until some event counts at least this many bytes; false when the limit passes first.
  // Events that came before the call count too, as the predicate is tested before the first wait.
  bool wait_for_received(std::uint64_t at_least, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      return std::ranges::any_of(events_, [&](const ProgressEvent& e) { return e.received >= at_least; });
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ProgressEvent> events_;
};

// Empty when there is no range or another unit than bytes.
std::optional<std::uint64_t> range_start(const HttpRequest& request) {
  const auto range = request.header("Range");
  if (!range || !range->starts_with("bytes=")) return std::nullopt;
  std::uint64_t start = 0;
  // Skips the 6 characters of "bytes=" and stops at the dash: "bytes=1000-" gives 1000.
  std::from_chars(range->data() + 6, range->data() + range->size(), start);
  return start;
}

// A file server that honours ranges.
ScriptedReply serve(const std::string& archive, const HttpRequest& request) {
  // For an archive of 100 bytes, "bytes=3-" is answered with 206, "bytes 3-99/100" and the last 97
  // bytes; the end is inclusive, hence the size minus 1.
  const auto start = range_start(request);
  if (!start) return ScriptedReply::status(200).body(archive);
  return ScriptedReply::status(206)
      .header("Content-Range", "bytes " + std::to_string(*start) + "-" + std::to_string(archive.size() - 1) + "/" +
                                   std::to_string(archive.size()))
      .body(archive.substr(*start));
}

// Model weights hardly compress: the archive is about as large as they are.
std::string weights() {
  // The fixed seed gives the same bytes in every run, and the test can compare the installed file
  // with them.
  std::mt19937 rng(5);
  std::string out(200'000, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Runs downloads in a scratch folder of their own. SetUp makes an archive of known weights and
// sets a small stall limit; a test then scripts a server, may leave a part file behind, calls
// download and looks at the result, the folders and the progress events.
class TransferTest : public testing::Test {
 protected:
  void SetUp() override {
    archive_ = model_download_testing::zip_archive(dir_.path(), {{"ggml-small.bin", weights_}, {"README.txt", "model card"}});
    environment_.app_data_dir = dir_ / "data";
    environment_.emit_progress = progress_.emitter();
    // Short, so the stall tests end after about a second; their expected texts contain this 1.
    environment_.limits.stall = 1s;
  }

  records::DownloadTranscriptionModelInput input(const std::string& url) const {
    return {.model_id = "m", .url = url, .headers = {}, .download_name = "ggml-small.zip", .archive_sha256 = {}};
  }
  // Goes through the command instead of model_download_run, so the id check and the cancel
  // registry in state_ take part as well.
  std::expected<TranscriptionModelDownloadResult, std::string> download(
      const records::DownloadTranscriptionModelInput& in) {
    return download_transcription_model(environment_, state_, in);
  }
  // The paths are written out here and not taken from model_paths, so a changed folder layout
  // makes the tests fail.
  fs::path part() const { return dir_ / "data/model-downloads/transcription/m.part"; }
  fs::path model_dir() const { return dir_ / "data/models/transcription/m"; }
  fs::path staging() const { return dir_ / "data/models/transcription/m.extracting"; }
  void put_part(const std::string& bytes) {
    fs::create_directories(part().parent_path());
    write_text(part(), bytes);
  }
  void expect_installed() {
    // Compared with == inside EXPECT_TRUE, so a difference does not print 200,000 bytes of binary
    // data.
    EXPECT_TRUE(read_text(model_dir() / "ggml-small.bin") == weights_) << "the installed model differs";
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(staging()));
  }

  TempDir dir_;
  const std::string weights_ = weights();
  std::string archive_;
  ProgressLog progress_;
  DownloadEnvironment environment_;
  ModelDownloadState state_;
};

TEST_F(TransferTest, AFreshDownloadInstallsTheModelWithItsMarker) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  auto in = input(server.url("/ggml-small.zip"));
  in.headers = {{"X-Token", "t0k"}};
  auto result = download(in);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->model_id, "m");
  EXPECT_EQ(result->model_dir, "models/transcription/m");
  EXPECT_EQ(result->whisper_model_path, "models/transcription/m/ggml-small.bin");
  EXPECT_FALSE(result->core_ml_model_dir.has_value());
  EXPECT_EQ(result->bytes, archive_.size());
  expect_installed();
  const std::string size = std::to_string(archive_.size());
  // The full text is compared, so key order and indentation are fixed as well; downloadedAt must
  // equal the result's completed_at.
  EXPECT_EQ(read_text(model_dir() / ".complete.json"),
            "{\n  \"modelId\": \"m\",\n  \"downloadName\": \"ggml-small.zip\",\n  \"downloadedAt\": " +
                std::to_string(result->completed_at) + ",\n  \"bytes\": " + size +
                ",\n  \"whisperModelPath\": \"models/transcription/m/ggml-small.bin\",\n"
                "  \"coreMlModelDir\": null,\n  \"archiveSha256\": null\n}");
  EXPECT_EQ(write_download_result(*result),
            R"({"modelId":"m","modelDir":"models/transcription/m","whisperModelPath":"models/transcription/m/ggml-small.bin",)"
            R"("coreMlModelDir":null,"completedAt":)" + std::to_string(result->completed_at) + R"(,"bytes":)" + size + "}");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/ggml-small.zip");
  // With no part on disk the size is 0, and the request carries no range.
  EXPECT_FALSE(requests[0].header("Range").has_value());
  EXPECT_EQ(requests[0].header("X-Token"), "t0k");
  const auto events = progress_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload, R"({"modelId":"m","receivedBytes":)" + size + R"(,"totalBytes":)" + size +
                                       R"(,"progress":1.0})");
  // Registering the id again succeeds only after the finished download has given up its entry.
  EXPECT_TRUE(model_download_register(state_, "m").has_value()) << "the registry entry is gone";
}

// A resume with a digest. The sum over the archive matches only if the 3 kept bytes are read back
// and hashed before the new ones, so a successful result proves that step.
TEST_F(TransferTest, AThreeBytePartResumesAndTheFirstEventCountsFromThree) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  put_part(archive_.substr(0, 3));
  auto in = input(server.url("/a.zip"));
  in.archive_sha256 = model_download_testing::sha256_of(archive_);
  auto result = download(in);
  ASSERT_TRUE(result.has_value()) << result.error();
  expect_installed();
  EXPECT_EQ(result->bytes, archive_.size());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Range"), "bytes=3-");
  const auto events = progress_.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().received, 3u);
  EXPECT_EQ(events.front().total, archive_.size());
  EXPECT_NE(read_text(model_dir() / ".complete.json").find("\"archiveSha256\": \"" + *in.archive_sha256 + "\""),
            std::string::npos);
}

// A ranged request whose answer cannot be appended: the part is deleted and
// the request repeated without a range.
struct RestartCase {
  const char* name;
  std::function<ScriptedReply(const std::string& archive)> first_answer;
};

class RestartTest : public TransferTest, public testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, StartsOverFromByteZero) {
  // A ranged request gets the case's answer, one without a range the whole archive, so success
  // depends on the second request.
  ScriptedHttpServer server([&](const HttpRequest& r) {
    if (range_start(r)) return GetParam().first_answer(archive_);
    return serve(archive_, r);
  });
  // Not the start of a ZIP, which begins with PK: a wrong append would spoil the archive.
  put_part("xyz");
  auto result = download(input(server.url("/a.zip")));
  ASSERT_TRUE(result.has_value()) << result.error();
  expect_installed();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=3-");
  EXPECT_FALSE(requests[1].header("Range").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RestartTest,
    testing::Values(
        RestartCase{"partial_from_zero",
                    [](const std::string& a) {
                      // Starts at 0 while the part ends at 3, so appending would put the whole
                      // archive behind the 3 old bytes.
                      return ScriptedReply::status(206)
                          .header("Content-Range", "bytes 0-" + std::to_string(a.size() - 1) + "/" + std::to_string(a.size()))
                          .body(a);
                    }},
        RestartCase{"partial_without_content_range", [](const std::string& a) { return ScriptedReply::status(206).body(a.substr(3)); }},
        RestartCase{"partial_with_unreadable_content_range",
                    [](const std::string& a) {
                      // This is the form of a request's Range, not of Content-Range, so it does
                      // not parse and counts as no range.
                      return ScriptedReply::status(206).header("Content-Range", "bytes=3-").body(a.substr(3));
                    }},
        RestartCase{"range_not_satisfiable", [](const std::string&) { return ScriptedReply::status(416).body("no"); }}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// The first 416 answers "bytes=3-" and causes the restart. The second answers a request without a
// range, so it is reported like other HTTP errors, body included.
TEST_F(TransferTest, ASecond416IsTheHttpFailure) {
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::status(416).body("range refused"); });
  put_part("xyz");
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download failed with HTTP 416 Range Not Satisfiable: range refused");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_FALSE(fs::exists(part())) << "the first 416 deleted the part";
}

// The server ignores the range. The 31 bytes on disk must be cut off and not counted: bytes has to
// equal the archive size, not that plus 31.
TEST_F(TransferTest, A200ToARangedRequestRewritesThePartFromByteZero) {
  ScriptedHttpServer server([&](const HttpRequest&) { return ScriptedReply::status(200).body(archive_); });
  put_part("garbage that is not the archive");
  auto result = download(input(server.url("/a.zip")));
  ASSERT_TRUE(result.has_value()) << result.error();
  expect_installed();
  EXPECT_EQ(result->bytes, archive_.size());
}

// The star leaves the total open, so it is worked out from Content-Length, the archive size minus
// 3, plus the 3 bytes on disk.
TEST_F(TransferTest, AnUnknownRangeTotalIsTheDeclaredLengthPlusThePart) {
  ScriptedHttpServer server([&](const HttpRequest&) {
    return ScriptedReply::status(206)
        .header("Content-Range", "bytes 3-" + std::to_string(archive_.size() - 1) + "/*")
        .body(archive_.substr(3));
  });
  put_part(archive_.substr(0, 3));
  auto result = download(input(server.url("/a.zip")));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(progress_.events().front().total, archive_.size());
}

TEST_F(TransferTest, AnHttpFailureShowsTheFirst300CharactersOfItsBody) {
  std::string body;
  // Each round adds four characters, from "e100" to "e108" and round again, 400 in all, so the 300
  // that are expected end well before the z filling.
  for (int i = 0; i < 100; ++i) body += "e" + std::to_string(100 + i % 900 % 9);
  body.resize(1000, 'z');
  ScriptedHttpServer server([&](const HttpRequest&) { return ScriptedReply::status(404).body(body); });
  auto result = download(input(server.url("/missing.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download failed with HTTP 404 Not Found: " + body.substr(0, 300));
  EXPECT_FALSE(fs::exists(part()));
}

// The server's own phrase, Whatever, must not appear in the text; an empty body leaves nothing
// after the colon.
TEST_F(TransferTest, AStatusWithoutAStandardPhraseIsShownAsUnknown) {
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::status(599, "Whatever").body(""); });
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download failed with HTTP 599 <unknown status code>: ");
}

// The 50 bytes are far below the 1 MiB buffer, so they reach the disk only through the flush on
// the stall path; without it the part would be empty.
TEST_F(TransferTest, ASilentBodyStallsAndThePartKeepsWhatArrived) {
  ScriptedHttpServer server([&](const HttpRequest&) {
    return ScriptedReply::status(200)
        .header("Content-Length", std::to_string(archive_.size()))
        .send(archive_.substr(0, 50))
        .hold();
  });
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download stalled: no data received for 1 seconds");
  EXPECT_EQ(read_text(part()), archive_.substr(0, 50));
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(TransferTest, TheStallLimitIsThirtySecondsByDefault) {
  EXPECT_EQ(TransferLimits{}.stall, 30s);
  EXPECT_EQ(TransferLimits{}.progress_interval, 250ms);
}

TEST_F(TransferTest, AServerThatNeverAnswersFailsTheRequestAfterTheSameLimit) {
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::silence(); });
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download request failed: no response received for 1 seconds");
}

// The head announces 100 bytes and the connection ends after 60. The byte count against the total
// catches this, and the flush before the failure keeps the 60 for a resume.
TEST_F(TransferTest, AnEarlyCloseGivesTheReceivedOfTotalTextAndKeepsTheBytes) {
  ScriptedHttpServer server([&](const HttpRequest&) {
    return ScriptedReply::status(200).header("Content-Length", "100").send(archive_.substr(0, 60));
  });
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Model download ended before receiving full content: received 60 of 100 bytes");
  EXPECT_EQ(read_text(part()), archive_.substr(0, 60));
}

TEST_F(TransferTest, ADigestInCapitalsMatches) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  auto in = input(server.url("/a.zip"));
  std::string upper = model_download_testing::sha256_of(archive_);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  in.archive_sha256 = upper;
  auto result = download(in);
  ASSERT_TRUE(result.has_value()) << result.error();
  expect_installed();
}

// The text must quote the given ABCDEF unchanged, although the comparison uses a lower-case copy.
// Nothing was unpacked, so no model folder exists.
TEST_F(TransferTest, AWrongDigestIsTheMismatchAndRemovesThePart) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  auto in = input(server.url("/a.zip"));
  in.archive_sha256 = "ABCDEF";
  auto result = download(in);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Downloaded model archive sha256 mismatch: expected ABCDEF, got " +
                                model_download_testing::sha256_of(archive_));
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_FALSE(fs::exists(model_dir()));
}

// An empty string counts like no digest: the download goes through, and the marker has null
// instead of an empty text.
TEST_F(TransferTest, AnEmptyDigestIsNoCheck) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  auto in = input(server.url("/a.zip"));
  in.archive_sha256 = "";
  auto result = download(in);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_NE(read_text(model_dir() / ".complete.json").find("\"archiveSha256\": null"), std::string::npos);
}

// No body bytes arrive, so received stays 0. The file was already created when the head came, and
// the failure has to delete it.
TEST_F(TransferTest, AnEmptyBodyIsAnEmptyArchive) {
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::status(200); });
  auto result = download(input(server.url("/a.zip")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Downloaded model archive is empty");
  EXPECT_FALSE(fs::exists(part()));
}

// Two downloads against one server: the first gets 1,000 bytes and then silence until it is
// canceled, the second asks from byte 1,000 and completes.
TEST_F(TransferTest, ACancelMidTransferKeepsThePartAndTheNextDownloadResumes) {
  environment_.limits.progress_interval = 0ms;  // an event for every piece
  ScriptedHttpServer server([&](const HttpRequest& r) {
    if (range_start(r)) return serve(archive_, r);
    return ScriptedReply::status(200)
        .header("Content-Length", std::to_string(archive_.size()))
        .send(archive_.substr(0, 1000))
        .hold();
  });
  auto running = std::async(std::launch::async, [&] { return download(input(server.url("/a.zip"))); });
  // The event is sent after the piece is written and counted, so from here on all 1,000 bytes are
  // in PartFile and the cancel cannot come too early.
  ASSERT_TRUE(progress_.wait_for_received(1000, 10s));
  EXPECT_EQ(model_download_cancel(state_, "m"), true);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  auto canceled = running.get();
  ASSERT_FALSE(canceled.has_value());
  // The canceled text also rules out the stall, which would end this download after 1 second by
  // itself.
  EXPECT_EQ(canceled.error(), "Model download canceled");
  EXPECT_EQ(read_text(part()), archive_.substr(0, 1000));
  EXPECT_FALSE(fs::exists(staging()));

  auto resumed = download(input(server.url("/a.zip")));
  ASSERT_TRUE(resumed.has_value()) << resumed.error();
  expect_installed();
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=1000-");
}

TEST_F(TransferTest, ACancelWhileWaitingForTheHeadEndsTheWait) {
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::silence(); });
  // Far above the 10 seconds waited for below, so an end in time shows the cancel at work, not the
  // stall limit.
  environment_.limits.stall = 60s;
  auto running = std::async(std::launch::async, [&] { return download(input(server.url("/a.zip"))); });
  // Cancels only once the server holds the request, when the client is waiting for the head.
  ASSERT_TRUE(server.wait_for_holds(1, 10s));
  EXPECT_EQ(model_download_cancel(state_, "m"), true);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(running.get().error(), "Model download canceled");
}

TEST_F(TransferTest, ProgressDuringTheTransferComesAtMostEvery250Ms) {
  ScriptedHttpServer server([&](const HttpRequest&) {
    // At most 24 pieces, 50 ms apart: about 1.2 s in all, enough for several 250 ms intervals.
    return ScriptedReply::status(200)
        .header("Content-Length", std::to_string(archive_.size()))
        .trickle(archive_, archive_.size() / 24 + 1, 50ms);
  });
  environment_.limits.progress_interval = 250ms;
  auto result = download(input(server.url("/a.zip")));
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto events = progress_.events();
  ASSERT_GE(events.size(), 3u) << "a transfer of about 1.2 s sends a few events";
  // All but the last, which follows the unpacking at once.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    // The emitter notes the time before Progress restarts its clock, so two timed events cannot
    // show less than the full interval.
    EXPECT_GE(events[i].at - events[i - 1].at, 250ms) << "event " << i;
  }
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].received, events[i - 1].received);
}

TEST_F(TransferTest, AnUnsendableHeaderFailsBeforeAnyRequest) {
  ScriptedHttpServer server([&](const HttpRequest& r) { return serve(archive_, r); });
  // The space breaks the header name and the line feed the value, which would otherwise start a
  // new header line.
  for (const auto& [name, value, error] :
       {std::tuple{"X Token", "v", "Invalid download header name X Token: invalid HTTP header name"},
        std::tuple{"X-Token", "a\nb", "Invalid download header value for X-Token: failed to parse header value"}}) {
    auto in = input(server.url("/a.zip"));
    in.headers = {{name, value}};
    auto result = download(in);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TransferTest, GivenHeadersFollowARedirectOnlyWithinTheOrigin) {
  ScriptedHttpServer other([&](const HttpRequest& r) { return serve(archive_, r); });
  // Two hops: /moved leads to /files/a.zip on the same server, and that leads to the other server,
  // which has another port and so another origin.
  ScriptedHttpServer origin([&](const HttpRequest& r) {
    if (r.target == "/moved") return ScriptedReply::status(302).header("Location", "/files/a.zip").body("");
    if (r.target == "/files/a.zip") return ScriptedReply::status(302).header("Location", other.url("/a.zip")).body("");
    return ScriptedReply::status(404).body("");
  });
  // Gives the request a range, so the test can tell the caller's headers, which must stay behind,
  // from the one the download adds.
  put_part(archive_.substr(0, 5));
  auto in = input(origin.url("/moved"));
  in.headers = {{"Authorization", "Bearer secret"}, {"X-Token", "t0k"}};
  auto result = download(in);
  ASSERT_TRUE(result.has_value()) << result.error();
  expect_installed();
  const auto at_origin = origin.requests();
  ASSERT_EQ(at_origin.size(), 2u);
  EXPECT_EQ(at_origin[1].target, "/files/a.zip");
  EXPECT_EQ(at_origin[1].header("X-Token"), "t0k") << "a redirect within the origin keeps the headers";
  const auto elsewhere = other.requests();
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_FALSE(elsewhere[0].header("X-Token").has_value());
  EXPECT_FALSE(elsewhere[0].header("Authorization").has_value());
  EXPECT_EQ(elsewhere[0].header("Range"), "bytes=5-") << "the range is ours and goes along";
}

TEST_F(TransferTest, OnlyHttpAndHttpsAreFetched) {
  // The file exists and is a valid archive, so a failure comes from the scheme and not from a
  // missing file.
  write_text(dir_ / "secret.zip", archive_);
  auto result = download(input("file://" + (dir_ / "secret.zip").string()));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Model download request failed: ")) << result.error();
  EXPECT_FALSE(fs::exists(model_dir()));
}

TEST_F(TransferTest, ARefusedConnectionIsARequestFailure) {
  // Assumes that nothing listens on port 1 of the local machine.
  auto result = download(input("http://127.0.0.1:1/a.zip"));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Model download request failed: ")) << result.error();
}

// "m.extracting" is the staging folder of "m" and "m.part" names its
// partial archive: as model ids of their own they would be installed where
// the download of "m", failing or not, removes them.
TEST_F(TransferTest, AnIdEndingInAnotherIdsTemporaryNameIsRefusedSoNoDownloadOfThatIdRemovesIt) {
  ScriptedHttpServer server([&](const HttpRequest& r) {
    if (r.target == "/missing.zip") return ScriptedReply::status(404).body("");
    return serve(archive_, r);
  });
  for (const std::string id : {"m.extracting", "m.part"}) {
    auto in = input(server.url("/ggml-small.zip"));
    in.model_id = id;
    auto result = download(in);
    ASSERT_FALSE(result.has_value()) << id << " was installed";
    EXPECT_EQ(result.error(), "Invalid local transcription model id: " + id);
    EXPECT_EQ(cancel_transcription_model_download(environment_.app_data_dir, state_, id).error(),
              "Invalid local transcription model id: " + id);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(staging())) << "no model was installed under the staging folder's name";

  // Then a failing download of m itself, which clears m.extracting at its start; it must leave no
  // model folder.
  auto failing = download(input(server.url("/missing.zip")));
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error(), "Model download failed with HTTP 404 Not Found: ");
  EXPECT_FALSE(fs::exists(model_dir()));
}

TEST_F(TransferTest, ThePartSizeIsZeroForNoFileOrAFolder) {
  EXPECT_EQ(model_part_file_size(part()), 0u);
  fs::create_directories(part());
  EXPECT_EQ(model_part_file_size(part()), 0u);
  // The folder has to go first, or put_part could not write a file of that name.
  fs::remove(part());
  put_part("12345");
  EXPECT_EQ(model_part_file_size(part()), 5u);
}

}  // namespace
}  // namespace tavro::model_download
