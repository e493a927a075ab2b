// EventListeners: which window's page listens to which event. An event
// reaches a page only while that page listens to it ("plugin:event|listen");
// the bridge script of the page asks for its first handler of a name and
// gives it up with its last.
//
// Thread rule: main thread only (the shell checks it before every use).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace shell {

class EventListeners {
 public:
  void listen(std::string_view label, std::string_view event) { keys_.insert(key(label, event)); }
  void unlisten(std::string_view label, std::string_view event) { keys_.erase(key(label, event)); }
  bool wants(std::string_view label, std::string_view event) const { return keys_.contains(key(label, event)); }
  // The window is gone.
  void forget(std::string_view label) {
    const std::string prefix = key(label, "");
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->starts_with(prefix);) it = keys_.erase(it);
  }

 private:
  // Event names hold no NUL (is_valid_event_name), so label and event part
  // at the first NUL after the label.
  static std::string key(std::string_view label, std::string_view event) {
    std::string out(label);
    out += '\0';
    out += event;
    return out;
  }
  std::set<std::string, std::less<>> keys_;
};

// An event name as the pages may send and listen to it: letters, digits,
// "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view event);

}  // namespace shell
