// The updater component's registration: the window shell's service
// "updater", whose set-up reads the configuration handed to it and
// registers UpdaterState, and which hands the pages' "plugin:updater|…"
// calls to the component's commands. A configuration that does not read
// fails the set-up, and with it the building of the shell, before any
// window opens. Main thread (the shell starts its services there).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "json/value.h"
#include "platform/installer_launcher.h"
#include "shell/builder.h"
#include "updater/commands.h"
#include "updater/state.h"

namespace tavro::updater {

inline constexpr std::string_view kServiceName = "updater";

// Reads `config` (load_updater_config) and registers the UpdaterState with
// the application's package name and version, `process`, `launcher` and
// the shell's clean-up before exit as the updates' exit hook. Fails with
// "Error deserializing 'plugins.updater' within your Karvo configuration: "
// and the reason.
std::expected<void, std::string> init_updater_state(shell::AppHandle& app, const json::Value& config,
                                                    ProcessRecord process,
                                                    std::shared_ptr<platform::InstallerLauncher> launcher = nullptr);

// The service that runs init_updater_state with `config` (the "updater"
// entry of the application context), `process` and `launcher` when the
// shell starts it, and serves the component's commands in `environment`.
std::unique_ptr<shell::Service> updater_service(json::Value config, ProcessRecord process,
                                                std::shared_ptr<platform::InstallerLauncher> launcher = nullptr,
                                                CommandEnvironment environment = {});

}  // namespace tavro::updater
