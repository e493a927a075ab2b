/*
 * Decides whether a window may run a plugin command, and compares the rights of two windows.
 * check_call looks at the denied table first, then gathers scopes from the allowed grants that
 * match. rights_within builds on it: rights_of runs check_call over the allowed table for each of
 * the two labels, so denials count in the comparison too.
 */
#include "shell/acl.h"

#include <set>

#include "base/debug_text.h"
#include "shell/scope.h"

namespace shell {
namespace {

constexpr std::string_view kPrefix = "plugin:";

// Origin and label must both match; a grant with an empty window list matches nothing.
bool grant_matches(const Grant& grant, std::string_view label, PageOrigin origin) {
  if (grant.origin != origin) return false;
  for (const auto& pattern : grant.windows)
    if (glob_match(pattern, label)) return true;
  return false;
}

}  // namespace

std::string not_allowed_by_acl(std::string_view command) {
  return "Command " + tavro::base::shown_text(command) + " not allowed by ACL";
}

std::string_view plugin_service_of(std::string_view command) {
  if (!command.starts_with(kPrefix)) return {};
  command.remove_prefix(kPrefix.size());
  const std::size_t bar = command.find('|');
  return bar == std::string_view::npos ? std::string_view{} : command.substr(0, bar);
}

std::string_view plugin_operation_of(std::string_view command) {
  if (!command.starts_with(kPrefix)) return {};
  const std::size_t bar = command.find('|');
  return bar == std::string_view::npos ? std::string_view{} : command.substr(bar + 1);
}

std::expected<CallScopes, std::string> check_call(const ResolvedAcl& acl, std::string_view command,
                                                  std::string_view label, PageOrigin origin) {
  // One matching deny grant settles the call, whatever the allowed table holds.
  if (auto denied = acl.denied.find(command); denied != acl.denied.end()) {
    for (const auto& grant : denied->second)
      if (grant_matches(grant, label, origin)) return std::unexpected(not_allowed_by_acl(command));
  }
  auto allowed = acl.allowed.find(command);
  if (allowed == acl.allowed.end()) return std::unexpected(not_allowed_by_acl(command));
  CallScopes out;
  bool kept = false;
  for (const auto& grant : allowed->second) {
    if (!grant_matches(grant, label, origin)) continue;
    // Set before the scope is looked at, because a grant without a scope still allows the call.
    kept = true;
    if (!grant.scope) continue;
    if (auto scope = acl.scopes.find(*grant.scope); scope != acl.scopes.end()) out.operation.push_back(scope->second);
  }
  if (!kept) return std::unexpected(not_allowed_by_acl(command));
  // The service scope hangs on the service name alone: "plugin:fs|read_file" looks up "fs".
  if (auto service = acl.service_scopes.find(plugin_service_of(command)); service != acl.service_scopes.end()) {
    out.service = service->second;
    out.has_service_scope = true;
  }
  return out;
}

namespace {

// What a window may call: each allowed operation with the entries of the
// operation scopes its grants carry, as JSON texts.
std::map<std::string_view, std::set<std::string>> rights_of(const ResolvedAcl& acl, std::string_view label) {
  // The keys are views into the command strings of `acl.allowed`, so the map must not outlive
  // `acl`.
  std::map<std::string_view, std::set<std::string>> rights;
  for (const auto& [command, grants] : acl.allowed) {
    auto kept = check_call(acl, command, label);
    if (!kept) continue;
    auto& scopes = rights[command];
    // Scope numbers are left out and the set drops order and repeats, so scopes 1 and 6 with equal
    // entries compare equal.
    for (const auto& scope : kept->operation)
      scopes.insert(ScopeValue{{"allow", scope.allow}, {"deny", scope.deny}}.dump());
  }
  return rights;
}

}  // namespace

bool rights_within(const ResolvedAcl& acl, std::string_view label, std::string_view caller) {
  const auto wanted = rights_of(acl, label);
  if (wanted.empty()) return true;
  const auto held = rights_of(acl, caller);
  for (const auto& [command, scopes] : wanted) {
    // The scopes must be equal; a caller with different entries fails even if its own look wider.
    auto it = held.find(command);
    if (it == held.end() || it->second != scopes) return false;
  }
  return true;
}

}  // namespace shell
