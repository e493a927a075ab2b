// The HTTP service ("http") of the pages: requests made by the native side
// with libcurl, for URLs that the call's operation scopes admit (the
// permission sets admit every "http" and "https" URL; no other scheme is
// ever fetched, redirects included).
//
// Operations (rid: the request's resource id, valid for the window that
// made it):
//   fetch {clientConfig: {method, url, headers: [[name, value]…], data:
//       base64 or null, connectTimeout?: ms, maxRedirections?}} -> rid.
//       A URL outside the scope fails with "url not allowed on the
//       configured scope: <url>"; nothing is sent yet.
//   fetch_send {rid} -> {status, statusText, headers: [[name, value]…], url
//       (after redirects), rid}: sends the request and answers when the
//       final response's head has arrived; a transport failure fails with
//       curl's text.
//   fetch_read_body {rid} -> {data: base64, done}: the next piece of the
//       body, waiting for it; done with the last (empty) piece. The last
//       piece or a failure ends the rid, whether the read had it at once
//       or waited for it: the request leaves the table, and a later read
//       fails as an unknown rid does.
//   fetch_cancel {rid} -> null: stops the request; a waiting send or read
//       fails with "Request cancelled".
// An unknown rid fails with "The resource id <rid> is invalid.". The body
// waits in memory only up to a bound: the transfer pauses until the page
// reads. A window's requests are cancelled when it goes.
//
// Thread rule: calls arrive on the main thread; each sent request runs on a
// thread of its own, which owns what it uses and answers from there.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_http_service();

}  // namespace shell
