// The permission sets of the pages' service operations, in resolved form,
// and the check that the shell runs for every call whose name begins
// "plugin:". The program's own commands are outside them.
//
// A call is allowed when its full name is in the allowed table, no grant of
// the denied table matches the caller, and at least one allowed grant
// matches: its origin kind is the calling page's, and one of its window
// label patterns (glob patterns, "*" the only wildcard) matches the calling
// window's label as the shell knows it. The kept grants' operation scopes
// and the service's service-wide scope go to the service, which decides
// about path and URL arguments.
//
// Thread rule: values; check_call and rights_within are pure functions.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One allow or deny entry of a scope: a small JSON record ({"path": …},
// {"url": …}).
using ScopeValue = nlohmann::ordered_json;

struct Scope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// Pages served by the program itself, or loaded from a remote address.
enum class PageOrigin { Local, Remote };

struct Grant {
  PageOrigin origin = PageOrigin::Local;
  std::vector<std::string> windows;   // label patterns, sorted
  std::vector<std::string> webviews;  // label patterns; none here
  std::optional<std::uint32_t> scope;  // a key of ResolvedAcl::scopes
};

struct ResolvedAcl {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint32_t, Scope> scopes;
  std::map<std::string, Scope, std::less<>> service_scopes;
};

// What an allowed call hands its service.
struct CallScopes {
  std::vector<Scope> operation;  // one per kept grant that carries a scope
  Scope service;                 // empty when the service has none
  bool has_service_scope = false;
};

// "Command " + name + " not allowed by ACL".
std::string not_allowed_by_acl(std::string_view command);

// Checks "plugin:<service>|<operation>" for the window `label`. Fails with
// not_allowed_by_acl(command).
std::expected<CallScopes, std::string> check_call(const ResolvedAcl& acl, std::string_view command,
                                                  std::string_view label, PageOrigin origin = PageOrigin::Local);

// Whether a window labelled `label` would hold no right that the window
// `caller` lacks: every operation that check_call allows to `label` it also
// allows to `caller`, with the same operation scopes (compared by their
// entries, not their numbers). A page may create windows only of such
// labels, so that no window gains another set's rights by naming one of its
// labels; a label in no set holds no right and is always within.
bool rights_within(const ResolvedAcl& acl, std::string_view label, std::string_view caller);

// The service key of "plugin:<service>|<operation>" ("fs"), or empty.
std::string_view plugin_service_of(std::string_view command);
// The operation of "plugin:<service>|<operation>" ("read_file"), or empty.
std::string_view plugin_operation_of(std::string_view command);

}  // namespace shell
