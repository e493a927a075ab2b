// The task of one sign-in listener: the connections it accepts until the
// first request line, one response, one event. See oauth_loopback.h for
// what it guarantees.
#pragma once

#include <asio/ip/tcp.hpp>

#include <string>

#include "shell/app_handle.h"
#include "sign_in/oauth_loopback.h"

namespace tavro::sign_in {

inline constexpr std::string_view oauth_callback_event = "google-oauth-loopback-callback";
inline constexpr std::string_view oauth_error_event = "google-oauth-loopback-error";

// The connections served at once; later ones wait in the accept queue until
// one of these is closed.
inline constexpr std::size_t oauth_most_open_connections = 16;

// Starts the task for `listener`, which listens already and whose executor
// serialises the task's handlers (a strand of the async pool). Returns at
// once; the task owns the listener and keeps itself alive until it ends.
void start_oauth_loopback_task(shell::AppHandle& app, asio::ip::tcp::acceptor listener, std::string request_id,
                               std::string redirect_uri, OAuthLoopbackTimes times);

}  // namespace tavro::sign_in
