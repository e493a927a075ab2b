#include "shell/services/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "base/base64.h"
#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/scope.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Access = FsScope::Access;

struct Target {
  fs::path path;  // canonical
  std::string shown;  // as the page gave it
};

std::string error_of(const Target& t, std::string_view what, const std::error_code& ec) {
  return std::string(what) + " " + t.shown + ": " + ec.message();
}

// The page's path, made canonical and checked against the scope.
std::expected<Target, std::string> target(const PluginCall& call, const Json& args, Access access,
                                          bool the_link_itself = false) {
  auto path = text_arg(args, call.operation, "path");
  if (!path) return std::unexpected(path.error());
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  auto base = optional_text_arg(options, call.operation, "baseDir");
  if (!base) return std::unexpected(base.error());
  const std::string forbidden = "forbidden path: " + *path;
  if (path->empty() || path->find('\0') != std::string::npos) return std::unexpected(forbidden);
  fs::path full = *path;
  if (*base) {
    auto variable = variable_for_base_dir(**base);
    auto folder = variable ? call.app->path_variables().folder(*variable) : std::nullopt;
    if (!folder || folder->empty()) return std::unexpected("unknown base directory: " + **base);
    if (full.is_absolute()) return std::unexpected(forbidden);
    full = *folder / full;
  } else if (!full.is_absolute()) {
    return std::unexpected(forbidden);
  }
  auto canonical = the_link_itself ? canonical_parent_path(full) : canonical_path(full);
  if (!canonical || !call.app->fs_scope().is_allowed(*canonical, access)) return std::unexpected(forbidden);
  return Target{*canonical, *path};
}

bool flag(const Json& args, std::string_view key) {
  if (!args.contains("options") || !args["options"].is_object()) return false;
  const Json& o = args["options"];
  auto it = o.find(std::string(key));
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::expected<Json, std::string> exists(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Read);
  if (!t) return std::unexpected(t.error());
  std::error_code ec;
  return Json(fs::exists(t->path, ec));
}

std::expected<Json, std::string> make_dir(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Write);
  if (!t) return std::unexpected(t.error());
  std::error_code ec;
  if (flag(args, "recursive")) fs::create_directories(t->path, ec);
  else if (!fs::create_directory(t->path, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return std::unexpected(error_of(*t, "cannot create folder", ec));
  return Json(nullptr);
}

std::expected<Json, std::string> read_file(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Read);
  if (!t) return std::unexpected(t.error());
  auto failed = [&] { return std::unexpected(error_of(*t, "cannot read", std::error_code(errno, std::generic_category()))); };
  const int fd = ::open(t->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed();
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = failed();
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return Json(tavro::base::base64_encode(bytes));
}

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<Json, std::string> write_file(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Write);
  if (!t) return std::unexpected(t.error());
  auto data = text_arg(args, call.operation, "data");
  if (!data) return std::unexpected(data.error());
  auto bytes = tavro::base::base64_decode(*data);
  if (!bytes) return std::unexpected(invalid_args(call.operation, "data", bytes.error()));
  if (flag(args, "append")) {
    const int fd = ::open(t->path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(error_of(*t, "cannot write", std::error_code(errno, std::generic_category())));
    auto written = write_all(fd, *bytes);
    ::close(fd);
    if (!written) return std::unexpected(error_of(*t, "cannot write", written.error()));
    return Json(nullptr);
  }
  // Written beside the file and renamed over it, so a reader never sees half
  // a file.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const fs::path temporary = t->path.parent_path() / ("." + t->path.filename().string() + "." +
                                                      std::to_string(random() % 1000000000) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(error_of(*t, "cannot write", std::error_code(errno, std::generic_category())));
  auto written = write_all(fd, *bytes);
  if (written && ::fsync(fd) != 0) written = std::unexpected(std::error_code(errno, std::generic_category()));
  ::close(fd);
  std::error_code ec;
  if (written) fs::rename(temporary, t->path, ec);
  if (!written || ec) {
    fs::remove(temporary, ec);
    return std::unexpected(error_of(*t, "cannot write", written ? ec : written.error()));
  }
  return Json(nullptr);
}

std::int64_t unix_ms(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::expected<Json, std::string> stat_file(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Read);
  if (!t) return std::unexpected(t.error());
  struct stat st {};
  if (::stat(t->path.c_str(), &st) != 0)
    return std::unexpected(error_of(*t, "cannot stat", std::error_code(errno, std::generic_category())));
  struct stat link {};
  ::lstat(t->path.c_str(), &link);
  Json out;
  out["isFile"] = S_ISREG(st.st_mode);
  out["isDirectory"] = S_ISDIR(st.st_mode);
  out["isSymlink"] = S_ISLNK(link.st_mode);
  out["size"] = static_cast<std::uint64_t>(st.st_size);
  out["mtime"] = unix_ms(st.st_mtim);
  return out;
}

std::expected<Json, std::string> remove(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Write, /*the_link_itself=*/true);
  if (!t) return std::unexpected(t.error());
  std::error_code ec;
  if (flag(args, "recursive")) {
    if (fs::remove_all(t->path, ec) == 0 && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  } else if (!fs::remove(t->path, ec) && !ec) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) return std::unexpected(error_of(*t, "cannot remove", ec));
  return Json(nullptr);
}

using Operation = std::expected<Json, std::string> (*)(const PluginCall&, const Json&);

Operation find_operation(std::string_view name) {
  static constexpr std::pair<std::string_view, Operation> kOperations[] = {
      {"exists", exists}, {"mkdir", make_dir}, {"read_file", read_file},
      {"write_file", write_file}, {"stat", stat_file}, {"remove", remove},
  };
  for (const auto& [n, op] : kOperations)
    if (n == name) return op;
  return nullptr;
}

class FsService : public Service {
 public:
  std::string_view name() const override { return "fs"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    Operation op = find_operation(call.operation);
    if (!op) return false;
    call.app->pools().spawn_blocking([call, op] {
      auto args = call.args();
      if (!args) return call.reject(args.error());
      call.finish(op(call, *args));
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell
