// The updater configuration: the "updater" entry of the built-in context,
// read once when the component is set up, and the rule every endpoint (and
// every URL a request of the updater goes to) must meet.
//
// Guaranteed: an endpoint is accepted only when it is https, or http to a
// loopback host (127.0.0.0/8, [::1], "localhost"); the configuration's
// dangerousInsecureTransportProtocol switch does not widen this, so no
// update is ever fetched in clear from another machine. Pure; any thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/updater_records.h"
#include "updater/errors.h"
#include "url/url.h"

namespace tavro::updater {

using records::Config;
using records::WindowsConfig;
using records::WindowsUpdateInstallMode;

// https, or http to a loopback host.
bool is_secure_endpoint(const url::Url& url);

// The first endpoint, in list order, that is not secure fails with
// InsecureEndpoint; an empty list passes.
std::expected<void, UpdaterError> validate_endpoints(const std::vector<url::Url>& endpoints);

// Reads the configuration (records/updater_records.h), then checks its
// endpoints; either failure is one line of text.
std::expected<Config, std::string> load_updater_config(const json::Value& value);

}  // namespace tavro::updater
