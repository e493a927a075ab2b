/*
 * Two shared cells feed one event: the status record and the counters. A transition writes the
 * record directly, while a counter change is made in the counters first and then copied into the
 * record. Either way the frontend event is written from a copy of the record, so a listener gets
 * the whole status and not a difference.
 */
#include "mobile_file_receive/status.h"

#include <limits>

#include "base/clock.h"
#include "mobile_file_receive/log_target.h"
#include "shell/log.h"

namespace tavro::mobile_file_receive {

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_status_emit(
    StatusCell& status, AppLink& app, DesktopReceiveServiceStatus service_status, std::optional<std::string> last_error) {
  // Filled under the lock, so the log line, the event and the returned value describe the same
  // moment even if another thread changes the record meanwhile.
  DesktopReceiveMobileFileStatus copy;
  {
    auto locked = status.lock();
    if (!locked) return std::unexpected(std::string(kStatusLockPoisoned));
    auto& record = **locked;
    // Only the record is zeroed. The counters cell is not passed in, so the next counter change
    // writes its own totals over these zeros.
    record.connected_device_count = 0;
    record.receiving = false;
    record.service_status = service_status;
    record.last_error = std::move(last_error);
    record.updated_at = base::now_unix_millis();
    copy = record;
  }
  LOG_INFO(kLogTarget,
           "[desktop-receive-mobile-file] status emit serviceStatus={} connectedDeviceCount={} receiving={} "
           "lastError={}",
           service_status_log_text(copy.service_status), copy.connected_device_count, copy.receiving,
           copy.last_error.value_or(""));
  app.emit(kStatusChangedEvent, write_desktop_receive_mobile_file_status(copy));
  return copy;
}

std::expected<DesktopReceiveMobileFileStatus, std::string> mobile_receive_status_snapshot(StatusCell& status) {
  auto locked = status.lock();
  if (!locked) return std::unexpected(std::string(kStatusLockPoisoned));
  return **locked;
}

void mobile_receive_status_publish(StatusCell& status, AppLink& app) {
  auto copy = mobile_receive_status_snapshot(status);
  if (!copy) return;
  app.emit(kStatusChangedEvent, write_desktop_receive_mobile_file_status(*copy));
}

void mobile_receive_counters_update(MobileReceiveCounters& counters, StatusCell& status, AppLink& app,
                                    CounterChange change) {
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  MobileReceiveCounts counts;
  {
    auto locked = counters.lock();
    if (!locked) return;
    auto& c = **locked;
    switch (change) {
      case CounterChange::ConnectedUp:
        if (c.connected_device_count < most) ++c.connected_device_count;
        break;
      case CounterChange::ConnectedDown:
        // Without the check an unsigned 0 would wrap to 4294967295 connected phones.
        if (c.connected_device_count > 0) --c.connected_device_count;
        break;
      case CounterChange::ReceivingUp:
        if (c.receiving_count < most) ++c.receiving_count;
        break;
      case CounterChange::ReceivingDown:
        if (c.receiving_count > 0) --c.receiving_count;
        break;
    }
    counts = c;
  }
  // If this lock is poisoned, the counters keep their change and the line below is still logged.
  if (auto locked = status.lock()) {
    auto& record = **locked;
    record.connected_device_count = counts.connected_device_count;
    record.receiving = counts.receiving_count > 0;
    record.updated_at = base::now_unix_millis();
  }
  LOG_INFO(kLogTarget, "[desktop-receive-mobile-file] counters changed connectedDeviceCount={} receivingCount={}",
           counts.connected_device_count, counts.receiving_count);
  // Takes a fresh snapshot, so with two threads updating at once the event can carry newer counts
  // than the line just logged.
  mobile_receive_status_publish(status, app);
}

}  // namespace tavro::mobile_file_receive
