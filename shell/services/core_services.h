// The shell's own services, which every shell serves without registration:
// "app" (the application's identity from the context), "event" (events
// between the pages and the windows) and "path" (the folders the pages ask
// for).
//
// "plugin:app|name", "|version", "|identifier" answer the context's
// product name, version and identifier; "|karvo_version" the shell's own
// version; "|bundle_type" the installer kind's name from the builder's
// query, or null for none (not served without a query).
// "plugin:event|emit" {event, payload} sends to every window that listens,
// "|emit_to" {target, event, payload} to the window `target` only (failing
// with "window not found: <label>" when it is not open); "|listen" and
// "|unlisten" {event} start and stop the calling window's page listening.
// Event names must pass is_valid_event_name ("invalid event name: …"). An
// emit whose argument text is longer than kLongestEmitArguments fails with
// "event too large: its arguments hold <n> bytes, more than one emit may
// carry (<bound> bytes)" and goes to no window. A reserved name (the native
// side's own events) may be listened to but not emitted: "event <name> is
// sent by the program only".
// "plugin:path|resolve_directory" {directory, path?} answers the folder of
// a base-folder name (variable_for_base_dir), with `path` joined when given.
//
// Thread rule: calls run on the main thread and answer there.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.h"
#include "shell/event_listeners.h"
#include "shell/scope.h"

namespace shell {

// The shell's version, answered by "plugin:app|karvo_version".
inline constexpr std::string_view kShellVersion = "0.1.0";

// The most one page's emit may carry, its argument text whole: every window
// that listens gets a copy and parses it in its page.
inline constexpr std::size_t kLongestEmitArguments = 4 * 1024 * 1024;

// "event <name> is sent by the program only": the refusal of a page's emit
// of a reserved name.
std::string reserved_event_error(std::string_view event);

std::vector<std::unique_ptr<Service>> make_core_services(EventListeners& listeners, PathVariables variables,
                                                         std::vector<std::string> reserved_events,
                                                         BundleTypeQuery bundle_type);

}  // namespace shell
