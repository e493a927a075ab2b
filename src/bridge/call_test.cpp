// Obtaining arguments and replying, on a Call made directly.
#include "bridge/call.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "bridge/reply.h"
#include "bridge/testing/bridge_shell.h"
#include "audio/recorder.h"
#include "records/window_config.h"

namespace tavro::bridge {
namespace {

using testing_support::error_text;

// Keeps every reply it is given.
class KeptReplies : public shell::Responder {
 public:
  // Nothing is filtered here, so a test can count the replies that were sent. A call dropped
  // without an answer leaves no entry, since this class has no destructor that reports one.
  void respond(shell::Reply reply) override { replies.push_back(std::move(reply)); }
  std::vector<shell::Reply> replies;
};

class CallTest : public testing::Test {
 protected:
  // Call can be neither copied nor moved. Returning it by value works because the object is built
  // directly in the caller's variable, so this must stay a plain return of a temporary. Calls made
  // in one test share `replies_`, which lists their replies in the order sent.
  Call make(std::string command, shell::Payload payload) {
    return Call(bridge_.shell(), shell::Invocation{std::move(command), std::move(payload), "main-page", replies_});
  }

  testing_support::BridgeShell bridge_;
  std::shared_ptr<KeptReplies> replies_ = std::make_shared<KeptReplies>();
};

struct TextCase {
  const char* name;
  shell::Payload payload;
  std::string expected;  // the value, or the whole argument error
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. It makes a failing case print its name instead of a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextArgumentTest : public CallTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextArgumentTest, IsTakenAsSentOrRejectedWithTheArgumentError) {
  const TextCase& c = GetParam();
  Call call = make("close_window", c.payload);
  auto label = call.value<std::string>("label");
  // Checked first and fatally, so that a wrong outcome stops here with the actual text shown. The
  // next check then compares `expected` with the value or with the error, whichever the case calls
  // for.
  ASSERT_EQ(label.has_value(), c.ok) << (label ? *label : label.error());
  EXPECT_EQ(label ? *label : label.error(), c.expected);
}

// The first case keeps its outer spaces, which shows that nothing is trimmed. In `{label` the
// brace is column 1 and the bare `l` is column 2, hence the position in the syntax error. The case
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Payloads, TextArgumentTest,
    testing::Values(
        TextCase{"a_string", std::string(R"({"label":" main-page "})"), " main-page ", true},
        TextCase{"other_members_ignored", std::string(R"({"x":1,"label":"a"})"), "a", true},
        TextCase{"empty_object", std::string("{}"),
                 "invalid args `label` for command `close_window`: command close_window missing required key label",
                 false},
        TextCase{"not_an_object", std::string(R"(["label"])"),
                 "invalid args `label` for command `close_window`: command close_window missing required key label",
                 false},
        // A text that is not JSON gives its syntax reason, not a missing key.
        TextCase{"not_json", std::string("{label"),
                 "invalid args `label` for command `close_window`: key must be a string at line 1 column 2", false},
        TextCase{"an_integer", std::string(R"({"label":5})"),
                 "invalid args `label` for command `close_window`: invalid type: integer `5`, expected a string",
                 false},
        TextCase{"null", std::string(R"({"label":null})"),
                 "invalid args `label` for command `close_window`: invalid type: null, expected a string", false},
        TextCase{"raw_bytes", std::vector<std::uint8_t>{1, 2, 3},
                 "invalid args `label` for command `close_window`: command close_window expected a value for key "
                 "label but the IPC call used a bytes payload",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallTest, AFlagTakesOnlyAJsonBoolean) {
  // The value is the four-letter string in quotes, not the JSON literal, so it must be refused and
  // not converted.
  Call call = make("set_sentry_enabled", std::string(R"({"enabled":"true"})"));
  auto enabled = call.value<bool>("enabled");
  ASSERT_FALSE(enabled.has_value());
  EXPECT_EQ(enabled.error(),
            "invalid args `enabled` for command `set_sentry_enabled`: invalid type: string \"true\", expected a "
            "boolean");
}

TEST_F(CallTest, AnOptionalTextIsNoneWhenMissingOrNullAndOtherwiseATextOrAnError) {
  Call absent = make("vantor_process", std::string(R"({"audioPath":"a"})"));
  EXPECT_EQ(absent.optional_text("jsonPath").value(), std::nullopt);
  Call null = make("vantor_process", std::string(R"({"jsonPath":null})"));
  EXPECT_EQ(null.optional_text("jsonPath").value(), std::nullopt);
  // An empty string is still a text that was sent: it must come back as a present, empty value and
  // not as none.
  Call given = make("vantor_process", std::string(R"({"jsonPath":""})"));
  EXPECT_EQ(given.optional_text("jsonPath").value(), std::optional<std::string>(""));
  Call number = make("vantor_process", std::string(R"({"jsonPath":1})"));
  EXPECT_EQ(number.optional_text("jsonPath").error(),
            "invalid args `jsonPath` for command `vantor_process`: invalid type: integer `1`, expected a string");
  // Even an empty byte vector is a bytes payload. It must not pass for an object with the key
  // missing, which would give none.
  Call bytes = make("vantor_process", std::vector<std::uint8_t>{});
  EXPECT_EQ(bytes.optional_text("jsonPath").error(),
            "invalid args `jsonPath` for command `vantor_process`: command vantor_process expected a value for key "
            "jsonPath but the IPC call used a bytes payload");
}

TEST_F(CallTest, ARecordIsReadByItsReaderUnderItsKey) {
  Call call = make("open_window", std::string(R"({"config":{"label":"l","title":"t","url":"u"}})"));
  auto config = call.input("config", records::read_window_config);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->label, "l");
  Call not_object = make("open_window", std::string(R"({"config":"l"})"));
  auto rejected = not_object.input("config", records::read_window_config);
  ASSERT_FALSE(rejected.has_value());
  // Only the prefix is compared: it comes from the argument layer, while the reason after it
  // belongs to the record reader.
  EXPECT_TRUE(rejected.error().starts_with("invalid args `config` for command `open_window`: ")) << rejected.error();
}

TEST_F(CallTest, StateIsFoundByTypeAndAMissingTypeNamesTheKey) {
  Call call = make("is_recording", std::string("{}"));
  auto recorder = call.state<audio::AudioRecorderLock>("recorder");
  ASSERT_TRUE(recorder.has_value());
  // Comparing addresses proves that the handler gets the managed object itself and not a copy.
  EXPECT_EQ(&recorder->get(), &bridge_.shell().state().get<audio::AudioRecorderLock>());
  auto missing = call.state<int>("counter");
  ASSERT_FALSE(missing.has_value());
  // The rest of the message holds typeid(int).name(), whose spelling depends on the compiler, so
  // only the part with the key and command is fixed here.
  EXPECT_TRUE(missing.error().starts_with("invalid args `counter` for command `is_recording`: ")) << missing.error();
}

TEST_F(CallTest, AnErrorReplyIsAJsonStringThatDecodesBackToTheText) {
  // The space after \x01 matters: a hex escape takes in every hex digit that follows, so it would
  // swallow the `a` of `and` if they touched. The text mixes quotes, backslashes, a newline, a
  // tab, a control character and a non-ASCII letter.
  const std::string text = "it said \"no\" at C:\\tmp\\x\n\ttab \x01 and é";
  Call call = make("x", std::string("{}"));
  call.reject(text);
  ASSERT_EQ(replies_->replies.size(), 1u);
  EXPECT_FALSE(replies_->replies[0].ok);
  EXPECT_EQ(replies_->replies[0].json, R"("it said \"no\" at C:\\tmp\\x\n\ttab \u0001 and é")");
  EXPECT_EQ(error_text(replies_->replies[0]), text);
}

TEST_F(CallTest, FinishRepliesNullOrTheErrorText) {
  // Empty braces build a std::expected<void, std::string> that holds success.
  make("x", std::string("{}")).finish({});
  make("x", std::string("{}")).finish(std::unexpected(std::string("main window not found")));
  ASSERT_EQ(replies_->replies.size(), 2u);
  EXPECT_TRUE(replies_->replies[0].ok);
  EXPECT_EQ(replies_->replies[0].json, "null");
  EXPECT_EQ(error_text(replies_->replies[1]), "main window not found");
}

TEST_F(CallTest, AReplyTakenForLaterAnswersTheCallAfterTheCallIsGone) {
  // The optionals let the handles be declared outside the block that creates the calls, since
  // LaterReply has no default constructor.
  std::optional<LaterReply> value;
  std::optional<LaterReply> error;
  {
    Call first = make("x", std::string("{}"));
    value = first.reply_later();
    Call second = make("x", std::string("{}"));
    error = second.reply_later();
  }
  // Both calls are gone by now, and their end must not have sent anything while a LaterReply still
  // holds the responder.
  EXPECT_TRUE(replies_->replies.empty());
  // One thread sends both answers, which fixes their order. Joining it before the checks is
  // required, because KeptReplies has no lock around its vector.
  std::thread([&] {
    value->resolve(R"({"online":true})");
    error->reject("said \"no\"");
  }).join();
  ASSERT_EQ(replies_->replies.size(), 2u);
  EXPECT_TRUE(replies_->replies[0].ok);
  EXPECT_EQ(replies_->replies[0].json, R"({"online":true})");
  EXPECT_FALSE(replies_->replies[1].ok);
  EXPECT_EQ(error_text(replies_->replies[1]), "said \"no\"");
}

TEST(ReplyTest, FlagsAreJson) {
  EXPECT_EQ(json_flag(true), "true");
  EXPECT_EQ(json_flag(false), "false");
}

}  // namespace
}  // namespace tavro::bridge
