// A test shell with the fs service alone, whose main page may read what lies
// below the data folder "<dir>/data" (logs in "<dir>/logs"), for the
// benchmarks of this folder. Called on the thread that then pumps the shell.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/services/fs.h"
#include "shell/test_shell.h"

namespace tavro::bench {

inline std::expected<std::unique_ptr<shell::TestShell>, std::string> read_file_shell(const std::filesystem::path& dir) {
  shell::Builder builder;
  builder.service(shell::make_fs_service());
  shell::Context context;
  context.acl.allowed["plugin:fs|read_file"].push_back(shell::Grant{shell::PageOrigin::Local, {"main-page"}, {}, {}});
  context.acl.service_scopes["fs"] = shell::Scope{{shell::Json{{"path", "$APPDATA/**"}}}, {}};
  return shell::TestShell::build(std::move(builder), std::move(context), shell::ShellPaths{dir / "data", dir / "logs"});
}

}  // namespace tavro::bench
