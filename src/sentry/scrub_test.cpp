/*
 * Checks the scrubbing functions through their public interface. One table of texts feeds two
 * tests, the expected result and a second pass that must change nothing. Key words are checked
 * with a list that must match and one that must not. The event tests compare whole events instead
 * of single fields, so an expected event has to spell out every change the filter makes.
 */
#include "sentry/scrub.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavro::sentry {

// Lets GoogleTest print an event as text when a comparison fails. It is found through the
// namespace of Event, so it must stay outside the unnamed namespace below.
void PrintTo(const Event& event, std::ostream* os) { *os << write_event(event); }

namespace {

struct TextCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string text;
  std::string scrubbed;
};

// Stands in the unnamed namespace beside TextCase, where GoogleTest's lookup by argument type
// finds it.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name << ": " << c.text; }

class ScrubText : public testing::TestWithParam<TextCase> {};

TEST_P(ScrubText, ReplacesTheSensitiveWordsAndJoinsWithSingleSpaces) {
  EXPECT_EQ(scrub_text(GetParam().text), GetParam().scrubbed);
}

// Holds because the first pass removes the marker words with their values: the second finds no
// marker that could claim a further word, and "[redacted]" matches no rule itself.
TEST_P(ScrubText, ScrubbingTwiceGivesWhatScrubbingOnceGives) {
  const std::string once = scrub_text(GetParam().text);
  EXPECT_EQ(scrub_text(once), once);
}

// Many rows come in pairs on both sides of a rule, such as "x/users/y" kept and "x/Users/y"
// replaced. The rows on credentials follow the count of pending words: "cookie: Token abc rest"
// loses three words, because the scheme "Token" leaves the count at 1 for "abc", while "cookie:a=1
// rest" loses one, because the value is already in the marker word. In the quoted credential, the
// open quote before Bearer starts a run that ends with the quote after abc. A new rule should get
// a row that matches and a near miss.
INSTANTIATE_TEST_SUITE_P(
    Words, ScrubText,
    testing::Values(
        // Cutting and joining.
        TextCase{"empty", "", ""},
        TextCase{"only_blanks", " \t\r\n\v\f ", ""},
        TextCase{"tabs_and_line_breaks_become_single_spaces", "  device\t\tbusy\n\nnow  ", "device busy now"},
        TextCase{"unicode_blanks_cut_words", "a\u00A0b\u3000c\u2028d\u0085e", "a b c d e"},
        TextCase{"ill_formed_bytes_are_not_blanks", "a\xC2 b", "a\xC2 b"},
        TextCase{"redacted_itself_is_kept", "[redacted] stays", "[redacted] stays"},
        // Markers, in any letter case, anywhere in the word.
        TextCase{"access_token_marker_any_case", "x Access_TOKEN=abc y", "x [redacted] y"},
        TextCase{"word_ending_in_summary_marker_and_its_value", "xsummary= notes", "[redacted] [redacted]"},
        TextCase{"each_marker", "refresh_token=1 id_token=2 checkout_url=3 payment_url=4 prompt=5 transcript=6",
                 "[redacted] [redacted] [redacted] [redacted] [redacted] [redacted]"},
        // E-mail addresses.
        TextCase{"email_address", "mail ana@example.com now", "mail [redacted] now"},
        TextCase{"at_first_is_no_address", "@example.com", "@example.com"},
        TextCase{"no_dot_after_at", "ana@example", "ana@example"},
        TextCase{"ends_with_dot", "ana@example.com.", "ana@example.com."},
        TextCase{"only_first_at_counts", "a@b@c", "a@b@c"},
        // Paths.
        TextCase{"slash_alone", "/", "[redacted]"},
        TextCase{"absolute_path", "open /etc/tavro.conf failed", "open [redacted] failed"},
        TextCase{"tilde_alone_is_kept", "~", "~"},
        TextCase{"home_relative_path", "~/notes.txt", "[redacted]"},
        TextCase{"small_users_marker_inside_is_kept", "x/users/y", "x/users/y"},
        TextCase{"users_marker_inside", "x/Users/y", "[redacted]"},
        TextCase{"backslash_users_marker_inside", "x\\Users\\y", "[redacted]"},
        TextCase{"drive_path_backslash", "C:\\data\\a.wav", "[redacted]"},
        TextCase{"drive_path_forward_slash", "d:/data", "[redacted]"},
        TextCase{"digit_before_colon_is_kept", "1:\\x", "1:\\x"},
        TextCase{"letter_and_colon_alone_is_kept", "C:", "C:"},
        TextCase{"drive_path_under_users_folder", "C:\\Users\\ana\\rec.wav not found", "[redacted] not found"},
        // Web links.
        TextCase{"link_with_code", "https://auth.example/cb?code=123", "[redacted]"},
        TextCase{"link_with_token", "http://example.test/reset-token/9", "[redacted]"},
        TextCase{"link_to_checkout", "https://shop.example/Checkout", "[redacted]"},
        TextCase{"plain_link_is_kept", "https://example.com/page", "https://example.com/page"},
        // The value after an authorization or cookie word.
        TextCase{"bearer_credential", "Authorization: Bearer abc123 rest", "[redacted] [redacted] [redacted] rest"},
        TextCase{"basic_credential", "authorization: basic dXNlcg== rest", "[redacted] [redacted] [redacted] rest"},
        TextCase{"bare_credential", "authorization: xyz rest", "[redacted] [redacted] rest"},
        TextCase{"cookie_value", "Cookie: session=1 rest", "[redacted] [redacted] rest"},
        TextCase{"cookie_token_scheme", "cookie: Token abc rest", "[redacted] [redacted] [redacted] rest"},
        TextCase{"scheme_in_the_marker_word", "Authorization:Bearer abc rest", "[redacted] [redacted] rest"},
        TextCase{"value_in_the_marker_word", "cookie:a=1 rest", "[redacted] rest"},
        TextCase{"quoted_credential", "authorization: \"Bearer abc\" rest", "[redacted] [redacted] [redacted] rest"},
        // Secrets in JSON.
        TextCase{"json_access_token", R"({"access_token":"abc"})", "[redacted]"},
        TextCase{"json_key_then_value", R"("refresh_token": "abc" ok)", "[redacted] [redacted] ok"},
        TextCase{"json_quoted_text_to_its_quote", R"({"prompt": "write a summary" , "x":1})",
                 R"([redacted] [redacted] [redacted] [redacted] , "x":1})"},
        TextCase{"json_authorization_header", R"({"Authorization":"Bearer abc"})", "[redacted] [redacted]"},
        // Paths inside quotes, and the Linux user folder.
        TextCase{"double_quoted_path", "open \"/data/a.wav\" failed", "open [redacted] failed"},
        TextCase{"single_quoted_path", "'/tmp/x'", "[redacted]"},
        TextCase{"quoted_drive_path", "\"C:\\x\"", "[redacted]"},
        TextCase{"quoted_home_relative_path", "\"~/x\"", "[redacted]"},
        TextCase{"home_folder_inside", "file=x/home/ana/y", "[redacted]"},
        TextCase{"home_without_slash_is_kept", "x/home", "x/home"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(SensitiveKey, ContainsASensitiveKeyWordInAnyCase) {
  // Some keys match by a shorter word than they suggest: "accessToken" by "token", "audioPath" by
  // "audio" as well as "path". The blanks around "email" do no harm, since the word may stand
  // anywhere in the key.
  for (const char* key : {"filename", "audioPath", "accessToken", "Authorization", "Cookie", "user_password",
                          " email ", "pluginDir", "DATABASE", "phoneNumber", "promptText"})
    EXPECT_TRUE(is_sensitive_key(key)) << key;
  // Near misses and plain names. "compatCommand" holds "pat" but not "path"; a broader key word
  // that caught "command" or "platform" would strip those tags from reports.
  for (const char* key : {"command", "platform", "appVersion", "errorKind", "sanitizedMessage", "compatCommand",
                          "level", "id"})
    EXPECT_FALSE(is_sensitive_key(key)) << key;
}

TEST(BeforeSend, DropsEveryEventWhileReportingIsOff) {
  Event plain;
  plain.message = "nothing sensitive";
  EXPECT_EQ(sentry_before_send(plain, false), std::nullopt);
  EXPECT_EQ(sentry_before_send(Event{}, false), std::nullopt);
  // Shows that the two results above come from the switch: the same event passes unchanged once
  // reporting is on, as its message has no sensitive word.
  EXPECT_EQ(sentry_before_send(plain, true), plain);
}

// Inserts in the order of the list. The expected objects below name the remaining entries in the
// order of the input, so the comparison holds whether or not order counts.
json::Object object_of(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return o;
}

// Puts something to scrub in the fields the filter handles and similar text in fields it must
// leave alone, then compares the whole result.
TEST(BeforeSend, ScrubsTheFieldsOfTheEventAndPassesTheRestUnchanged) {
  // The same frame goes into both stack traces of the exception, the event's own stack trace and a
  // thread, so one expected frame serves the first three and the thread shows the frame untouched.
  Frame frame;
  frame.function = "record";
  frame.lineno = 12;
  frame.abs_path = "/home/ana/app.js";
  frame.filename = "/home/ana/app.js";
  frame.context_line = "token=1 ok";
  frame.pre_context = {"ana@example.com said"};
  // One entry for each layer: "secretKey" goes because of its key, while "count" stays and only
  // its value is replaced.
  frame.vars = object_of({{"secretKey", "x"}, {"count", "/tmp/a"}});
  Thread thread;
  thread.id = 7;
  thread.stacktrace = Stacktrace{.frames = {frame}};

  Event in;
  in.message = "open /tmp/a failed";
  // The number among the parameters must come through as 3, in its place after the replaced
  // string.
  in.logentry = LogEntry{"for ana@example.com", {json::Value("/x"), json::Value(3)}};
  in.user = User{.id = "u1", .email = "ana@example.com", .username = "ana", .ip_address = "10.0.0.1",
                 .other = object_of({{"plan", "pro /x"}, {"token", "t"}})};
  // The headers "Authorization" and "Cookie" and the variable "FILE_NAME" go by key, whatever they
  // hold. "Accept" and "HOME" have harmless keys, so their values are scrubbed word by word.
  in.request = Request{.url = "https://x/?code=1", .method = "POST", .data = "summary=abc", .query_string = "q=1",
                       .cookies = "a=b", .headers = {{"Authorization", "Bearer x"}, {"Cookie", "a"}, {"Accept", "/x y"}},
                       .env = {{"HOME", "/home/ana"}, {"FILE_NAME", "x"}}};
  in.breadcrumbs.push_back(Breadcrumb{.timestamp_millis = 5, .type = "error", .category = "native.command",
                                      .message = "at /x", .level = Level::error,
                                      .data = object_of({{"command", "start_recording"}, {"audioPath", "/a"}})});
  in.exceptions.push_back(Exception{.type = "CommandError", .value = "C:\\x gone", .module = "m",
                                    .stacktrace = Stacktrace{.frames = {frame}}, .raw_stacktrace = Stacktrace{.frames = {frame}}});
  in.stacktrace = Stacktrace{.frames = {frame}};
  in.threads.push_back(thread);
  // Sits inside an array below, so the scrubbing must go from object to array to object to reach
  // it.
  json::Object nested = object_of({{"password", "p"}, {"where", "~/x"}});
  in.extra = object_of({{"filename", "a.js"},
                        {"sanitizedMessage", "at /x"},
                        {"errorKind", "command_error"},
                        {"list", json::Value(json::Array{json::Value(nested), json::Value(true), json::Value(1.5)})}});
  // "filePath" is removed for its key alone; its value "x" would pass as text.
  in.tags = {{"command", "start_recording"}, {"platform", "native"}, {"appVersion", "0.1.0"}, {"filePath", "x"}};
  // "/x" here and "/odd" in the environment would turn into "[redacted]" if these fields were
  // scrubbed, so they prove that the fields pass through.
  in.contexts = object_of({{"os", json::Value(object_of({{"name", "/x"}}))}});
  in.release = "tavrodesktop@0.1.0+abc";
  in.environment = "/odd";

  // Built from nothing instead of copied, so abs_path is absent, as the filter leaves it.
  Frame scrubbed_frame;
  scrubbed_frame.function = "record";
  scrubbed_frame.lineno = 12;
  scrubbed_frame.filename = "[redacted]";
  scrubbed_frame.context_line = "token=1 ok";
  scrubbed_frame.pre_context = {"[redacted] said"};
  scrubbed_frame.vars = object_of({{"count", "[redacted]"}});

  // Starts as a copy of the input and changes only what the filter should change; a field not
  // named below is expected to be the same.
  Event out = in;
  out.message = "open [redacted] failed";
  out.logentry = LogEntry{"for [redacted]", {json::Value("[redacted]"), json::Value(3)}};
  // A new User without e-mail, user name and IP address; the id is kept.
  out.user = User{.id = "u1", .other = object_of({{"plan", "pro [redacted]"}})};
  out.request = Request{.method = "POST", .data = "[redacted]", .headers = {{"Accept", "[redacted] y"}},
                        .env = {{"HOME", "[redacted]"}}};
  out.breadcrumbs[0].message = "at [redacted]";
  out.breadcrumbs[0].data = object_of({{"command", "start_recording"}});
  out.exceptions[0].value = "[redacted] gone";
  out.exceptions[0].stacktrace = Stacktrace{.frames = {scrubbed_frame}};
  out.exceptions[0].raw_stacktrace = Stacktrace{.frames = {scrubbed_frame}};
  out.stacktrace = Stacktrace{.frames = {scrubbed_frame}};
  // Threads, contexts, release and environment pass unchanged.
  out.extra = object_of({{"sanitizedMessage", "at [redacted]"},
                         {"errorKind", "command_error"},
                         {"list", json::Value(json::Array{json::Value(object_of({{"where", "[redacted]"}})),
                                                          json::Value(true), json::Value(1.5)})}});
  out.tags = {{"command", "start_recording"}, {"platform", "native"}, {"appVersion", "0.1.0"}};

  EXPECT_EQ(sentry_before_send(in, true), out);
}

// Guards the difference between absent and empty: an absent message must not come back as an empty
// string, nor an absent stack trace as one without frames.
TEST(BeforeSend, LeavesAbsentFieldsAbsent) {
  const auto out = sentry_before_send(Event{}, true);
  // ASSERT ends the test here if the event was dropped; the next line reads through the optional.
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Event{});
}

}  // namespace
}  // namespace tavro::sentry
