/*
 * Turns accelerator texts into key grabs and passes key events to the registered handlers. init
 * makes the grabber and routes its events to fired; register_shortcut and unregister change the
 * grab first and the map second, so the two stay in step. The map is keyed by the parsed
 * combination, so different spellings share one entry.
 */
#include "shell/services/global_shortcut.h"

#include <cstdio>
#include <cstdlib>

#include "base/debug_text.h"
#include "shell/app_handle.h"

namespace shell::services {

std::expected<void, std::string> GlobalShortcutService::init(AppHandle& app) {
  app_ = &app;
  auto grabber = make_grabber_();
  if (!grabber) {
    grabber_error_ = grabber.error();
    return {};
  }
  grabber_ = std::move(*grabber);
  grabber_->set_handler([this](const tavro::platform::Accelerator& accelerator, tavro::platform::KeyState state) {
    fired(accelerator, state);
  });
  return {};
}

void GlobalShortcutService::require_main() const {
  // app_ is null until init, so a call before that aborts too.
  if (app_ && app_->on_main_thread()) return;
  std::fputs("karvo: the global-shortcut service must be used on the main thread after its start\n", stderr);
  std::abort();
}

std::expected<void, std::string> GlobalShortcutService::register_shortcut(const std::string& accelerator,
                                                                          Handler handler) {
  require_main();
  auto parsed = tavro::platform::parse_accelerator(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  if (registrations_.contains(*parsed)) return std::unexpected("accelerator " + tavro::base::shown_text(accelerator) + " is already registered");
  if (!grabber_) return std::unexpected(grabber_error_);
  // A failed grab returns before the map changes, so a later retry is not told that the
  // combination is already registered.
  if (auto grabbed = grabber_->grab(*parsed); !grabbed) return grabbed;
  registrations_.emplace(*parsed, Registration{accelerator, std::move(handler)});
  return {};
}

bool GlobalShortcutService::is_registered(const std::string& accelerator) const {
  require_main();
  auto parsed = tavro::platform::parse_accelerator(accelerator);
  return parsed && registrations_.contains(*parsed);
}

std::expected<void, std::string> GlobalShortcutService::unregister(const std::string& accelerator) {
  require_main();
  auto parsed = tavro::platform::parse_accelerator(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  auto it = registrations_.find(*parsed);
  if (it == registrations_.end()) return std::unexpected("accelerator " + tavro::base::shown_text(accelerator) + " is not registered");
  // grabber_ is set here, since an entry is added only after a grab. If the release fails, the
  // combination stays registered.
  if (auto released = grabber_->ungrab(*parsed); !released) return released;
  registrations_.erase(it);
  return {};
}

void GlobalShortcutService::fired(const tavro::platform::Accelerator& accelerator, tavro::platform::KeyState state) {
  // Events for a combination without an entry are dropped.
  auto it = registrations_.find(accelerator);
  if (it == registrations_.end()) return;
  // The handler may unregister its own combination.
  const Registration registration = it->second;
  registration.handler(*app_, registration.text, state);
}

}  // namespace shell::services
