/*
 * Answers WebKit's requests for files of the asset scope. A request is first checked for its page,
 * then its path is turned into an open, measured file, and its Range header decides between the
 * whole file, a part or an error. Whole files and parts that reach the end are streamed from the
 * descriptor, while other parts are read into memory first. Every answer, errors included, goes
 * out through finish(), which sets the shared headers.
 */
#include "shell/gtk/asset_scheme.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "shell/asset_protocol.h"
#include "shell/assets.h"
#include "shell/log.h"

namespace shell::gtk {
namespace {

constexpr std::string_view kTarget = "karvo::asset";

// Sends one response. The response takes its own reference to `body`, so the caller still has to
// release the one it holds. `length` is both the stream length told to WebKit and the
// Content-Length the page sees.
void finish(WebKitURISchemeRequest* request, int status, GInputStream* body, gint64 length, const std::string& type,
            const std::vector<std::pair<std::string, std::string>>& headers, const char* page_origin) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", type.c_str());
  soup_message_headers_append(h, "Content-Length", std::to_string(length).c_str());
  soup_message_headers_append(h, "Accept-Ranges", "bytes");
  // The asset scheme is a different origin from the pages, so without this header their fetch()
  // could not read the answer.
  soup_message_headers_append(h, "Access-Control-Allow-Origin", page_origin);
  // A page that reads the file with fetch() sees where its part lies.
  soup_message_headers_append(h, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  // The response takes ownership of the header object, which is why it is not released here.
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                 std::vector<std::pair<std::string, std::string>> headers, const char* page_origin) {
  // g_bytes_new copies the text, so the caller's string may go away before WebKit has read the
  // stream.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, status, stream, static_cast<gint64>(text.size()), "text/plain", headers, page_origin);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The one answer to every request the scheme does not serve, whatever the
// reason (logged), so that no answer tells whether a file exists.
void refuse(WebKitURISchemeRequest* request, std::string_view reason, const char* page_origin) {
  LOG_DEBUG(kTarget, "refused {}", reason);
  finish_text(request, kRefusedStatus, std::string(kRefusedText), {}, page_origin);
}

// Whether the request came from a page of the app: the web view it was made
// for shows one.
bool from_app_page(WebKitURISchemeRequest* request, const char* page_origin) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  return page && g_str_has_prefix(page, (std::string(page_origin) + "/").c_str());
}

}  // namespace

void serve_asset_request(void* raw, const FsScope& scope, const char* page_origin) {
  auto* request = static_cast<WebKitURISchemeRequest*>(raw);
  if (!from_app_page(request, page_origin)) return refuse(request, "a request from a page outside the app", page_origin);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = asset_file(path ? path : "", scope);
  if (!file) return refuse(request, file.error().text, page_origin);
  // The size measured at opening is the basis for the range and for the total in Content-Range,
  // even if the file changes afterwards.
  const std::uint64_t size = file->size;
  std::optional<std::string_view> range_header;
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_text = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  if (range_text) range_header = range_text;
  // The result has three forms: an error becomes a 416, an empty value means the whole file, and a
  // value holds the first and last byte, both inclusive.
  auto range = requested_range(range_header, size, kLongestReadRange);
  const std::string type(content_type_for(file->path.string()));
  if (!range)
    return finish_text(request, 416, range.error(), {{"Content-Range", fmt::format("bytes */{}", size)}}, page_origin);
  // The stream owns the descriptor from here.
  auto stream_from = [&](std::uint64_t offset) -> GInputStream* {
    if (::lseek(file->fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return nullptr;
    // TRUE makes the stream close the descriptor. It is released only after the seek succeeded, so
    // on failure `file` still closes it; after a success this must not be called again.
    return g_unix_input_stream_new(file->fd.release(), TRUE);
  };
  if (!*range) {
    GInputStream* stream = stream_from(0);
    if (!stream) return finish_text(request, 404, "cannot read " + file->path.string(), {}, page_origin);
    finish(request, 200, stream, static_cast<gint64>(size), type, {}, page_origin);
    g_object_unref(stream);
    return;
  }
  ByteRange part = **range;
  // Captures `part` by reference, so the header shows the values at the time of the call,
  // including a `last` corrected after a short read.
  auto part_headers = [&] {
    return std::vector<std::pair<std::string, std::string>>{
        {"Content-Range", fmt::format("bytes {}-{}/{}", part.first, part.last, size)}};
  };
  // For a file of 1000 bytes, 200-999 takes this way. A part that ends earlier cannot, because the
  // stream would run on past its last byte.
  if (part.last + 1 == size) {
    // To the end of the file: the stream itself ends there.
    GInputStream* stream = stream_from(part.first);
    if (!stream) return finish_text(request, 416, "cannot seek", {}, page_origin);
    finish(request, 206, stream, static_cast<gint64>(part.length()), type, part_headers(), page_origin);
    g_object_unref(stream);
    return;
  }
  // On the heap because WebKit may read it after this function has returned. Until the GBytes
  // below takes it over, each early return has to delete it.
  auto* bytes = new std::vector<std::uint8_t>(part.length());
  std::size_t got = 0;
  while (got < bytes->size()) {
    // pread may return fewer bytes than asked for, so each turn continues at first + got until the
    // part is full or the file ends.
    const ssize_t n = ::pread(file->fd.get(), bytes->data() + got, bytes->size() - got,
                              static_cast<off_t>(part.first + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string text = "cannot read " + file->path.string() + ": " +
                               std::error_code(errno, std::generic_category()).message();
      delete bytes;
      return finish_text(request, 404, text, {}, page_origin);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // With nothing read there is no last byte to name: first + 0 - 1 would lie before the first.
  if (got == 0) {
    delete bytes;
    return finish_text(request, 416, "range not satisfiable", {{"Content-Range", fmt::format("bytes */{}", size)}},
                       page_origin);
  }
  // A file cut short since it was measured: the answer says what it holds.
  bytes->resize(got);
  // If 100-199 was asked for and only 50 bytes came, `last` becomes 149 and the header says
  // 100-149.
  part.last = part.first + got - 1;
  // From here the GBytes owns the vector and deletes it with its last reference. The resize has to
  // come before this, since pointer and size are taken now.
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* memory = g_memory_input_stream_new_from_bytes(body);
  finish(request, 206, memory, static_cast<gint64>(g_bytes_get_size(body)), type, part_headers(), page_origin);
  g_object_unref(memory);
  g_bytes_unref(body);
}

}  // namespace shell::gtk
