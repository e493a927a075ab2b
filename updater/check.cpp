#include "updater/check.h"

#include <fmt/format.h>

#include "base/debug_text.h"
#include "json/parse.h"
#include "json/writer.h"
#include "shell/log.h"
#include "updater/config.h"
#include "updater/log_target.h"
#include "updater/release.h"
#include "updater/target.h"

namespace tavro::updater {
namespace {

std::string encode_version(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x1F || c == 0x7F || c == '+' || c >= 0x80) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string compact(const json::Value& value) {
  json::Writer writer;
  writer.value(value);
  return writer.take();
}

}  // namespace

std::string fill_placeholders(std::string_view endpoint, const Updater& updater, BundleKind kind) {
  const std::string version = encode_version(semver::to_string(updater.current_version));
  const std::string target = updater.target.value_or(std::string(kTargetOs));
  const std::string bundle(bundle_kind_name(kind).value_or("unknown"));
  std::string text(endpoint);
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", updater.arch);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", bundle);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", updater.arch);
  replace_all(text, "{{bundle_type}}", bundle);
  return text;
}

std::expected<std::optional<Update>, UpdaterError> updater_check_request(const Updater& updater,
                                                                         const BundleKindSource& bundle_kind) {
  http::HeaderMap headers = updater.headers;
  if (!headers.contains("accept")) (void)headers.insert("accept", "application/json");

  std::optional<RemoteRelease> release;
  std::optional<json::Value> raw_json;
  std::optional<UpdaterError> last_error;

  for (const url::Url& endpoint : updater.endpoints) {
    auto url = url::Url::parse(fill_placeholders(endpoint.href(), updater, bundle_kind()));
    if (!url) return std::unexpected(UpdaterError::invalid_url(url.error()));
    if (!is_secure_endpoint(*url)) return std::unexpected(UpdaterError::insecure_endpoint());
    LOG_DEBUG(kLogTarget, "checking for updates {}", url->redacted_href());

    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.timeout = updater.timeout;
    options.accept_invalid_certs = updater.config.dangerous_accept_invalid_certs;
    options.accept_invalid_hostnames = updater.config.dangerous_accept_invalid_hostnames;
    options.allow_redirect = is_secure_endpoint;
    options.max_body_bytes = kMaxManifestBytes;
    if (updater.proxy) {
      LOG_DEBUG(kLogTarget, "using proxy {}", updater.proxy->redacted_href());
      options.proxy = updater.proxy;
    }
    auto client = http::Client::build(std::move(options));
    if (!client) return std::unexpected(UpdaterError::http_client(client.error()));

    // The status is judged as soon as the head is in, as if the body were
    // read only afterwards: a body that fails to arrive matters only for a
    // successful status, and only then is it read.
    std::optional<int> head_status;
    const auto judge_head = [&](const http::ResponseHead& head) {
      head_status = head.status;
      return head.status >= 200 && head.status <= 299 && head.status != 204;
    };
    auto response = client->get(*url, headers, http::Observer{judge_head, {}});
    if (!response && !head_status) {
      LOG_ERROR(kLogTarget, "failed to check for updates: {}", response.error().text());
      last_error = UpdaterError::http_client(response.error());
      continue;
    }
    const int status = *head_status;
    if (status < 200 || status > 299) {
      LOG_ERROR(kLogTarget, "update endpoint did not respond with a successful status code");
      continue;
    }
    if (status == 204) {
      LOG_DEBUG(kLogTarget, "update endpoint returned 204 No Content");
      return std::optional<Update>();
    }
    if (!response) {
      if (response.error().kind == http::HttpError::Kind::too_large)
        return std::unexpected(UpdaterError::manifest_too_large(kMaxManifestBytes));
      return std::unexpected(UpdaterError::http_client(response.error()));
    }
    auto document = json::parse_value(response->body);
    if (!document) {
      return std::unexpected(UpdaterError::http_client(
          http::HttpError{http::HttpError::Kind::decode, std::nullopt, document.error().message()}));
    }
    if (auto resolved = resolve_release_urls(*document, *url); !resolved) return std::unexpected(resolved.error());
    LOG_DEBUG(kLogTarget, "update response: {}", base::shortened(compact(*document), kLoggedManifestBytes));
    raw_json = *document;
    auto read = read_remote_release(*document);
    if (!read) {
      LOG_ERROR(kLogTarget, "failed to deserialize update response: {}", read.error());
      last_error = UpdaterError::json(std::move(read.error()));
      continue;
    }
    LOG_DEBUG(kLogTarget, "parsed release response {}", base::shortened(debug_text(*read), kLoggedManifestBytes));
    last_error.reset();
    release = std::move(*read);
    break;
  }

  if (last_error) return std::unexpected(std::move(*last_error));
  if (!release) return std::unexpected(UpdaterError::no_valid_release());

  const bool is_update = updater.version_comparator
                             ? (*updater.version_comparator)(updater.current_version, *release)
                             : semver::compare(release->version, updater.current_version) > 0;
  auto package = find_release_platform(updater, *release, bundle_kind());
  if (!package) return std::unexpected(std::move(package.error()));
  if (!is_update) return std::optional<Update>();

  Update update;
  update.headers = updater.headers;
  update.config = updater.config;
  update.current_version = semver::to_string(updater.current_version);
  update.version = semver::to_string(release->version);
  update.date = release->pub_date;
  update.body = release->notes;
  update.raw_json = std::move(*raw_json);
  update.download_url = package->url;
  update.signature = package->signature;
  update.proxy = updater.proxy;
  update.app_name = updater.app_name;
  update.installer_args = updater.installer_args;
  update.process_args = updater.process_args;
  update.on_before_exit = updater.on_before_exit;
  return std::optional<Update>(std::move(update));
}

}  // namespace tavro::updater
