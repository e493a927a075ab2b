/*
 * Binds the listener first, builds the reply from the port it was given, then starts the task that
 * serves it. A failed bind returns its error text before an id is made or a task exists.
 */
#include "sign_in/oauth_loopback.h"

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <utility>

#include "shell/log.h"
#include "sign_in/oauth_listener.h"
#include "sign_in/oauth_loopback_task.h"
#include "sign_in/oauth_request_id.h"

namespace tavro::sign_in {

std::expected<records::GoogleOAuthLoopbackStart, std::string> start_google_oauth_loopback(
    shell::AppHandle& app, OAuthLoopbackTimes times) {
  // One strand per listener: its handlers run on the async pool one at a time.
  auto listener = bind_oauth_listener(asio::make_strand(app.pools().async_context()));
  if (!listener) return std::unexpected(std::move(listener.error()));
  records::GoogleOAuthLoopbackStart start{
      .redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port),
      .request_id = new_oauth_request_id(),
  };
  LOG_DEBUG("tavrodesktop_lib", "google oauth loopback started request_id={} port={}", start.request_id,
            listener->port);
  // The task gets copies of the id and address because `start` is still returned below; the
  // acceptor is moved and belongs to the task from here.
  start_oauth_loopback_task(app, std::move(listener->acceptor), start.request_id, start.redirect_uri, times);
  return start;
}

}  // namespace tavro::sign_in
