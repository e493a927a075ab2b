// Update: a found update, everything its download and installation work
// from. Kept in the calling web view's resource table; it owns all its
// fields but the exit hook, which it shares with the updater that found it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "date_time/offset_date_time.h"
#include "http_client/header_map.h"
#include "json/value.h"
#include "shell/resource_table.h"
#include "updater/builder.h"
#include "updater/config.h"
#include "url/url.h"

namespace tavro::updater {

struct Update : shell::Resource {
  http::HeaderMap headers;  // the check's own headers, without the Accept it added
  Config config;
  std::string current_version;  // canonical semantic-version text
  std::string version;
  std::optional<date_time::OffsetDateTime> date;
  std::optional<std::string> body;
  json::Value raw_json;  // the manifest as the check kept it, its URLs absolute
  url::Url download_url;
  std::string signature;
  std::optional<url::Url> proxy;
  std::optional<std::chrono::nanoseconds> timeout;  // never set by the check
  std::string app_name;
  std::vector<std::string> installer_args;
  std::vector<std::string> process_args;  // program path first
  ExitHook on_before_exit;

  static constexpr std::string_view kResourceName = "karvo_plugin_updater::updater::Update";
  std::string_view resource_name() const override { return kResourceName; }
};

}  // namespace tavro::updater
