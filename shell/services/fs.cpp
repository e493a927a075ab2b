#include "shell/services/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fmt/format.h>

#include "base/base64.h"
#include "base/debug_text.h"
#include "base/os_error.h"
#include "base/mutex.h"
#include "platform/confined_fs/replacement_file.h"
#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/resource_table.h"
#include "shell/scope.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Access = FsScope::Access;
using tavro::platform::ConfinedError;
using tavro::platform::LastPart;
using tavro::platform::ReplacementFile;
using tavro::platform::WriteMode;

// A page's path, admitted by the scope and ready to be opened beneath the
// admitting folder.
struct Target {
  FsScope::Confined place;
  std::string shown;  // as the page gave it
  const FsScope* scope;

  std::string forbidden() const { return "forbidden path: " + shown; }
  // A failure of the open or of the work after it. A path that the kernel
  // found to lead out of the scope is refused as the check would have. The
  // system's words are the C locale's, so that a page reads them (a full
  // disk's "No space left on device") whatever the session's language.
  std::string failed(std::string_view what, const std::error_code& ec) const {
    if (ec == ConfinedError::outside_root) return forbidden();
    const bool system = ec.category() == std::generic_category() || ec.category() == std::system_category();
    return std::string(what) + " " + shown + ": " + (system ? tavro::base::os_error_message(ec.value()) : ec.message());
  }
};

std::error_code last_error() { return {errno, std::generic_category()}; }

// The page's path, made canonical and checked against the scope.
std::expected<Target, std::string> target(const PluginCall& call, const Json& args, Access access,
                                          bool the_link_itself = false) {
  auto path = text_arg(args, call.operation, "path");
  if (!path) return std::unexpected(path.error());
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  auto base = optional_text_arg(options, call.operation, "baseDir");
  if (!base) return std::unexpected(base.error());
  const std::string shown = tavro::base::shown_text(*path);
  const std::string forbidden = "forbidden path: " + shown;
  if (path->empty() || path->find('\0') != std::string::npos) return std::unexpected(forbidden);
  fs::path full = *path;
  if (*base) {
    auto variable = variable_for_base_dir(**base);
    auto folder = variable ? call.app->path_variables().folder(*variable) : std::nullopt;
    if (!folder || folder->empty())
      return std::unexpected("unknown base directory: " + tavro::base::shown_text(**base));
    if (full.is_absolute()) return std::unexpected(forbidden);
    full = *folder / full;
  } else if (!full.is_absolute()) {
    return std::unexpected(forbidden);
  }
  const FsScope& scope = call.app->fs_scope();
  auto place = scope.confine(full, access, the_link_itself);
  if (!place) return std::unexpected(forbidden);
  return Target{std::move(*place), shown, &scope};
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
  auto handle = t->place.root.open_handle(t->place.path, LastPart::follow);
  if (!handle) {
    if (handle.error() == ConfinedError::outside_root) return std::unexpected(t->forbidden());
    return Json(false);
  }
  if (!t->scope->admits_opened(handle->get(), Access::Read)) return std::unexpected(t->forbidden());
  return Json(true);
}

std::expected<Json, std::string> make_dir(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Write);
  if (!t) return std::unexpected(t.error());
  auto made = t->place.root.make_directory(t->place.path, flag(args, "recursive"));
  if (!made) return std::unexpected(t->failed("cannot create folder", made.error()));
  return Json(nullptr);
}

// The file's bytes as base64 text in a JSON string. The reply is the largest
// thing a call holds, so it is made once, at its size, and the bytes are read
// and encoded a piece at a time into it.
std::expected<std::string, std::string> quoted_base64_of(const Target& t, int fd) {
  auto file_size = [&]() -> std::expected<std::uint64_t, std::string> {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(t.failed("cannot read", last_error()));
    return static_cast<std::uint64_t>(st.st_size);
  };
  auto too_large = [&](std::uint64_t bytes) {
    return fmt::format("cannot read {}: the file holds {} bytes, more than one read may carry ({} bytes)", t.shown,
                       bytes, kLongestFileRead);
  };
  auto size = file_size();
  if (!size) return std::unexpected(size.error());
  if (*size > kLongestFileRead) return std::unexpected(too_large(*size));
  std::string out;
  out.reserve((*size + 2) / 3 * 4 + 2);
  out += '"';
  // Whole groups of three bytes, so that no padding appears mid-text.
  std::vector<std::uint8_t> piece(3 * 256 * 1024);
  std::size_t filled = 0;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data() + filled, piece.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(t.failed("cannot read", last_error()));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    total += static_cast<std::uint64_t>(n);
    // A file that grew since it was measured.
    if (total > kLongestFileRead) {
      auto now = file_size();
      return std::unexpected(now ? too_large(std::max(*now, total)) : now.error());
    }
    if (filled == piece.size()) {
      out += tavro::base::base64_encode(piece);
      filled = 0;
    }
  }
  // Base64 needs no escapes in JSON.
  out += tavro::base::base64_encode(std::span(piece.data(), filled));
  out += '"';
  return out;
}

void read_file(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Read);
  if (!t) return call.reject(t.error());
  auto fd = t->place.root.open_for_reading(t->place.path);
  if (!fd) return call.reject(t->failed("cannot read", fd.error()));
  if (!t->scope->admits_opened(fd->get(), Access::Read)) return call.reject(t->forbidden());
  auto text = quoted_base64_of(*t, fd->get());
  fd->reset();
  if (!text) return call.reject(text.error());
  call.resolve_json_text(std::move(*text));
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
  const auto& root = t->place.root;
  if (flag(args, "append")) {
    auto fd = root.open_for_writing(t->place.path, WriteMode::append);
    if (!fd) return std::unexpected(t->failed("cannot write", fd.error()));
    if (!t->scope->admits_opened(fd->get(), Access::Write)) return std::unexpected(t->forbidden());
    auto written = write_all(fd->get(), *bytes);
    if (!written) return std::unexpected(t->failed("cannot write", written.error()));
    return Json(nullptr);
  }
  // Written beside the file and renamed over it, so a reader never sees half
  // a file.
  auto file = ReplacementFile::create(root, t->place.path);
  if (!file) return std::unexpected(t->failed("cannot write", file.error()));
  auto folder = file->folder_path();
  if (!folder || !t->scope->admits_real(*folder / t->place.path.filename(), Access::Write))
    return std::unexpected(t->forbidden());
  auto written = write_all(file->fd(), *bytes);
  if (written) written = file->commit();
  if (!written) return std::unexpected(t->failed("cannot write", written.error()));
  return Json(nullptr);
}

std::int64_t unix_ms(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::expected<Json, std::string> stat_file(const PluginCall& call, const Json& args) {
  auto t = target(call, args, Access::Read);
  if (!t) return std::unexpected(t.error());
  const auto& root = t->place.root;
  auto handle = root.open_handle(t->place.path, LastPart::follow);
  if (!handle) return std::unexpected(t->failed("cannot stat", handle.error()));
  if (!t->scope->admits_opened(handle->get(), Access::Read)) return std::unexpected(t->forbidden());
  struct stat st {};
  if (::fstat(handle->get(), &st) != 0) return std::unexpected(t->failed("cannot stat", last_error()));
  struct stat link {};
  if (auto itself = root.open_handle(t->place.path, LastPart::keep)) ::fstat(itself->get(), &link);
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
  auto removed = t->place.root.remove(t->place.path, flag(args, "recursive"));
  if (!removed) return std::unexpected(t->failed("cannot remove", removed.error()));
  return Json(nullptr);
}

// copy_file {fromPath, toPath, options: {fromPathBaseDir?, toPathBaseDir?}}:
// each side admitted and opened like the one path of the other operations,
// the copy written beside the target and renamed over it as write_file does.
// The bytes never pass through the page.
std::expected<Json, std::string> copy_file(const PluginCall& call, const Json& args) {
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  auto side = [&](const char* path_key, const char* base_key, Access access) -> std::expected<Target, std::string> {
    auto path = text_arg(args, call.operation, path_key);
    if (!path) return std::unexpected(path.error());
    Json one{{"path", *path}, {"options", Json::object()}};
    if (options.contains(base_key)) one["options"]["baseDir"] = options[base_key];
    return target(call, one, access);
  };
  auto from = side("fromPath", "fromPathBaseDir", Access::Read);
  if (!from) return std::unexpected(from.error());
  auto to = side("toPath", "toPathBaseDir", Access::Write);
  if (!to) return std::unexpected(to.error());
  auto source = from->place.root.open_for_reading(from->place.path);
  if (!source) return std::unexpected(from->failed("cannot read", source.error()));
  if (!from->scope->admits_opened(source->get(), Access::Read)) return std::unexpected(from->forbidden());
  auto file = ReplacementFile::create(to->place.root, to->place.path);
  if (!file) return std::unexpected(to->failed("cannot write", file.error()));
  auto folder = file->folder_path();
  if (!folder || !to->scope->admits_real(*folder / to->place.path.filename(), Access::Write))
    return std::unexpected(to->forbidden());
  std::vector<std::uint8_t> piece(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(source->get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(from->failed("cannot read", last_error()));
    if (n == 0) break;
    auto written = write_all(file->fd(), std::span(piece.data(), static_cast<std::size_t>(n)));
    if (!written) return std::unexpected(to->failed("cannot write", written.error()));
  }
  if (auto committed = file->commit(); !committed) return std::unexpected(to->failed("cannot write", committed.error()));
  return Json(nullptr);
}


// ----- open files, held in the calling web view's resource table

// One open file of a page. Its operations run on the blocking pool, so two
// calls on one handle may meet: each holds the handle's lock for its whole
// read, write or seek, and a closed handle's descriptor goes with the last
// call that still holds it.
class OpenFile : public Resource {
 public:
  OpenFile(tavro::platform::UniqueFd fd, std::string shown, bool readable, bool writable)
      : fd_(std::move(fd)), shown_(std::move(shown)), readable_(readable), writable_(writable) {}
  std::string_view resource_name() const override { return "karvo_plugin_fs::file::File"; }

  const std::string& shown() const { return shown_; }
  bool readable() const { return readable_; }
  bool writable() const { return writable_; }
  // `work` with the descriptor, the handle's lock held.
  template <class Work>
  auto with_fd(Work&& work) {
    tavro::base::MutexLock lock(mutex_);
    return work(fd_.get());
  }

 private:
  tavro::base::Mutex mutex_;
  tavro::platform::UniqueFd fd_ GUARDED_BY(mutex_);
  const std::string shown_;
  const bool readable_;
  const bool writable_;
};

std::expected<std::shared_ptr<OpenFile>, std::string> open_file_arg(const PluginCall& call, const Json& args) {
  auto rid = id_arg(args, call.operation, "rid");
  if (!rid) return std::unexpected(rid.error());
  return call.resources->get<OpenFile>(*rid);
}

// open {path, options: {baseDir?, read?, write?, append?, truncate?, create?, createNew?}}
// -> the handle's id. Reading alone opens a regular file for reading;
// writing needs one of truncate (create or empty), append (create or keep,
// every write at the end) or createNew (create; fail when the name is taken).
std::expected<Json, std::string> open_file(const PluginCall& call, const Json& args) {
  const bool read = flag(args, "read");
  const bool write = flag(args, "write") || flag(args, "append");
  const bool append = flag(args, "append");
  const bool truncate = flag(args, "truncate");
  const bool create_new = flag(args, "createNew");
  if (read && write) return std::unexpected(invalid_args(call.operation, "options", "read and write together is not supported"));
  if (!read && !write) return std::unexpected(invalid_args(call.operation, "options", "expected read or write"));
  auto t = target(call, args, write ? Access::Write : Access::Read);
  if (!t) return std::unexpected(t.error());
  tavro::platform::UniqueFd fd;
  if (read) {
    auto opened = t->place.root.open_for_reading(t->place.path);
    if (!opened) return std::unexpected(t->failed("cannot open", opened.error()));
    fd = std::move(*opened);
  } else {
    const int modes = int(append) + int(truncate) + int(create_new);
    if (modes != 1)
      return std::unexpected(invalid_args(call.operation, "options", "writing needs exactly one of truncate, append or createNew"));
    const WriteMode how = append ? WriteMode::append : truncate ? WriteMode::truncate : WriteMode::exclusive;
    auto opened = t->place.root.open_for_writing(t->place.path, how);
    if (!opened) return std::unexpected(t->failed("cannot open", opened.error()));
    fd = std::move(*opened);
  }
  if (!t->scope->admits_opened(fd.get(), write ? Access::Write : Access::Read)) return std::unexpected(t->forbidden());
  auto rid = call.resources->add(std::make_shared<OpenFile>(std::move(fd), t->shown, read, write));
  if (!rid) return std::unexpected(rid.error());
  return Json(*rid);
}

// write {rid, data: base64} -> the count of bytes written (all of them).
std::expected<Json, std::string> write_open_file(const PluginCall& call, const Json& args) {
  auto file = open_file_arg(call, args);
  if (!file) return std::unexpected(file.error());
  auto data = text_arg(args, call.operation, "data");
  if (!data) return std::unexpected(data.error());
  auto bytes = tavro::base::base64_decode(*data);
  if (!bytes) return std::unexpected(invalid_args(call.operation, "data", bytes.error()));
  if (!(*file)->writable()) return std::unexpected("cannot write " + (*file)->shown() + ": the file is open for reading");
  auto written = (*file)->with_fd([&](int fd) { return write_all(fd, *bytes); });
  if (!written) return std::unexpected("cannot write " + (*file)->shown() + ": " + written.error().message());
  return Json(static_cast<std::uint64_t>(bytes->size()));
}

// read {rid, len} -> at most len bytes from the position, as base64; fewer
// only at the end of the file.
void read_open_file(const PluginCall& call, const Json& args) {
  auto file = open_file_arg(call, args);
  if (!file) return call.reject(file.error());
  auto len = optional_number_arg(args, call.operation, "len");
  if (!len) return call.reject(len.error());
  if (!*len || !(**len >= 0) || **len > static_cast<double>(kLongestFileRead) || **len != static_cast<double>(static_cast<std::uint64_t>(**len)))
    return call.reject(invalid_args(call.operation, "len", fmt::format("expected a whole number from 0 to {}", kLongestFileRead)));
  if (!(*file)->readable()) return call.reject("cannot read " + (*file)->shown() + ": the file is open for writing");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(**len));
  auto got = (*file)->with_fd([&](int fd) -> std::expected<std::size_t, std::error_code> {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(last_error());
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    return filled;
  });
  if (!got) return call.reject("cannot read " + (*file)->shown() + ": " + got.error().message());
  call.resolve_json_text('"' + tavro::base::base64_encode(std::span(buffer.data(), *got)) + '"');
}

// seek {rid, offset, whence: 0 start, 1 current, 2 end} -> the new position.
std::expected<Json, std::string> seek_open_file(const PluginCall& call, const Json& args) {
  auto file = open_file_arg(call, args);
  if (!file) return std::unexpected(file.error());
  auto offset = optional_number_arg(args, call.operation, "offset");
  auto whence = optional_number_arg(args, call.operation, "whence");
  if (!offset) return std::unexpected(offset.error());
  if (!whence) return std::unexpected(whence.error());
  // Offsets are whole numbers a double holds exactly.
  constexpr double kLargest = 9007199254740992.0;
  if (!*offset || !(std::abs(**offset) <= kLargest) || **offset != static_cast<double>(static_cast<std::int64_t>(**offset)))
    return std::unexpected(invalid_args(call.operation, "offset", "expected a whole number"));
  const int from = !*whence ? -1 : **whence == 0 ? SEEK_SET : **whence == 1 ? SEEK_CUR : **whence == 2 ? SEEK_END : -1;
  if (from < 0) return std::unexpected(invalid_args(call.operation, "whence", "expected 0 (start), 1 (current) or 2 (end)"));
  const off_t at = (*file)->with_fd([&](int fd) { return ::lseek(fd, static_cast<off_t>(**offset), from); });
  if (at < 0) return std::unexpected("cannot seek " + (*file)->shown() + ": " + last_error().message());
  return Json(static_cast<std::uint64_t>(at));
}

// rename {oldPath, newPath, options: {oldPathBaseDir?, newPathBaseDir?}}:
// both names admitted for writing, the move done by the folders opened
// beneath the scope, never through a link at either name.
std::expected<Json, std::string> rename_file(const PluginCall& call, const Json& args) {
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  auto side = [&](const char* path_key, const char* base_key) -> std::expected<Target, std::string> {
    auto path = text_arg(args, call.operation, path_key);
    if (!path) return std::unexpected(path.error());
    Json one{{"path", *path}, {"options", Json::object()}};
    if (options.contains(base_key)) one["options"]["baseDir"] = options[base_key];
    return target(call, one, Access::Write, /*the_link_itself=*/true);
  };
  auto from = side("oldPath", "oldPathBaseDir");
  if (!from) return std::unexpected(from.error());
  auto to = side("newPath", "newPathBaseDir");
  if (!to) return std::unexpected(to.error());
  auto from_entry = from->place.root.open_entry(from->place.path);
  if (!from_entry) return std::unexpected(from->failed("cannot rename", from_entry.error()));
  auto to_entry = to->place.root.open_entry(to->place.path);
  if (!to_entry) return std::unexpected(to->failed("cannot rename", to_entry.error()));
  for (auto [entry, t] : {std::pair{&*from_entry, &*from}, std::pair{&*to_entry, &*to}}) {
    auto folder = tavro::platform::descriptor_path(entry->folder.get());
    if (!folder || !t->scope->admits_real(*folder / entry->name, Access::Write)) return std::unexpected(t->forbidden());
  }
  if (::renameat(from_entry->folder.get(), from_entry->name.c_str(), to_entry->folder.get(), to_entry->name.c_str()) != 0)
    return std::unexpected(from->failed("cannot rename", last_error()));
  return Json(nullptr);
}

using Operation = std::expected<Json, std::string> (*)(const PluginCall&, const Json&);
using Answering = void (*)(const PluginCall&, const Json&);

template <Operation op>
void answered(const PluginCall& call, const Json& args) {
  call.finish(op(call, args));
}

Answering find_operation(std::string_view name) {
  static constexpr std::pair<std::string_view, Answering> kOperations[] = {
      {"exists", answered<exists>},         {"mkdir", answered<make_dir>}, {"read_file", read_file},
      {"write_file", answered<write_file>}, {"stat", answered<stat_file>}, {"remove", answered<remove>},
      {"copy_file", answered<copy_file>},   {"open", answered<open_file>}, {"write", answered<write_open_file>},
      {"read", read_open_file},             {"seek", answered<seek_open_file>}, {"rename", answered<rename_file>},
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
    Answering op = find_operation(call.operation);
    if (!op) return false;
    // Moved, not copied: a write's data is the largest thing a call holds.
    call.app->pools().spawn_blocking([call = std::move(call), op] {
      auto args = call.args();
      if (!args) return call.reject(args.error());
      op(call, *args);
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace shell
