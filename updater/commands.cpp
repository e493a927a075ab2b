/*
 * Decodes the arguments of an updater command, runs its body on the blocking pool and turns the
 * result into an Outcome, which the task sends if it holds a reply. Bodies go through the same
 * stages: read the keys, look up or build an Update, do the work, and return at the first step
 * that fails with that step's text. A check stores the Update it found in the call's resource
 * table and replies with its id; later calls give that id back. The two downloading commands share
 * fetch, which works on a copy, so the stored Update stays as the check left it.
 */
#include "updater/commands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "date_time/offset_date_time.h"
#include "json/codec.h"
#include "json/parse.h"
#include "json/reasons.h"
#include "json/writer.h"
#include "shell/app_handle.h"
#include "shell/argument_texts.h"
#include "shell/log.h"
#include "updater/builder.h"
#include "updater/log_target.h"
#include "updater/update_metadata.h"

namespace tavro::updater {
namespace {

// Keep in step with run(): its last return has no test, so a name added here without a branch
// there would run the body of "download_and_install".
constexpr std::array<std::string_view, 4> kCommands = {"check", "download", "install", "download_and_install"};

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The argument object of one call, read key by key in the order a command
// gives; the first key that fails ends the command.
class Arguments {
 public:
  // A payload that cannot be used is only noted here. The error text needs a key, so lookup()
  // reports it at the first key the command asks for.
  Arguments(std::string_view command, const shell::Payload& payload) : command_(command) {
    const auto* text = std::get_if<std::string>(&payload);
    if (!text) {
      bytes_ = true;
      return;
    }
    auto parsed = json::parse_value(*text);
    if (parsed) value_ = std::move(*parsed);
    else parse_error_ = parsed.error().message();
  }

  // The result of lookup() is tested twice: the outer test is a payload that could not be read,
  // the inner one a key that is absent. A null value is not treated as absent here; it goes to
  // read_as like other values.
  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(fail(key, shell::missing_key_reason(command_, key)));
    auto read = json::read_as<T>(**found);
    if (!read) return std::unexpected(fail(key, read.error()));
    return std::move(*read);
  }

  // An absent key and a null both give an empty optional, but a present value of the wrong type is
  // still an error: a time-out of 1.5 fails and is not ignored.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null()) return std::optional<T>();
    auto read = json::read_as<T>(**found);
    if (!read) return std::unexpected(fail(key, read.error()));
    return std::optional<T>(std::move(*read));
  }

  // A list of [name, value] pairs of texts, or none.
  std::expected<std::optional<HeaderPairs>, std::string> header_pairs(std::string_view key) const {
    // Read as lists of free length, so that a wrong count is found below and named: [["A"]] gives
    // "invalid length 1". An empty list gives a present but empty HeaderPairs, which fetch()
    // treats differently from an absent one.
    auto lists = optional<std::vector<std::vector<std::string>>>(key);
    if (!lists) return std::unexpected(std::move(lists.error()));
    if (!*lists) return std::optional<HeaderPairs>();
    HeaderPairs pairs;
    for (auto& pair : **lists) {
      if (pair.size() != 2) return std::unexpected(fail(key, json::invalid_length(pair.size(), "a tuple of size 2")));
      pairs.emplace_back(std::move(pair[0]), std::move(pair[1]));
    }
    return std::optional<HeaderPairs>(std::move(pairs));
  }

 private:
  // Three results: an error for the whole payload, a null pointer for an absent key, or a pointer
  // to the value. The two payload tests must come first, because value_ was not filled in those
  // cases.
  std::expected<const json::Value*, std::string> lookup(std::string_view key) const {
    if (bytes_) return std::unexpected(fail(key, shell::bytes_payload_reason(command_, key)));
    if (parse_error_) return std::unexpected(fail(key, *parse_error_));
    return value_.find(key);
  }
  std::string fail(std::string_view key, std::string_view reason) const {
    return shell::argument_error(key, command_, reason);
  }

  std::string_view command_;
  bool bytes_ = false;
  std::optional<std::string> parse_error_;
  json::Value value_;
};

// The outcome of a body: a reply (a JSON text or an error text), or none
// when the body ended without one (an installation that ended the
// program, a poisoned table).
struct Outcome {
  // Empty means that the task sends nothing, so a body that fails in an ordinary way must set an
  // error here for the caller to learn of it.
  std::optional<shell::Reply> reply;
  static Outcome value(std::string json) { return {shell::Reply::value(std::move(json))}; }
  static Outcome error(std::string_view text) { return {shell::Reply::error(text)}; }
  static Outcome none() { return {}; }
};

// A table error: the invalid-id text as a Framework error, or the poisoned
// lock, which stops the command without a reply.
Outcome table_failure(const std::string& text) {
  // The table reports its failures as plain texts, so the poisoned lock is told from an invalid id
  // by comparing the text.
  if (text == shell::kPoisonedResourceTable) {
    LOG_ERROR(kLogTarget, "{}", text);
    return Outcome::none();
  }
  return Outcome::error(UpdaterError::framework(text).text());
}

// The key is written even when the length is unknown, then with null. A length of 2097152 gives
// {"event":"Started","data":{"contentLength":2097152}}.
std::string started_event(std::optional<std::uint64_t> content_length) {
  json::Writer w;
  w.begin_object();
  w.key("event");
  w.string("Started");
  w.key("data");
  w.begin_object();
  w.key("contentLength");
  if (content_length) w.integer(*content_length);
  else w.null();
  w.end_object();
  w.end_object();
  return w.take();
}

// Carries the length of this one chunk, not a running total; the receiver adds them up.
std::string progress_event(std::uint64_t chunk_length) {
  json::Writer w;
  w.begin_object();
  w.key("event");
  w.string("Progress");
  w.key("data");
  w.begin_object();
  w.key("chunkLength");
  w.integer(chunk_length);
  w.end_object();
  w.end_object();
  return w.take();
}

constexpr std::string_view kFinishedEvent = R"({"event":"Finished"})";

struct DownloadArguments {
  shell::ResourceId rid;
  shell::Channel channel;
  std::optional<HeaderPairs> headers;
  std::optional<std::uint64_t> timeout;
};

// The order of the reads decides which bad key is reported. The channel is made in the last line,
// after the four values were read.
std::expected<DownloadArguments, std::string> read_download_arguments(const Arguments& args,
                                                                      const shell::PluginCall& call) {
  auto rid = args.required<std::uint32_t>("rid");
  if (!rid) return std::unexpected(std::move(rid.error()));
  auto channel = args.required<std::uint32_t>("onEvent");
  if (!channel) return std::unexpected(std::move(channel.error()));
  auto headers = args.header_pairs("headers");
  if (!headers) return std::unexpected(std::move(headers.error()));
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(std::move(timeout.error()));
  return DownloadArguments{*rid, call.channel(*channel), std::move(*headers), *timeout};
}

// Steps shared by "download" and "download_and_install": the update, its
// working copy with the call's headers and time-out, and the verified
// bytes, with the channel told of each chunk and of the end.
struct Downloaded {
  Update copy;
  PackageBytes bytes;
};

// An error here is a finished Outcome, not a text, because a poisoned table must end the command
// without a reply; callers return it as it is.
std::expected<Downloaded, Outcome> fetch(const shell::PluginCall& call, const DownloadArguments& args) {
  auto stored = call.resources->get<Update>(args.rid);
  if (!stored) return std::unexpected(table_failure(stored.error()));
  Update copy = **stored;
  if (args.headers) {
    // The call's headers replace the stored set as a whole and are not merged into it. A bad name
    // or value returns here, before any request is made.
    auto headers = header_set_from_pairs(*args.headers);
    if (!headers) return std::unexpected(Outcome::error(headers.error().text()));
    copy.headers = std::move(*headers);
  }
  if (args.timeout) copy.timeout = timeout_from_millis(*args.timeout);

  // "Started" goes out with the first chunk, just before its "Progress", so a download that fails
  // before a chunk arrives sends neither. The callbacks refer to locals of this function and must
  // not be called after it returns.
  bool first_chunk = true;
  DownloadCallbacks callbacks;
  callbacks.on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> content_length) {
    if (std::exchange(first_chunk, false)) args.channel.send(started_event(content_length));
    args.channel.send(progress_event(length));
  };
  // A package with a bad signature also gets this message, since the failure is returned
  // afterwards. The page must take success from the reply, not from "Finished".
  callbacks.on_finish = [&] { args.channel.send(std::string(kFinishedEvent)); };
  auto bytes = download_update_package(copy, callbacks);
  if (!bytes) return std::unexpected(Outcome::error(bytes.error().text()));
  return Downloaded{std::move(copy), std::move(*bytes)};
}

// The keys are decoded before the builder is touched, in a fixed order: {"timeout":-1,"headers":7}
// reports the headers.
Outcome run_check(const shell::PluginCall& call, const UpdaterState& state, const CommandEnvironment& environment) {
  const Arguments args("check", call.payload);
  auto headers = args.header_pairs("headers");
  if (!headers) return Outcome::error(headers.error());
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return Outcome::error(timeout.error());
  auto proxy = args.optional<std::string>("proxy");
  if (!proxy) return Outcome::error(proxy.error());
  auto target = args.optional<std::string>("target");
  if (!target) return Outcome::error(target.error());
  auto allow_downgrades = args.optional<bool>("allowDowngrades");
  if (!allow_downgrades) return Outcome::error(allow_downgrades.error());

  UpdaterBuilder builder = updater_builder(state);
  if (*headers) {
    for (const auto& [name, value] : **headers) {
      // The setter takes the builder by move and hands it back inside the result, so it must be
      // put back before the next round.
      auto set = set_header(std::move(builder), name, value);
      if (!set) return Outcome::error(set.error().text());
      builder = std::move(*set);
    }
  }
  if (*timeout) builder = set_timeout(std::move(builder), timeout_from_millis(**timeout));
  if (*proxy) {
    // An empty proxy text is not the same as no proxy: it is parsed, and fails with "relative URL
    // without a base".
    auto url = url::Url::parse(**proxy);
    if (!url) return Outcome::error(UpdaterError::invalid_url(url.error()).text());
    builder = set_proxy(std::move(builder), std::move(*url));
  }
  if (*target) builder = set_target(std::move(builder), std::move(**target));
  if (allow_downgrades->value_or(false)) builder = set_version_comparator(std::move(builder), versions_differ_comparator());
  auto updater = build_updater(std::move(builder));
  if (!updater) return Outcome::error(updater.error().text());

  auto found = updater_check_request(*updater, environment.bundle_kind);
  if (!found) return Outcome::error(found.error().text());
  // Finding no update is a success, answered with a JSON null.
  if (!*found) return Outcome::value("null");
  std::optional<std::string> date;
  // The date is written before the update is added, so a date that cannot be formatted leaves no
  // entry in the table.
  if ((*found)->date) {
    auto written = date_time::format_rfc3339(*(*found)->date);
    if (!written) return Outcome::error(UpdaterError::date_format_failed().text());
    date = std::move(*written);
  }
  // Shared with the table, because the metadata is written from the object after add() has given
  // the id.
  auto update = std::make_shared<Update>(std::move(**found));
  auto rid = call.resources->add(update);
  if (!rid) return table_failure(rid.error());
  return Outcome::value(write_update_metadata(*rid, *update, date));
}

Outcome run_download(const shell::PluginCall& call) {
  auto args = read_download_arguments(Arguments("download", call.payload), call);
  if (!args) return Outcome::error(args.error());
  auto downloaded = fetch(call, *args);
  if (!downloaded) return std::move(downloaded.error());
  // Reached only when fetch() succeeded. The reply is the bare id, which is already valid JSON.
  auto id = call.resources->add(std::make_shared<DownloadedBytes>(std::move(downloaded->bytes)));
  if (!id) return table_failure(id.error());
  return Outcome::value(std::to_string(*id));
}

// Both ids are decoded before either is looked up, and the update is looked up first: with 7 and 8
// both unknown, the error names 7.
Outcome run_install(const shell::PluginCall& call, const UpdaterState& state, const CommandEnvironment& environment) {
  const Arguments args("install", call.payload);
  auto update_rid = args.required<std::uint32_t>("updateRid");
  if (!update_rid) return Outcome::error(update_rid.error());
  auto bytes_rid = args.required<std::uint32_t>("bytesRid");
  if (!bytes_rid) return Outcome::error(bytes_rid.error());
  auto update = call.resources->get<Update>(*update_rid);
  if (!update) return table_failure(update.error());
  auto bytes = call.resources->get<DownloadedBytes>(*bytes_rid);
  if (!bytes) return table_failure(bytes.error());
  // The entries are read, not taken out of the table, so a failed installation can be tried again
  // with the same two ids.
  auto installed = install_windows_update(**update, (*bytes)->bytes, environment.install_system(state));
  if (!installed) return Outcome::error(installed.error().text());
  return Outcome::none();
}

Outcome run_download_and_install(const shell::PluginCall& call, const UpdaterState& state,
                                 const CommandEnvironment& environment) {
  auto args = read_download_arguments(Arguments("download_and_install", call.payload), call);
  if (!args) return Outcome::error(args.error());
  auto downloaded = fetch(call, *args);
  if (!downloaded) return std::move(downloaded.error());
  // The bytes go straight from fetch() to the installation and get no table entry, so another try
  // has to download again.
  auto installed = install_windows_update(downloaded->copy, downloaded->bytes, environment.install_system(state));
  if (!installed) return Outcome::error(installed.error().text());
  return Outcome::none();
}

Outcome run(const shell::PluginCall& call, const UpdaterState& state, const CommandEnvironment& environment) {
  if (call.operation == "check") return run_check(call, state, environment);
  if (call.operation == "download") return run_download(call);
  if (call.operation == "install") return run_install(call, state, environment);
  return run_download_and_install(call, state, environment);
}

}  // namespace

bool updater_command_handler(shell::PluginCall& call, const CommandEnvironment& environment) {
  bool known = false;
  for (std::string_view name : kCommands) known = known || call.operation == name;
  if (!known) return false;
  auto state = call.app->state().try_get<UpdaterState>();
  if (!state) {
    // The name is known, so the call is answered here and the function returns true although no
    // body runs.
    call.reject("the updater is not set up");
    return true;
  }
  // The bodies use call.resources without testing it, so it has to be set before the task starts.
  if (!call.resources) call.resources = std::make_shared<shell::ResourceTable>();
  // The handler returns before the task ends, so the task owns the call, the state and a copy of
  // the environment; a reference to the environment could outlive a default argument. After this
  // line the caller's call is moved from.
  call.app->pools().spawn_blocking([call = std::move(call), state, environment] {
    Outcome outcome = run(call, *state, environment);
    if (outcome.reply && call.responder) call.responder->respond(std::move(*outcome.reply));
  });
  return true;
}

}  // namespace tavro::updater
