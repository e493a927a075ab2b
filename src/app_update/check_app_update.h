// "check_app_update": the application's own update check. It builds an
// updater for this one call from UpdaterState with the call's endpoint,
// headers, time-out and downgrade switch, runs the check, keeps a found
// update in the calling web view's resource table and answers with its
// UpdateMetadata, or null when there is none.
//
// Guaranteed: a failure adds nothing to the table and leaves UpdaterState
// as it was; its text is what the caller reports and replies.
// Threads: blocks on the network; run it on the blocking pool.
#pragma once

#include <expected>
#include <string>

#include "records/service_inputs.h"
#include "shell/resource_table.h"
#include "updater/bundle_kind.h"
#include "updater/check.h"
#include "updater/state.h"
#include "updater/update.h"

namespace tavro::app_update {

// The reply's JSON text: null, or {"rid", "currentVersion", "version",
// "date" (the plain form, "2024-05-01 10:00:00.0 +08:00:00", or null),
// "body" (or null), "rawJson"}. Error: the one-line text.
std::expected<std::string, std::string> check_app_update(
    const updater::UpdaterState& state, shell::ResourceTable& resources, const records::CheckAppUpdateInput& input,
    const updater::BundleKindSource& bundle_kind = updater::current_bundle_kind);

// UpdateMetadata as check_app_update writes it, for the entry `rid`.
std::string write_update_metadata(shell::ResourceId rid, const updater::Update& update);

}  // namespace tavro::app_update
