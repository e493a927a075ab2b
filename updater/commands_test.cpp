// The updater component's commands through the test shell: the permission
// check, argument decoding, the resource table, the channel messages and
// the installation with a fake launcher, against the fake update server.
#include "updater/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "json/parse.h"
#include "platform/testing/fake_installer_launcher.h"
#include "shell/test_shell.h"
#include "tests/fakes/update_server.h"
#include "tests/support/temp_dir.h"
#include "updater/lib.h"
#include "updater/signature.h"
#include "updater/testing/minisign_signer.h"

namespace tavro::updater {
namespace {

using fakes::FakeUpdateServer;
using namespace std::chrono_literals;

// Gives the text of a failed reply. Anything else comes back as a marked text with the JSON in it,
// so a comparison fails and shows what really arrived.
std::string error_of(const shell::Reply& reply) {
  auto value = json::parse_value(reply.json);
  return !reply.ok && value && value->is_string() ? std::string(value->as_string()) : "(not an error: " + reply.json + ")";
}

// "Check" is listed so that it gets a grant too; without one, the permission check would refuse it
// before the handler could see the name.
const char* const kOperations[] = {"check", "download", "install", "download_and_install", "Check"};

// Sets up the whole path from an invoke to the installer: a test shell with the updater service, a
// fake update server that serves both manifest and packages, and a fake launcher. Each test gets
// its own, so ids, requests and messages start fresh.
class UpdaterCommands : public ::testing::Test {
 protected:
  UpdaterCommands() {
    shell::Builder builder;
    CommandEnvironment environment;
    // The installation writes under the temporary folder, and the function that would end the
    // program only records its status. That is why a test can go on after a successful
    // installation.
    environment.install_system = [this](const UpdaterState&) {
      return InstallSystem{launcher_, temp_.path(), [](const char*) { return std::optional<std::string>(); },
                           [this](int status) { ended_.push_back(status); }};
    };
    // Stands in for current_bundle_kind, so a check does not depend on how the test program itself
    // was packaged.
    environment.bundle_kind = [] { return BundleKind::none; };
    const std::string config = R"({"endpoints":[")" + server_.url("/latest") + R"("],"pubkey":")" +
                               testing::shared_signer().pubkey() + R"(","windows":{"installMode":"passive"}})";
    // The second entry of the process record, "--minimized", is the argument that the installation
    // test expects to find again after /ARGS.
    builder.service(updater_service(json::parse_value(config).value(),
                                    ProcessRecord{{"/opt/tavro/tavro-desktop", "--minimized"},
                                                  std::filesystem::path("/opt/tavro/tavro-desktop")},
                                    launcher_, environment));
    shell::Context context;
    context.identifier = "com.brantoric.tavrodesktop.test";
    context.product_name = "Tavro";
    // The version that manifests are measured against: 9.1.0 is an update, while 1.0.58 and 1.0.0
    // are not.
    context.version = "1.0.58";
    // Each operation is granted to the window "main-page" alone; the permission test calls from
    // another label.
    for (const char* operation : kOperations)
      context.acl.allowed[std::string("plugin:updater|") + operation] = {shell::Grant{{}, {"main-page"}, {}, {}}};
    auto built = shell::TestShell::build(std::move(builder), std::move(context), shell::ShellPaths{"/nonexistent/t", "/nonexistent/t/l"});
    EXPECT_TRUE(built) << (built ? "" : built.error());
    shell_ = std::move(*built);
  }
  ~UpdaterCommands() override {
    // The pools stop with the shell; no task outlives the fixture's fakes.
    shell_.reset();
  }

  // Pumps the shell on the test's thread until the reply is ready, since the body runs on a pool
  // thread. The limit of 20 seconds turns a missing reply into a recorded failure.
  shell::Reply call(const std::string& operation, shell::Payload payload, const std::string& label = "main-page") {
    auto future = shell_->invoke("plugin:updater|" + operation, std::move(payload), label);
    EXPECT_TRUE(shell_->pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }, 20s));
    return future.get();
  }
  // Serves a release of 9.1.0 whose package is at `package_path`, then
  // checks (with the stored header X-Stored) and gives the found update's rid.
  std::string found(const std::string& package_path, const std::string& signature) {
    // The signature is put in the manifest as given. A check does not verify it, so tests that
    // need no valid package can pass a text such as "S".
    server_.serve("/latest", FakeUpdateServer::manifest(R"({"version":"9.1.0","notes":"N","url":")" +
                                                        server_.url(package_path) + R"(","signature":")" + signature +
                                                        R"("})"));
    const shell::Reply reply = call("check", std::string(R"({"headers":[["X-Stored","1"]]})"));
    auto value = json::parse_value(reply.json);
    // EXPECT and not ASSERT, because the function returns a value and a fatal assertion needs a
    // void one.
    EXPECT_TRUE(reply.ok && value && value->find("rid")) << reply.json;
    // The fallback "0" keeps the JSON that callers build from the id well formed after a failed
    // check.
    return value && value->find("rid") ? std::to_string(value->find("rid")->as_number().as_unsigned()) : "0";
  }
  // Gives one channel's messages in the order the shell recorded them. Tests use a different
  // channel number for each download they want to tell apart.
  std::vector<std::string> messages(std::uint32_t channel) const {
    std::vector<std::string> out;
    for (const auto& m : shell_->channel_messages())
      if (m.channel == channel) out.push_back(m.payload_json);
    return out;
  }

  FakeUpdateServer server_;
  testing_support::TempDir temp_;
  std::shared_ptr<platform::testing::FakeInstallerLauncher> launcher_ =
      std::make_shared<platform::testing::FakeInstallerLauncher>();
  // The statuses given to the ending function; one successful installation leaves exactly {0}.
  std::vector<int> ended_;
  std::unique_ptr<shell::TestShell> shell_;
};

// Starts with "MZ", the mark of a Windows executable. A signed package without it downloads but is
// refused by the installation, as the test with "not an installer" shows.
const std::string kPackage = "MZ the installer of 9.1.0";

TEST_F(UpdaterCommands, CheckRepliesTheMetadataWithAnRfc3339Date) {
  // The date has a fraction of a second, which must survive being parsed and written again. The
  // manifest has no notes, so the body is expected as null.
  server_.serve("/latest", FakeUpdateServer::manifest(
                               R"({"version":"9.1.0","pub_date":"2024-05-01T10:00:00.5Z","url":"https://h/p","signature":"S"})"));
  const shell::Reply reply = call("check", std::string("{}"));
  ASSERT_TRUE(reply.ok) << reply.json;
  // The whole reply has to match, so the order of the keys is checked as well; only the id and the
  // inside of rawJson are left open.
  EXPECT_TRUE(std::regex_match(reply.json, std::regex(R"(\{"rid":[0-9]+,"currentVersion":"1.0.58","version":"9.1.0",)"
                                                      R"("date":"2024-05-01T10:00:00.5Z","body":null,"rawJson":\{.*\}\})")))
      << reply.json;
}

TEST_F(UpdaterCommands, CheckWithNoUpdateRepliesNullAndTwoFoundUpdatesGetTwoIds) {
  // The same version as the running one, so there is nothing to offer.
  server_.serve("/latest", FakeUpdateServer::manifest(R"({"version":"1.0.58","url":"https://h/p","signature":"S"})"));
  EXPECT_EQ(call("check", std::string("{}")).json, "null");
  const std::string first = found("/pkg", "S");
  const std::string second = found("/pkg", "S");
  // Both checks find the same release, yet each adds its own entry; an id is never shared between
  // two checks here.
  EXPECT_NE(first, second);
}

// One bad call and the full error text it must give. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct ArgumentCase {
  const char* name;
  const char* operation;
  std::string payload;
  std::string error;
};

// GoogleTest calls this to print the parameter; without it, the struct would be shown as raw
// bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class UpdaterArguments : public UpdaterCommands, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(UpdaterArguments, AreReadInOrderAndTheFirstBadKeyAnswers) {
  const ArgumentCase& c = GetParam();
  EXPECT_EQ(error_of(call(c.operation, c.payload)), c.error);
  // These failures must come before the work starts: no request has reached the server and no
  // message has gone to a channel.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(shell_->channel_messages().empty());
}

// Most cases fail while a key is decoded, such as 4294967296, which is one more than the largest
// u32. The bad header name, the bad header value and the empty proxy decode well and fail in the
// step after. The ids 7 and 8 are unknown because the table of a new shell has no entries.
INSTANTIATE_TEST_SUITE_P(
    Keys, UpdaterArguments,
    ::testing::Values(
        ArgumentCase{"check_timeout_negative", "check", R"({"timeout":-1})",
                     "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
        ArgumentCase{"check_timeout_fraction", "check", R"({"timeout":1.5})",
                     "invalid args `timeout` for command `check`: invalid type: floating point `1.5`, expected u64"},
        ArgumentCase{"check_headers_as_object", "check", R"({"headers":{"A":"b"}})",
                     "invalid args `headers` for command `check`: invalid type: map, expected a sequence"},
        ArgumentCase{"check_pair_of_one", "check", R"({"headers":[["A"]]})",
                     "invalid args `headers` for command `check`: invalid length 1, expected a tuple of size 2"},
        ArgumentCase{"check_pair_of_three", "check", R"({"headers":[["A","b","c"]]})",
                     "invalid args `headers` for command `check`: invalid length 3, expected a tuple of size 2"},
        ArgumentCase{"check_pair_with_a_number", "check", R"({"headers":[["A",1]]})",
                     "invalid args `headers` for command `check`: invalid type: integer `1`, expected a string"},
        ArgumentCase{"check_headers_before_timeout", "check", R"({"timeout":-1,"headers":7})",
                     "invalid args `headers` for command `check`: invalid type: integer `7`, expected a sequence"},
        ArgumentCase{"check_bad_header_name", "check", R"({"headers":[["X A","1"]]})", "invalid HTTP header name"},
        ArgumentCase{"check_bad_header_value", "check", R"({"headers":[["X","a\nb"]]})", "failed to parse header value"},
        ArgumentCase{"check_empty_proxy", "check", R"({"proxy":""})", "relative URL without a base"},
        ArgumentCase{"download_without_rid", "download", R"({"onEvent":1})",
                     "invalid args `rid` for command `download`: command download missing required key rid"},
        ArgumentCase{"download_rid_too_large", "download", R"({"rid":4294967296,"onEvent":1})",
                     "invalid args `rid` for command `download`: invalid value: integer `4294967296`, expected u32"},
        ArgumentCase{"download_without_channel", "download", R"({"rid":1})",
                     "invalid args `onEvent` for command `download`: command download missing required key onEvent"},
        ArgumentCase{"download_unknown_rid", "download", R"({"rid":7,"onEvent":1})", "The resource id 7 is invalid."},
        ArgumentCase{"install_without_bytes_rid", "install", R"({"updateRid":7})",
                     "invalid args `bytesRid` for command `install`: command install missing required key bytesRid"},
        ArgumentCase{"install_two_unknown_ids", "install", R"({"updateRid":7,"bytesRid":8})",
                     "The resource id 7 is invalid."},
        ArgumentCase{"download_and_install_without_rid", "download_and_install", R"({})",
                     "invalid args `rid` for command `download_and_install`: command download_and_install missing "
                     "required key rid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterCommands, BytesInsteadOfAnArgumentObjectFailAtTheFirstKey) {
  // The vector selects the bytes form of the payload. The error names updateRid because that is
  // the first key "install" asks for, not because of anything in the bytes.
  EXPECT_EQ(error_of(call("install", std::vector<std::uint8_t>{1, 2})),
            "invalid args `updateRid` for command `install`: command install expected a value for key updateRid but "
            "the IPC call used a bytes payload");
}

TEST_F(UpdaterCommands, ANameThatDiffersInCaseIsNotHandled) {
  // The grant lets the call through to the handler, which returns false for the name; the text is
  // therefore the shell's own and not one of the updater's.
  EXPECT_EQ(error_of(call("Check", std::string("{}"))), "plugin:updater|Check is not supported");
}

TEST_F(UpdaterCommands, AnotherWindowIsRefusedByThePermissionCheck) {
  // The same call from "main-page" is answered, so only the label makes the difference here.
  EXPECT_EQ(error_of(call("check", std::string("{}"), "setting-main-page")),
            "Command plugin:updater|check not allowed by ACL");
}

TEST_F(UpdaterCommands, DownloadSendsStartedProgressFinishedAndKeepsTheVerifiedBytes) {
  // 2 MiB, that is 2097152 bytes, the number expected in the "Started" message.
  const std::string package(2 * 1024 * 1024, 'M');
  server_.serve("/pkg", FakeUpdateServer::package(package));
  const std::string rid = found("/pkg", testing::shared_signer().sign(package));
  const shell::Reply reply = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":5,"timeout":600000})"));
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto sent = messages(5);
  // At least "Started", one "Progress" and "Finished". The number of chunks depends on how the
  // data arrives, so no exact count is expected.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), R"({"event":"Started","data":{"contentLength":2097152}})");
  EXPECT_EQ(sent.back(), R"({"event":"Finished"})");
  std::uint64_t total = 0;
  // Leaves out the first and the last message, so each one in between must be a "Progress". Their
  // lengths must add up to the package, which would not hold for running totals once there are two
  // chunks or more.
  for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sent[i], m, std::regex(R"(\{"event":"Progress","data":\{"chunkLength":([0-9]+)\}\})")))
        << sent[i];
    total += std::stoull(m[1]);
  }
  EXPECT_EQ(total, package.size());
  // This call gave no headers, so the one stored by the check must have gone out with the package
  // request.
  EXPECT_EQ(server_.requests().back().header("x-stored"), "1");
  // A second download of the same update gives a second id.
  const shell::Reply again = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":6})"));
  ASSERT_TRUE(again.ok) << again.json;
  // The reply is nothing but the id, so two different texts mean two entries.
  EXPECT_NE(again.json, reply.json);
}

TEST_F(UpdaterCommands, ABadSignatureFailsAfterFinishedAndAddsNothingToInstall) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  // The signature comes from the right key but was made over other bytes, so only the comparison
  // with the package can fail.
  const std::string rid = found("/pkg", testing::shared_signer().sign("MZ something else"));
  EXPECT_EQ(error_of(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":5})"))), kVerificationFailed);
  // The end of the transfer is announced although the command fails; the verdict is in the reply.
  EXPECT_EQ(messages(5).back(), R"({"event":"Finished"})");
  // Nothing was added: the ids the table could hold are the update's alone,
  // so an install with the update as bytes is refused.
  EXPECT_EQ(error_of(call("install", std::string(R"({"updateRid":)" + rid + R"(,"bytesRid":)" + rid + "}"))),
            "The resource id " + rid + " is invalid.");
  EXPECT_TRUE(launcher_->launches().empty());
}

TEST_F(UpdaterCommands, DownloadHeadersReplaceTheStoredOnesAndKeepBothValuesOfARepeatedName) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign(kPackage));
  // X-A and x-a are one header name to HTTP. Both values must be sent, so building the set must
  // not let the second overwrite the first.
  ASSERT_TRUE(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":1,"headers":[["X-A","1"],["x-a","2"]]})")).ok);
  auto request = server_.requests().back();
  EXPECT_EQ(request.header("x-stored"), std::nullopt);
  // The download adds this header itself, so replacing the stored set does not remove it.
  EXPECT_EQ(request.header("accept"), "application/octet-stream");
  int values = 0;
  // The comparison is true or false and adds 1 or 0. Both spellings are counted under the
  // lower-case name.
  for (const auto& [name, value] : request.headers) values += name == "x-a";
  EXPECT_EQ(values, 2);
  // An empty list is still a given list: it replaces the stored headers with none.
  ASSERT_TRUE(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":2,"headers":[]})")).ok);
  EXPECT_EQ(server_.requests().back().header("x-stored"), std::nullopt);
  // A null counts as no list at all, so the stored headers are used again.
  ASSERT_TRUE(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":3,"headers":null})")).ok);
  EXPECT_EQ(server_.requests().back().header("x-stored"), "1");
}

TEST_F(UpdaterCommands, InstallStartsTheDownloadedInstallerAfterTheCleanUpAndSendsNoReply) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign(kPackage));
  const shell::Reply bytes = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":1})"));
  ASSERT_TRUE(bytes.ok) << bytes.json;
  const shell::Reply reply = call("install", std::string(R"({"updateRid":)" + rid + R"(,"bytesRid":)" + bytes.json + "}"));
  // The shell gives this text when a call ends without an answer. For an installation it is the
  // sign of success, so the lines below check what was actually done.
  EXPECT_EQ(error_of(reply), "command dropped without a reply");
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(shell_->clean_ups(), 1);
  const auto launches = launcher_->launches();
  ASSERT_EQ(launches.size(), 1u);
  // The folder name has six changing characters, so the path is matched by a pattern.
  EXPECT_TRUE(std::regex_match(launches[0].program, std::regex(".*/Tavro-9\\.1\\.0-updater-[A-Za-z0-9]{6}/Tavro-9\\.1\\.0-installer\\.exe")))
      << launches[0].program;
  EXPECT_EQ(launches[0].parameters, "/P /R /UPDATE /ARGS --minimized");
}

TEST_F(UpdaterCommands, InstallWithTheIdsSwappedNamesTheWrongOneAndKeepsBoth) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign(kPackage));
  const std::string bytes = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":1})")).json;
  // The bytes' id is given for both keys, so the lookup of the update fails first. An entry of
  // another type is refused with the same text as an unknown id.
  EXPECT_EQ(error_of(call("install", std::string(R"({"updateRid":)" + bytes + R"(,"bytesRid":)" + bytes + "}"))),
            "The resource id " + bytes + " is invalid.");
  // Now the update's id is given for both: the first lookup succeeds and the one for the bytes
  // fails.
  EXPECT_EQ(error_of(call("install", std::string(R"({"updateRid":)" + rid + R"(,"bytesRid":)" + rid + "}"))),
            "The resource id " + rid + " is invalid.");
  EXPECT_TRUE(launcher_->launches().empty());
  // Both entries are still there.
  EXPECT_EQ(error_of(call("install", std::string(R"({"updateRid":)" + rid + R"(,"bytesRid":)" + bytes + "}"))),
            "command dropped without a reply");
}

TEST_F(UpdaterCommands, AFailedInstallCanBeTriedAgainWithTheSameIds) {
  // The text is signed properly, so the download succeeds and only the installation can refuse it.
  const std::string text = "not an installer";
  server_.serve("/pkg", FakeUpdateServer::package(text));
  const std::string rid = found("/pkg", testing::shared_signer().sign(text));
  const std::string bytes = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":1})")).json;
  const std::string install = R"({"updateRid":)" + rid + R"(,"bytesRid":)" + bytes + "}";
  EXPECT_EQ(error_of(call("install", install)), "invalid updater binary format");
  // The same answer a second time shows that the first try left both entries in place; otherwise
  // the error would name an invalid id.
  EXPECT_EQ(error_of(call("install", install)), "invalid updater binary format");
  EXPECT_EQ(server_.requests().size(), 2u) << "one check, one download";
  // The refusal comes before the shell's clean-up, so the program can go on as it was.
  EXPECT_EQ(shell_->clean_ups(), 0);
}

TEST_F(UpdaterCommands, WithoutARunnerInstallRepliesTheLinuxTextAndTheNextCommandAnswers) {
  // Makes the fake launcher report that it has no means of starting an installer.
  launcher_->check_error = std::string(platform::kNoInstallerRunner);
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign(kPackage));
  const std::string bytes = call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":1})")).json;
  EXPECT_EQ(error_of(call("install", std::string(R"({"updateRid":)" + rid + R"(,"bytesRid":)" + bytes + "}"))),
            "update installers cannot be started on Linux: no installer runner is set");
  // The failure must come before the package is written: the folder is still empty, and the
  // program was not told to end.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
  EXPECT_TRUE(ended_.empty());
  // 1.0.0 is older than the running 1.0.58, so the check that follows has to answer null. That it
  // answers at all shows that the failed installation blocked nothing.
  server_.serve("/latest", FakeUpdateServer::manifest(R"({"version":"1.0.0","url":"https://h/p","signature":"S"})"));
  EXPECT_EQ(call("check", std::string("{}")).json, "null");
}

TEST_F(UpdaterCommands, DownloadAndInstallInstallsTheBytesItJustVerified) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign(kPackage));
  const shell::Reply reply =
      call("download_and_install", std::string(R"({"rid":)" + rid + R"(,"onEvent":9,"headers":[["X-Only","y"]]})"));
  EXPECT_EQ(error_of(reply), "command dropped without a reply");
  // The length is taken from the constant, so the test still holds if the package text changes.
  EXPECT_EQ(messages(9).front(), R"({"event":"Started","data":{"contentLength":)" + std::to_string(kPackage.size()) + "}}");
  EXPECT_EQ(messages(9).back(), R"({"event":"Finished"})");
  EXPECT_EQ(ended_, std::vector<int>{0});
  ASSERT_EQ(launcher_->launches().size(), 1u);
  // The last request is the one for the package, as the installation itself asks the server for
  // nothing.
  EXPECT_EQ(server_.requests().back().header("x-only"), "y");
  // The stored update kept its own headers.
  ASSERT_TRUE(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":10})")).ok);
  EXPECT_EQ(server_.requests().back().header("x-stored"), "1");
  EXPECT_EQ(server_.requests().back().header("x-only"), std::nullopt);
}

TEST_F(UpdaterCommands, DownloadAndInstallWithABadSignatureInstallsNothingAndTheUpdateStillDownloads) {
  server_.serve("/pkg", FakeUpdateServer::package(kPackage));
  const std::string rid = found("/pkg", testing::shared_signer().sign("MZ forged"));
  // The verification fails inside the shared download step, so the error is the same as for a
  // plain "download".
  EXPECT_EQ(error_of(call("download_and_install", std::string(R"({"rid":)" + rid + R"(,"onEvent":9})"))),
            kVerificationFailed);
  EXPECT_EQ(messages(9).back(), R"({"event":"Finished"})");
  EXPECT_TRUE(launcher_->launches().empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
  // The error is again about the signature and not about the id: the update was still in the table
  // and its package was fetched anew.
  EXPECT_EQ(error_of(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":10})"))), kVerificationFailed);
}

TEST_F(UpdaterCommands, DownloadAndInstallWithABadHeaderNameSendsNothing) {
  const std::string rid = found("/pkg", "S");
  // Counted after the check, so that the comparison below covers only the second command.
  const std::size_t before = server_.requests().size();
  EXPECT_EQ(error_of(call("download_and_install", std::string(R"({"rid":)" + rid + R"(,"onEvent":9,"headers":[["X A","1"]]})"))),
            "invalid HTTP header name");
  // The header set is built before the request, so a bad name costs no network traffic and sends
  // no message.
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_TRUE(messages(9).empty());
}

TEST_F(UpdaterCommands, A404DownloadSendsNoMessage) {
  // No package is served under this path, so the manifest leads to a 404 answer.
  const std::string rid = found("/missing", "S");
  EXPECT_EQ(error_of(call("download", std::string(R"({"rid":)" + rid + R"(,"onEvent":9})"))),
            "`Download request failed with status: 404 Not Found`");
  // The body of a refused request is not reported as chunks, and "Finished" is left out as well;
  // the page learns of the failure from the reply alone.
  EXPECT_TRUE(messages(9).empty());
}

}  // namespace
}  // namespace tavro::updater
