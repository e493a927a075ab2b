// The global-shortcut service: system-wide key combinations, each with its
// handler, in the accelerator syntax of platform/accelerator.h, over the
// platform's key grabber (the X11 key grab).
//
// Guaranteed: a combination is registered at most once; its handler is
// called on every press and every release with the accelerator text it was
// registered with. An accelerator that cannot be parsed is not registered.
// Errors are one line: the parse error, "accelerator <text> is already
// registered", "accelerator <text> is not registered", or the grabber's.
// Thread rule: main thread only (aborts otherwise), after the shell's build
// has started the service.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/key_grabber.h"
#include "shell/builder.h"

namespace shell::services {

class GlobalShortcutService : public Service {
 public:
  static constexpr std::string_view kName = "global-shortcut";
  using Handler = std::function<void(AppHandle& app, const std::string& accelerator, tavro::platform::KeyState state)>;
  using MakeGrabber = std::function<std::expected<std::unique_ptr<tavro::platform::KeyGrabber>, std::string>()>;

  // `make_grabber` runs in init, once the toolkit is up. When it fails, the
  // service starts all the same and every registration fails with its text.
  explicit GlobalShortcutService(MakeGrabber make_grabber) : make_grabber_(std::move(make_grabber)) {}

  std::string_view name() const override { return kName; }
  std::expected<void, std::string> init(AppHandle& app) override;

  std::expected<void, std::string> register_shortcut(const std::string& accelerator, Handler handler);
  bool is_registered(const std::string& accelerator) const;
  std::expected<void, std::string> unregister(const std::string& accelerator);

 private:
  struct Registration {
    std::string text;
    Handler handler;
  };
  void require_main() const;
  void fired(const tavro::platform::Accelerator& accelerator, tavro::platform::KeyState state);

  MakeGrabber make_grabber_;
  AppHandle* app_ = nullptr;
  std::unique_ptr<tavro::platform::KeyGrabber> grabber_;
  std::string grabber_error_;
  std::map<tavro::platform::Accelerator, Registration> registrations_;
};

}  // namespace shell::services
