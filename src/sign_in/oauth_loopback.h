// The Google sign-in loopback listener: a one-shot HTTP listener on
// 127.0.0.1 that takes the browser's redirect after sign-in, answers it with
// the success page and hands the callback URL to the pages.
//
// Guaranteed: each start has its own listener, port, request id and task;
// they share nothing. The task serves the connections it accepts side by
// side (a browser may open spare ones), up to oauth_most_open_connections
// at once: one that closes without a byte, fails, or brings no request line
// within the read time-out is closed unanswered and the listener goes on.
// The first request line decides: a callback gets the success page, any
// other line "400 Bad Request"; every other connection is closed
// unanswered. The task sends exactly one of the events
// "google-oauth-loopback-callback" {requestId, url} and
// "google-oauth-loopback-error" {requestId, message} ("OAuth loopback
// received invalid request", "OAuth loopback timeout" when no request line
// came within the accept time-out, "OAuth loopback accept failed: …"), after
// the response to the browser (if any) has been written and its sending
// side shut; then it closes the connection and the listener.
// Not guaranteed: an event when the application ends first.
// Thread rule: any thread; the task runs on the async pool and holds none of
// its threads while it waits. The application handle must outlive the pools.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "records/replies.h"
#include "shell/app_handle.h"

namespace tavro::sign_in {

struct OAuthLoopbackTimes {
  // From the task's start to the request line that decides.
  std::chrono::milliseconds accept_timeout = std::chrono::seconds(300);
  // From a connection's accept to its request line: a connection without
  // one by then is closed. The accept time-out ends every connection too.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(10);
};

// The body of "start_google_oauth_loopback": binds a listener to 127.0.0.1
// port 0 (IPv4 only), names the attempt, logs it at debug level, starts the
// task and returns {redirectUri "http://127.0.0.1:<port>", requestId}. The
// listener is listening before this returns. Fails with
// "start_google_oauth_loopback: bind failed: <error>" or
// "start_google_oauth_loopback: local_addr failed: <error>".
std::expected<records::GoogleOAuthLoopbackStart, std::string> start_google_oauth_loopback(
    shell::AppHandle& app, OAuthLoopbackTimes times = {});

}  // namespace tavro::sign_in
