// The updater component's own commands, "plugin:updater|check",
// "|download", "|install" and "|download_and_install", after the window
// shell's permission check: the handler picks the body by its exact name
// and runs it as a task; the task decodes the arguments key by key, works
// with the calling web view's resource table and replies once.
//
// Guaranteed:
// - Only a download whose signature verified creates a DownloadedBytes,
//   and "install" takes nothing else, so no unverified package is written
//   or started; "download_and_install" installs only after the check.
// - The resource table's lock is held for one add or get at a time, never
//   across the network or the installation.
// - Failures reply with their one-line text and go to no crash report.
//   A successful installation sends no reply: the program ends.
// Threads: the handler runs on the main thread and returns at once; the
// bodies run on the blocking pool, several at a time.
#pragma once

#include <functional>
#include <string_view>

#include "shell/plugin_call.h"
#include "shell/resource_table.h"
#include "updater/bundle_kind.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/install.h"
#include "updater/state.h"

namespace tavro::updater {

// A downloaded, verified package, kept for "install".
struct DownloadedBytes : shell::Resource {
  explicit DownloadedBytes(PackageBytes b) : bytes(std::move(b)) {}
  PackageBytes bytes;

  static constexpr std::string_view kResourceName = "karvo_plugin_updater::commands::DownloadedBytes";
  std::string_view resource_name() const override { return kResourceName; }
};

// What the bodies take from the system; tests give their own.
struct CommandEnvironment {
  std::function<InstallSystem(const UpdaterState&)> install_system = [](const UpdaterState& state) {
    return default_install_system(state.installer_launcher);
  };
  BundleKindSource bundle_kind = current_bundle_kind;
};

// Starts the body of "check", "download", "install" or "download_and_install"
// (the name compared whole, as bytes) and returns true; false, with the
// call untouched, for any other name.
bool updater_command_handler(shell::PluginCall& call, const CommandEnvironment& environment = {});

}  // namespace tavro::updater
