// Why a shell could not be built: a service whose start failed, or the
// toolkit that could not start (no display).
#pragma once

#include <string>

namespace shell {

struct BuildError {
  enum class Kind { PluginInitialization, Gtk };
  Kind kind;
  std::string service;  // PluginInitialization only: the service's name
  std::string detail;

  // "<service>: <detail>", or the detail alone for the toolkit.
  std::string display() const;
  // The error value's debug form, as the fatal line shows it:
  // PluginInitialization("log", "…") or Gtk("cannot open display").
  std::string debug() const;
};

}  // namespace shell
