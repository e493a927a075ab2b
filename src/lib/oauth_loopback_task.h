// The task of one sign-in listener: one accept, one request line, one
// response, one event. See oauth_loopback.h for what it guarantees.
#pragma once

#include <asio/ip/tcp.hpp>

#include <string>

#include "lib/oauth_loopback.h"
#include "shell/app_handle.h"

namespace tavro::lib {

inline constexpr std::string_view oauth_callback_event = "google-oauth-loopback-callback";
inline constexpr std::string_view oauth_error_event = "google-oauth-loopback-error";

// Starts the task for `listener`, which listens already and whose executor
// serialises the task's handlers (a strand of the async pool). Returns at
// once; the task owns the listener and keeps itself alive until it ends.
void start_oauth_loopback_task(shell::AppHandle& app, asio::ip::tcp::acceptor listener, std::string request_id,
                               std::string redirect_uri, OAuthLoopbackTimes times);

}  // namespace tavro::lib
