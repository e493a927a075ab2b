// Single instance without sockets, for tests: one FakeInstanceBus stands
// for the running instances of one user. The first claim becomes the first
// instance; a later claim, or second_launch(), hands over to it, calling
// its handler on the calling thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/single_instance.h"

namespace tavro::platform::testing {

class FakeInstanceBus : public std::enable_shared_from_this<FakeInstanceBus> {
 public:
  ClaimSingleInstance face() {
    return [self = shared_from_this()](const Handover& mine, HandoverHandler handler) {
      return self->claim(mine, std::move(handler));
    };
  }

  // A later launch with `handover`; false when no instance runs.
  bool second_launch(const Handover& handover) {
    HandoverHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    if (!handler) return false;
    handler(handover);
    return true;
  }
  // A hand-over the first instance refused (a peer of another user, ...).
  bool refused_launch(std::string reason) {
    HandoverHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    if (!handler) return false;
    handler(std::unexpected(std::move(reason)));
    return true;
  }

  std::string fail_claim;  // the next claim fails with this text

 private:
  class Listener : public InstanceListener {
   public:
    explicit Listener(std::shared_ptr<FakeInstanceBus> bus) : bus_(std::move(bus)) {}
    ~Listener() override {
      std::lock_guard lock(bus_->mutex_);
      bus_->handler_ = nullptr;
    }

   private:
    std::shared_ptr<FakeInstanceBus> bus_;
  };

  std::expected<InstanceClaim, std::string> claim(const Handover& mine, HandoverHandler handler) {
    if (!fail_claim.empty()) return std::unexpected(std::exchange(fail_claim, {}));
    {
      std::lock_guard lock(mutex_);
      if (!handler_) {
        handler_ = std::move(handler);
        InstanceClaim claim;
        claim.listener = std::make_unique<Listener>(shared_from_this());
        return claim;
      }
    }
    second_launch(mine);
    return InstanceClaim{};
  }

  std::mutex mutex_;
  HandoverHandler handler_;
};

}  // namespace tavro::platform::testing
