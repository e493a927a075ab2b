// The updater component's registration: the window shell's service
// "updater", whose set-up reads the configuration handed to it and
// registers UpdaterState. A configuration that does not read fails the
// set-up, and with it the building of the shell, before any window opens.
// Main thread (the shell starts its services there).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "json/value.h"
#include "shell/builder.h"
#include "updater/state.h"

namespace tavro::updater {

inline constexpr std::string_view kServiceName = "updater";

// Reads `config` (load_updater_config) and registers the UpdaterState with
// the application's package name and version and `process`. Fails with
// "Error deserializing 'plugins.updater' within your Karvo configuration: "
// and the reason.
std::expected<void, std::string> init_updater_state(shell::AppHandle& app, const json::Value& config,
                                                    ProcessRecord process);

// The service that runs init_updater_state with `config` (the "updater"
// entry of the application context) and `process` when the shell starts it.
std::unique_ptr<shell::Service> updater_service(json::Value config, ProcessRecord process);

}  // namespace tavro::updater
