#include "shell/gtk/asset_scheme.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/asset_protocol.h"
#include "shell/assets.h"
#include "shell/log.h"

namespace shell::gtk {
namespace {

constexpr std::string_view kTarget = "karvo::asset";

void finish(WebKitURISchemeRequest* request, int status, GInputStream* body, gint64 length, const std::string& type,
            const std::vector<std::pair<std::string, std::string>>& headers, const char* page_origin) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", type.c_str());
  soup_message_headers_append(h, "Content-Length", std::to_string(length).c_str());
  soup_message_headers_append(h, "Accept-Ranges", "bytes");
  soup_message_headers_append(h, "Access-Control-Allow-Origin", page_origin);
  // A page that reads the file with fetch() sees where its part lies.
  soup_message_headers_append(h, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                 std::vector<std::pair<std::string, std::string>> headers, const char* page_origin) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, status, stream, static_cast<gint64>(text.size()), "text/plain", headers, page_origin);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void serve_asset_request(void* raw, const std::vector<PathPattern>& scope, const char* page_origin) {
  auto* request = static_cast<WebKitURISchemeRequest*>(raw);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = asset_file(path ? path : "", scope);
  if (!file) {
    LOG_DEBUG(kTarget, "refused {} status={}", file.error().text, file.error().status);
    return finish_text(request, file.error().status, file.error().text, {}, page_origin);
  }
  GFile* handle = g_file_new_for_path(file->c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(handle, nullptr, &error);
  GFileInfo* info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error)
                           : nullptr;
  g_object_unref(handle);
  if (!stream || !info) {
    const std::string text = error ? error->message : "cannot read " + file->string();
    if (error) g_error_free(error);
    if (stream) g_object_unref(stream);
    return finish_text(request, 404, text, {}, page_origin);
  }
  const auto size = static_cast<std::uint64_t>(g_file_info_get_size(info));
  g_object_unref(info);

  std::optional<std::string_view> range_header;
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_text = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  if (range_text) range_header = range_text;
  auto range = requested_range(range_header, size, kLongestReadRange);
  const std::string type(content_type_for(file->string()));
  if (!range) {
    g_object_unref(stream);
    return finish_text(request, 416, range.error(), {{"Content-Range", fmt::format("bytes */{}", size)}}, page_origin);
  }
  if (!*range) {
    finish(request, 200, G_INPUT_STREAM(stream), static_cast<gint64>(size), type, {}, page_origin);
    g_object_unref(stream);
    return;
  }
  ByteRange part = **range;
  auto part_headers = [&] {
    return std::vector<std::pair<std::string, std::string>>{
        {"Content-Range", fmt::format("bytes {}-{}/{}", part.first, part.last, size)}};
  };
  if (!g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(part.first), G_SEEK_SET, nullptr, &error)) {
    const std::string text = error ? error->message : "cannot seek";
    if (error) g_error_free(error);
    g_object_unref(stream);
    return finish_text(request, 416, text, {}, page_origin);
  }
  if (part.last + 1 == size) {
    // To the end of the file: the stream itself ends there.
    finish(request, 206, G_INPUT_STREAM(stream), static_cast<gint64>(part.length()), type, part_headers(), page_origin);
    g_object_unref(stream);
    return;
  }
  std::vector<std::uint8_t>* bytes = new std::vector<std::uint8_t>(part.length());
  gsize got = 0;
  const bool read = g_input_stream_read_all(G_INPUT_STREAM(stream), bytes->data(), bytes->size(), &got, nullptr, &error);
  g_object_unref(stream);
  if (!read) {
    const std::string text = error ? error->message : "cannot read";
    if (error) g_error_free(error);
    delete bytes;
    return finish_text(request, 404, text, {}, page_origin);
  }
  if (got == 0) {
    delete bytes;
    return finish_text(request, 416, "range not satisfiable", {{"Content-Range", fmt::format("bytes */{}", size)}},
                       page_origin);
  }
  // A file cut short since it was measured: the answer says what it holds.
  bytes->resize(got);
  part.last = part.first + got - 1;
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* memory = g_memory_input_stream_new_from_bytes(body);
  finish(request, 206, memory, static_cast<gint64>(g_bytes_get_size(body)), type, part_headers(), page_origin);
  g_object_unref(memory);
  g_bytes_unref(body);
}

}  // namespace shell::gtk
