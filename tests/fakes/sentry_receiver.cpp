/*
 * Accepts posted crash-report envelopes, parses them and keeps them for tests to inspect. For each
 * request the handler checks method, path and headers, parses the body, stores the envelope or
 * counts a rejection under the mutex, wakes waiting tests and only then answers. Reading methods
 * copy the stored data under the same mutex, and the wait methods sleep on the condition variable
 * until enough items of one type are there. A body is taken whole or not at all: one bad item
 * rejects its envelope.
 */
#include "tests/fakes/sentry_receiver.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "json/parse.h"
#include "tests/support/http_wire.h"
#include "tests/support/loopback_listener.h"

namespace tavro::fakes {
namespace {

// An envelope: a header line, then items of an item header line and a
// payload of "length" bytes (or up to the next line break without one).
std::optional<ReceivedEnvelope> parse_envelope(std::string_view body) {
  // Cuts the first line off `text` and returns it without its line break. If there is no break,
  // the rest of the text is the line and `text` becomes empty, which ends the item loop.
  auto take_line = [&](std::string_view& text) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
  };
  ReceivedEnvelope envelope;
  auto header = json::parse_value(take_line(body));
  if (!header || !header->is_object()) return std::nullopt;
  envelope.header = std::move(*header);
  while (!body.empty()) {
    const std::string_view item_line = take_line(body);
    // Blank lines between items, or at the end of the body, are passed over.
    if (item_line.empty()) continue;
    auto item_header = json::parse_value(item_line);
    if (!item_header || !item_header->is_object()) return std::nullopt;
    const json::Value* type = item_header->find("type");
    if (type == nullptr || !type->is_string()) return std::nullopt;
    std::string_view payload;
    // With a length the payload is cut by byte count and may contain line breaks; without one it
    // ends at the first break. For a length of 2 and the text {} followed by a break, the payload
    // is {} and the break is removed below.
    if (const json::Value* length = item_header->find("length"); length != nullptr) {
      if (!length->is_number() || !length->as_number().is_integer()) return std::nullopt;
      const auto size = static_cast<std::size_t>(length->as_number().as_unsigned());
      if (size > body.size()) return std::nullopt;
      payload = body.substr(0, size);
      body.remove_prefix(size);
      // The last payload may end the body without a line break, but anything else directly after a
      // payload means the length was wrong.
      if (!body.empty()) {
        if (body.front() != '\n') return std::nullopt;
        body.remove_prefix(1);
      }
    } else {
      payload = take_line(body);
    }
    // Payloads are kept as JSON values, so an item with any other content rejects the whole
    // envelope.
    auto value = json::parse_value(payload);
    if (!value) return std::nullopt;
    envelope.items.push_back({std::string(type->as_string()), std::move(*value)});
  }
  return envelope;
}

// Gives the body's exact length, so the client can tell where the answer ends and send its next
// request on the same connection. Any status other than 200 gets the reason "Bad Request".
void answer(int fd, int status, std::string_view body) {
  const std::string reason = status == 200 ? "OK" : "Bad Request";
  testing_support::send_all(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                    std::string(body));
}

}  // namespace

// The result refers into `value`, which must outlive it. An empty path returns `value` itself.
const json::Value& member_at(const json::Value& value, std::initializer_list<std::string_view> path) {
  const json::Value* at = &value;
  for (auto key : path) {
    at = at->find(key);
    if (at == nullptr) throw std::out_of_range("no member " + std::string(key));
  }
  return *at;
}

struct FakeSentryReceiver::State {

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<ReceivedEnvelope> envelopes;
  int rejected = 0;

  // Counts items, not envelopes: one envelope with two events adds 2. It takes no lock, so the
  // caller must already hold the mutex.
  std::size_t count(std::string_view type) const {
    std::size_t n = 0;
    for (const auto& envelope : envelopes)
      for (const auto& item : envelope.items) n += item.type == type ? 1 : 0;
    return n;
  }

  // The content type must match exactly, so one with a charset added is refused. The two auth
  // fields are looked for anywhere in their header, so their order and any other fields there do
  // not matter.
  bool accepted(const testing_support::HttpRequest& request) const {
    const std::string path = "/api/" + std::string(kProjectId) + "/envelope/";
    const std::string auth = request.header("x-sentry-auth").value_or("");
    return request.method == "POST" && request.target == path &&
           request.header("content-type") == "application/x-sentry-envelope" &&
           auth.find("sentry_version=7") != std::string::npos &&
           auth.find("sentry_key=" + std::string(kPublicKey)) != std::string::npos;
  }

  void serve(int fd) {
    std::string buffer;
    // One connection may carry several requests. The buffer lives outside the loop so that it is
    // handed on from one read to the next.
    while (auto request = testing_support::read_http_request(fd, buffer)) {
      std::optional<ReceivedEnvelope> envelope;
      if (accepted(*request)) envelope = parse_envelope(request->body);
      std::string id;
      {
        std::lock_guard lock(mutex);
        if (envelope) {
          // The id is copied out before the envelope is moved into the list. It stays empty when
          // the header has no such string, and the answer is then {"id":""}.
          if (const json::Value* event_id = envelope->header.find("event_id"); event_id && event_id->is_string())
            id = event_id->as_string();
          envelopes.push_back(std::move(*envelope));
        } else {
          ++rejected;
        }
      }
      changed.notify_all();
      // Moving the contents out does not empty the optional itself, so it still tells an accepted
      // request from a rejected one here.
      answer(fd, envelope ? 200 : 400, envelope ? R"({"id":")" + id + "\"}" : R"({"detail":"rejected"})");
    }
  }

  template <class Done>
  bool wait(std::chrono::milliseconds limit, Done done) const {
    // `done` runs with the mutex held, which is what lets it call count(); it must not lock the
    // mutex again. The result is false if the limit passes before it holds.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
};

// The State is built before the listener, whose handler uses it through a plain pointer as soon as
// a client connects.
FakeSentryReceiver::FakeSentryReceiver()
    : state_(std::make_unique<State>()),
      listener_(std::make_unique<testing_support::LoopbackListener>(
          "fake crash-report endpoint", [state = state_.get()](int fd) { state->serve(fd); })) {}

// The listener is stopped while the State still exists, since its handlers work on it.
FakeSentryReceiver::~FakeSentryReceiver() { listener_->stop(); }

std::uint16_t FakeSentryReceiver::port() const { return listener_->port(); }

std::string FakeSentryReceiver::dsn() const {
  return "http://" + std::string(kPublicKey) + "@127.0.0.1:" + std::to_string(port()) + "/" +
         std::string(kProjectId);
}

std::vector<ReceivedEnvelope> FakeSentryReceiver::envelopes() const {
  std::lock_guard lock(state_->mutex);
  return state_->envelopes;
}

std::vector<json::Value> FakeSentryReceiver::events() const {
  std::vector<json::Value> found;
  // envelopes() returns a copy that lives for the whole loop, so the walk needs no lock and later
  // arrivals do not disturb it.
  for (const auto& envelope : envelopes())
    for (const auto& item : envelope.items)
      if (item.type == "event") found.push_back(item.payload);
  return found;
}

std::vector<json::Value> FakeSentryReceiver::sessions() const {
  std::vector<json::Value> found;
  for (const auto& envelope : envelopes())
    for (const auto& item : envelope.items)
      if (item.type == "session") found.push_back(item.payload);
  return found;
}

int FakeSentryReceiver::rejected() const {
  std::lock_guard lock(state_->mutex);
  return state_->rejected;
}

bool FakeSentryReceiver::wait_for_events(std::size_t count, std::chrono::milliseconds limit) const {
  // The count covers everything received since the start, so a test awaiting one more event must
  // ask for the earlier ones plus one.
  return state_->wait(limit, [&] { return state_->count("event") >= count; });
}

bool FakeSentryReceiver::wait_for_sessions(std::size_t count, std::chrono::milliseconds limit) const {
  return state_->wait(limit, [&] { return state_->count("session") >= count; });
}

}  // namespace tavro::fakes
