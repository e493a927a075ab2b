/*
 * Expands one table of service operations into the access lists that the shell checks. The table
 * marks each operation as open to both sets or to the main set alone; from it come the full names,
 * and each name gets a grant for the windows of its set. The grants that carry URL scopes and
 * those for the session's secret are then added, or put in place of the plain ones. The numbers in
 * scoped grants are keys into the numbered scopes filled in afterwards, so the two must be changed
 * together. The scopes that belong to a whole service come last.
 */
#include "app-config/permissions.h"

#include <algorithm>
#include <span>
#include <string>

namespace tavro::app_config {
namespace {

// One service's operations: those of both sets, then those of the main set
// alone.
struct ServiceOperations {
  // The views point at string literals, so they stay valid for the whole run.
  std::string_view service;
  std::vector<std::string_view> every_window;
  std::vector<std::string_view> main_only;
};

// Built on the first call and shared afterwards. The order of services and operations here is also
// the order of the full names.
const std::vector<ServiceOperations>& operation_table() {
  static const std::vector<ServiceOperations> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "karvo_version", "version"}, {}},
      {"deep-link", {}, {"get_current"}},
      {"dialog", {"message", "open", "save"}, {}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"fs",
       {"exists", "fstat", "lstat", "mkdir", "open", "read", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "seek", "stat", "unwatch", "watch"},
       {"copy_file", "create", "ftruncate", "remove", "rename", "truncate", "write", "write_file", "write_text_file"}},
      {"http", {}, {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"log", {"log"}, {}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
        "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       {}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
        "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
        "register_listener", "remove_active", "request_permission", "show"},
       {}},
      {"opener", {"open_url"}, {}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}, {}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}, {}},
      {"resources", {"close"}, {}},
      {"sql", {}, {"close", "execute", "load", "select"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {}},
      {"updater", {}, {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}},
      {"window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
        "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
        "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "minimize", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "start_dragging", "theme", "title", "toggle_maximize"},
       {"set_position", "set_size", "set_title"}},
  };
  return table;
}

// Full names, kept alive for the views handed out.
std::vector<std::string_view> full_names(bool settings_set) {
  // Filled once and never changed, so views into these strings stay valid after the function
  // returns. Only the index links this list to the table, so the loops that fill it and those that
  // read it must visit operations in the same order.
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const auto& s : operation_table())
      for (auto* list : {&s.every_window, &s.main_only})
        for (auto op : *list) out.push_back("plugin:" + std::string(s.service) + "|" + std::string(op));
    return out;
  }();
  std::vector<std::string_view> out;
  // Position in the list of all names, counted across services.
  std::size_t i = 0;
  for (const auto& s : operation_table()) {
    for (std::size_t k = 0; k < s.every_window.size(); ++k) out.push_back(all[i++]);
    // The index advances for skipped names too. In the settings set, "app" uses positions 0 to 6
    // and "get_current" at 7 is passed over, so the next name taken is "message" of "dialog" at 8.
    // Without that step, each later name would be off by one.
    for (std::size_t k = 0; k < s.main_only.size(); ++k, ++i)
      if (!settings_set) out.push_back(all[i]);
  }
  return out;
}

// Without a number, the grant carries no scope of its own. The windows are sorted, so the order in
// the caller's list does not matter.
shell::Grant grant_for(std::span<const std::string_view> windows, std::optional<std::uint32_t> scope = {}) {
  shell::Grant g;
  g.origin = shell::PageOrigin::Local;
  for (auto w : windows) g.windows.emplace_back(w);
  std::sort(g.windows.begin(), g.windows.end());
  g.scope = scope;
  return g;
}

shell::ScopeValue url(std::string_view pattern) { return shell::ScopeValue{{"url", std::string(pattern)}}; }
shell::ScopeValue path(std::string_view pattern) { return shell::ScopeValue{{"path", std::string(pattern)}}; }

}  // namespace

std::vector<std::string_view> main_set_operations() { return full_names(false); }
std::vector<std::string_view> settings_set_operations() { return full_names(true); }

shell::ResolvedAcl resolved_permission_sets() {
  shell::ResolvedAcl acl;
  // Grants are appended, so an operation of both sets ends up with one for the main windows and
  // another for the settings window.
  for (auto name : main_set_operations()) acl.allowed[std::string(name)].push_back(grant_for(kMainWindows));
  for (auto name : settings_set_operations()) acl.allowed[std::string(name)].push_back(grant_for(kSettingsWindows));

  // The opener's URL permission of each set, and the HTTP requests' URL
  // permissions of the main set, each carry a scope of their own.
  acl.allowed["plugin:opener|open_url"].push_back(grant_for(kMainWindows, 1));
  // open_url now has four grants: a plain one for each set from the loops above, and scoped ones
  // with numbers 1 and 6.
  acl.allowed["plugin:opener|open_url"].push_back(grant_for(kSettingsWindows, 6));
  // The position in this array picks the scope number: fetch gets 2, fetch_send 3, fetch_read_body
  // 4 and fetch_cancel 5.
  const std::string_view http_ops[] = {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"};
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The HTTP permission of the main set grants these with their URL scope.
    auto& grants = acl.allowed["plugin:http|" + std::string(http_ops[i])];
    // Drops the plain grant from the first loop, leaving only the scoped one. This loses nothing
    // for the settings window, because the HTTP operations are in the main set alone.
    grants.clear();
    grants.push_back(grant_for(kMainWindows, 2 + i));
  }
  // The session's secret is main-page's alone: the other windows reach the
  // session through main-page's auth requests.
  const std::string_view main_page_only[] = {"main-page"};
  // These names are not in the operation table, so main_set_operations does not list them.
  for (auto op : {"get", "set", "delete"})
    acl.allowed["plugin:secret|" + std::string(op)].push_back(grant_for(main_page_only));

  acl.scopes[1] = shell::Scope{{url("*")}, {}};
  // Covers the four numbers handed out to the HTTP operations above.
  for (std::uint32_t n = 2; n <= 5; ++n) acl.scopes[n] = shell::Scope{{url("http://*:*"), url("https://*:*")}, {}};
  acl.scopes[6] = shell::Scope{{url("*")}, {}};

  shell::Scope opener;
  // Each pass adds the same four patterns, one pass for each set, which makes eight entries.
  for (int set = 0; set < 2; ++set)
    for (auto u : {"mailto:*", "tel:*", "http://*", "https://*"}) opener.allow.push_back(url(u));
  acl.service_scopes["opener"] = std::move(opener);

  shell::Scope fs;
  const std::string_view own[] = {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA",  "$APPDATA/*", "$APPLOCALDATA",
                                  "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"};
  // Three passes over ten patterns give 30 entries. Together with the 14 below, the file scope
  // holds 44.
  for (int group = 0; group < 3; ++group)
    for (auto p : own) fs.allow.push_back(path(p));
  // These patterns do not tell reading from writing. The refusal of writes under $HOME that the
  // tests expect therefore does not come from this list.
  for (auto p : {"$APPDATA/audio/**", "$APPDATA/audio", "$APPDATA/**", "$LOCALAPPDATA/**", "$LOCALAPPDATA/audio",
                 "$LOCALAPPDATA/audio/**", "$HOME/**", "$DESKTOP/**", "$DOCUMENT/**", "$DOWNLOAD/**", "$AUDIO/**",
                 "$VIDEO/**", "$RESOURCE/**", "$RESOURCE"})
    fs.allow.push_back(path(p));
  acl.service_scopes["fs"] = std::move(fs);
  return acl;
}

}  // namespace tavro::app_config
