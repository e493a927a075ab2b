// The three model commands through the dispatcher, against a scripted file
// server on 127.0.0.1 and a data folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>

#include "bridge/testing/bridge_shell.h"
#include "json/parse.h"
#include "model_download/paths.h"
#include "model_download/testing/model_archive.h"
#include "tests/fakes/scripted_http_server.h"
#include "tests/support/temp_dir.h"

namespace tavro::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::HttpRequest;
using fakes::ScriptedHttpServer;
using fakes::ScriptedReply;
using testing_support::error_text;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Sends the download, cancel and file-state commands through the dispatcher and compares replies,
// progress events, crash reports and the files left on disk. SetUp packs random weights into a zip
// archive, a scripted server hands out the archive or parts of it, and the bridge installs it
// below the test's "data" folder. Tests that must act during a transfer use invoke, which returns
// a future, and pump the event loop until the server or the progress events show the right moment.
// The random generator has a fixed seed, so the weights are the same in each run.
std::string random_bytes(std::size_t size) {
  std::mt19937 rng(9);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

class ModelCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The entry's path inside the archive returns below the model's folder once installed, as
    // "base-en/models/ggml-base.bin".
    archive_ = model_download_testing::zip_archive(dir_.path(), {{"models/ggml-base.bin", weights_}});
  }

  // The id and URL are pasted into the JSON unescaped, so they must not contain quotes or
  // backslashes. The same holds for id_args.
  std::string download_args(const std::string& url, const std::string& id = "base-en") const {
    return R"({"input":{"modelId":")" + id + R"(","url":")" + url +
           R"(","headers":{"X-Token":"t"},"downloadName":"ggml-base.zip"}})";
  }
  std::string id_args(const std::string& id) const { return R"({"input":{"modelId":")" + id + R"("}})"; }
  std::vector<json::Value> progress_events() {
    std::vector<json::Value> out;
    for (const auto& event : bridge_.shell().events()) {
      if (event.event != "model-download-progress") continue;
      EXPECT_EQ(event.target_label, "") << "progress goes to every window";
      // The parse result is dereferenced unchecked, so a progress payload must be valid JSON.
      out.push_back(*json::parse_value(event.payload_json));
    }
    return out;
  }
  fs::path data() const { return dir_ / "data"; }
  // Fixed to the id "base-en", the default of download_args; a test with another id cannot use it.
  fs::path part() const { return data() / "model-downloads/transcription/base-en.part"; }

  TempDir dir_;
  // dir_ must be declared before the bridge, which takes its data folder from it. The archive is
  // built in dir_ itself, outside that data folder.
  testing_support::BridgeShell bridge_{{}, dir_ / "data"};
  // Random bytes hardly compress, so the archive stays near 300'000 bytes, far above the 2000 at
  // which the resume test cuts it.
  const std::string weights_ = random_bytes(300'000);
  std::string archive_;
};

TEST_F(ModelCommandsTest, ADownloadInstallsTheModelAndTheFileStateReportsIt) {
  ScriptedHttpServer server([&](const HttpRequest&) { return ScriptedReply::status(200).body(archive_); });
  const shell::Reply reply = bridge_.call("download_transcription_model", download_args(server.url("/base.zip")));
  ASSERT_TRUE(reply.ok) << reply.json;
  auto result = json::parse_value(reply.json);
  ASSERT_TRUE(result.has_value());
  // The completion time cannot be known beforehand, so it is taken from the reply and put into the
  // expected text. The rest, key order included, is then compared exactly.
  const std::uint64_t completed_at = result->find("completedAt")->as_number().as_unsigned();
  EXPECT_EQ(reply.json, R"({"modelId":"base-en","modelDir":"models/transcription/base-en",)"
                        R"("whisperModelPath":"models/transcription/base-en/models/ggml-base.bin","coreMlModelDir":null,)"
                        R"("completedAt":)" + std::to_string(completed_at) + R"(,"bytes":)" +
                            std::to_string(archive_.size()) + "}");
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300'000 binary bytes.
  EXPECT_TRUE(read_text(data() / "models/transcription/base-en/models/ggml-base.bin") == weights_);
  const auto events = progress_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().find("progress")->as_number().as_double(), 1.0);

  const shell::Reply state = bridge_.call("get_transcription_model_file_state", id_args("base-en"));
  ASSERT_TRUE(state.ok) << state.json;
  const std::string bin = model_download::path_text(data() / "models/transcription/base-en/models/ggml-base.bin");
  // The file state must give the same completion time and byte count as the download's reply.
  // "bytes" is the size of the archive, not of the unpacked weights.
  EXPECT_EQ(state.json, R"({"modelId":"base-en","modelDir":"models/transcription/base-en","downloaded":true,)"
                        R"("hasCompleteMarker":true,"whisperModelPath":"models/transcription/base-en/models/ggml-base.bin",)"
                        R"("coreMlModelDir":null,"absoluteWhisperModelPath":")" + bin +
                            R"(","absoluteCoreMlModelDir":null,"completedAt":)" + std::to_string(completed_at) +
                            R"(,"bytes":)" + std::to_string(archive_.size()) + "}");
}

TEST_F(ModelCommandsTest, ACancelMidTransferRepliesNullAndTheNextDownloadResumes) {
  bridge_.set_reporting(true);
  // The Range header tells the two requests apart: the first download sends none and is left
  // hanging after 2000 bytes, the resumed one asks for the rest.
  ScriptedHttpServer server([&](const HttpRequest& r) {
    if (const auto range = r.header("Range")) {
      // The last position is inclusive, hence the minus one: an archive of 300'200 bytes gives
      // "bytes 2000-300199/300200".
      return ScriptedReply::status(206)
          .header("Content-Range", "bytes 2000-" + std::to_string(archive_.size() - 1) + "/" +
                                       std::to_string(archive_.size()))
          .body(archive_.substr(2000));
    }
    // A second piece after the progress interval, so that an event shows
    // that both have arrived.
    return ScriptedReply::status(200)
        .header("Content-Length", std::to_string(archive_.size()))
        .send(archive_.substr(0, 1000))
        .pause(400ms)
        .send(archive_.substr(1000, 1000))
        .hold();
  });
  // Started with invoke because call would wait for a reply that cannot come while the server
  // holds the connection.
  auto download = bridge_.shell().invoke("download_transcription_model", download_args(server.url("/base.zip")));
  // Canceling before both pieces have arrived would leave a shorter part file, and the 2000
  // expected below would not hold.
  ASSERT_TRUE(bridge_.shell().pump_until(
      [&] {
        for (const auto& event : progress_events()) {
          if (event.find("receivedBytes")->as_number().as_unsigned() >= 2000) return true;
        }
        return false;
      },
      10s));
  const shell::Reply canceled = bridge_.call("cancel_transcription_model_download", id_args("base-en"));
  EXPECT_TRUE(canceled.ok);
  EXPECT_EQ(canceled.json, "null");
  // The cancel's reply may come before the download has ended, so the download is awaited
  // separately before its part file is read.
  ASSERT_TRUE(bridge_.shell().pump_until([&] { return download.wait_for(0s) == std::future_status::ready; }, 10s));
  EXPECT_EQ(error_text(download.get()), "Model download canceled");
  // A canceled download counts as a failed command and is reported; the cancel itself succeeded
  // and is not.
  EXPECT_EQ(bridge_.sentry().count("download_transcription_model"), 1);
  EXPECT_EQ(bridge_.sentry().count("cancel_transcription_model_download"), 0);
  // The part file keeps precisely the two pieces received, and its length is where the next
  // download goes on.
  EXPECT_EQ(read_text(part()), archive_.substr(0, 2000));

  const shell::Reply resumed = bridge_.call("download_transcription_model", download_args(server.url("/base.zip")));
  ASSERT_TRUE(resumed.ok) << resumed.json;
  // Two requests in total: the resumed download asks for the range at once and does not first
  // fetch the archive from the start.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=2000-");
  EXPECT_TRUE(read_text(data() / "models/transcription/base-en/models/ggml-base.bin") == weights_);
}

TEST_F(ModelCommandsTest, ASecondDownloadOfTheSameModelFailsAtOnceWhileTheFirstRuns) {
  bridge_.set_reporting(true);
  ScriptedHttpServer server([](const HttpRequest&) { return ScriptedReply::silence(); });
  auto first = bridge_.shell().invoke("download_transcription_model", download_args(server.url("/base.zip")));
  // The first download is known to be active once its request has reached the server. A second one
  // sent earlier might not be refused.
  ASSERT_TRUE(bridge_.shell().pump_until([&] { return server.wait_for_holds(1, 0ms); }, 10s));
  EXPECT_EQ(error_text(bridge_.call("download_transcription_model", download_args(server.url("/base.zip")))),
            "Model download is already active: base-en");
  // The server never answers, so the cancel is what ends the first download.
  EXPECT_EQ(bridge_.call("cancel_transcription_model_download", id_args("base-en")).json, "null");
  ASSERT_TRUE(bridge_.shell().pump_until([&] { return first.wait_for(0s) == std::future_status::ready; }, 10s));
  EXPECT_EQ(error_text(first.get()), "Model download canceled");
  // One report for the refused second download and one for the canceled first.
  EXPECT_EQ(bridge_.sentry().count("download_transcription_model"), 2);
}

TEST_F(ModelCommandsTest, ACancelWithNoDownloadClearsTheStagingFolderOnly) {
  const fs::path models = data() / "models/transcription";
  // Three leftovers are laid out: a half-unpacked staging folder, an installed model and a part
  // file. The cancel may remove the first alone, so that the model stays usable and a later
  // download can resume.
  fs::create_directories(models / "base-en.extracting/sub");
  write_text(models / "base-en.extracting/sub/half.bin", "x");
  fs::create_directories(models / "base-en");
  write_text(models / "base-en/ggml.bin", "installed");
  fs::create_directories(part().parent_path());
  write_text(part(), "part");
  const shell::Reply reply = bridge_.call("cancel_transcription_model_download", id_args("base-en"));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_FALSE(fs::exists(models / "base-en.extracting"));
  EXPECT_EQ(read_text(models / "base-en/ggml.bin"), "installed");
  EXPECT_EQ(read_text(part()), "part");
}

TEST_F(ModelCommandsTest, InvalidIdsAreRefusedAndReportedByEachCommand) {
  bridge_.set_reporting(true);
  // The empty id gives a message that ends right after "id: ". The others would name the folder
  // itself, its parent or a nested path, or contain a space.
  for (const std::string id : {"", ".", "..", "a/b", "a b"}) {
    const std::string text = "Invalid local transcription model id: " + id;
    EXPECT_EQ(error_text(bridge_.call("download_transcription_model", download_args("http://127.0.0.1:1/", id))), text);
    EXPECT_EQ(error_text(bridge_.call("cancel_transcription_model_download", id_args(id))), text);
    EXPECT_EQ(error_text(bridge_.call("get_transcription_model_file_state", id_args(id))), text);
  }
  // Five ids with one failure each make five reports per command.
  EXPECT_EQ(bridge_.sentry().count("download_transcription_model"), 5);
  EXPECT_EQ(bridge_.sentry().count("cancel_transcription_model_download"), 5);
  EXPECT_EQ(bridge_.sentry().count("get_transcription_model_file_state"), 5);
  // The ids are refused before the download creates its folder.
  EXPECT_FALSE(fs::exists(data() / "model-downloads"));
}

TEST_F(ModelCommandsTest, AnInputOfTheWrongFormIsTheDecodingErrorAndNotReported) {
  // Arguments that cannot be decoded are rejected before the command's work begins, and reports
  // are made for that work alone, so the list stays empty even with reporting on.
  bridge_.set_reporting(true);
  EXPECT_EQ(error_text(bridge_.call("download_transcription_model", std::string(R"({"input":"base-en"})"))),
            "invalid args `input` for command `download_transcription_model`: invalid type: string \"base-en\", "
            "expected struct DownloadTranscriptionModelInput");
  // The other three members are present, so the error shows that "headers" has no default and must
  // be sent even when there are none.
  const std::string missing = error_text(bridge_.call(
      "download_transcription_model", std::string(R"({"input":{"modelId":"m","url":"u","downloadName":"d"}})")));
  EXPECT_EQ(missing, "invalid args `input` for command `download_transcription_model`: missing field `headers`");
  EXPECT_EQ(error_text(bridge_.call("cancel_transcription_model_download", std::string(R"({"input":{}})"))),
            "invalid args `input` for command `cancel_transcription_model_download`: missing field `modelId`");
  EXPECT_TRUE(bridge_.sentry().reports().empty());
}

TEST_F(ModelCommandsTest, AModelNeverDownloadedHasOnlyItsFolderText) {
  // Dots, hyphens and underscores inside an id are allowed; the refused ids of the test above show
  // the limits.
  const shell::Reply reply = bridge_.call("get_transcription_model_file_state", id_args("ggml-small.en_v1"));
  ASSERT_TRUE(reply.ok) << reply.json;
  // A model that is not there is a successful answer, not an error: the folder text follows from
  // the id, and what a download would have recorded is null.
  EXPECT_EQ(reply.json, R"({"modelId":"ggml-small.en_v1","modelDir":"models/transcription/ggml-small.en_v1",)"
                        R"("downloaded":false,"hasCompleteMarker":false,"whisperModelPath":null,"coreMlModelDir":null,)"
                        R"("absoluteWhisperModelPath":null,"absoluteCoreMlModelDir":null,"completedAt":null,"bytes":null})");
}

}  // namespace
}  // namespace tavro::bridge
