/*
 * Compares two session lists by key in both directions, then keeps the newer one; each lookup is a
 * linear search, so the work grows with the product of their lengths.
 */
#include "meeting_monitor/session_table.h"

#include <algorithm>

namespace tavro::meeting_monitor {
namespace {

bool holds(const std::vector<MeetingSessionEvent>& table, const std::string& key) {
  return std::ranges::find(table, key, &MeetingSessionEvent::session_id) != table.end();
}

}  // namespace

ActiveSessionTable::Changes ActiveSessionTable::replace(std::vector<MeetingSessionEvent> scanned, std::uint64_t now) {
  Changes changes;
  for (const auto& event : scanned)
    if (!holds(sessions_, event.session_id)) changes.active.push_back(event);
  for (const auto& event : sessions_) {
    if (holds(scanned, event.session_id)) continue;
    MeetingSessionEvent gone = event;
    gone.occurred_at = now;
    changes.inactive.push_back(std::move(gone));
  }
  // Last, because both loops above still need the old table and an unmoved scan.
  sessions_ = std::move(scanned);
  return changes;
}

}  // namespace tavro::meeting_monitor
