/*
 * Turns a build error into its display and debug texts; the service name appears only for
 * PluginInitialization, otherwise the detail stands alone.
 */
#include "shell/build_error.h"

#include "base/debug_text.h"

namespace shell {

std::string BuildError::display() const {
  return kind == Kind::PluginInitialization ? service + ": " + detail : detail;
}

std::string BuildError::debug() const {
  if (kind == Kind::PluginInitialization) return tavro::base::debug_form("PluginInitialization", {service, detail});
  return tavro::base::debug_form("Gtk", {detail});
}

}  // namespace shell
