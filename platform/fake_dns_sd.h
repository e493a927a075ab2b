// Test double of DnsSd: answers each registration with the next status of a
// list and keeps what it was asked.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/dns_sd.h"

namespace tavro::platform {

class FakeDnsSd : public DnsSd {
 public:
  struct Journal {
    std::mutex mutex;
    std::vector<DnsSdService> registered;  // every request, accepted or not
    int withdrawn = 0;
  };

  std::expected<std::unique_ptr<DnsSdRegistration>, int> register_service(const DnsSdService& service,
                                                                          DnsSdCompletion on_complete) override {
    int status = 0;
    {
      std::lock_guard lock(journal->mutex);
      journal->registered.push_back(service);
      if (!statuses.empty()) {
        status = statuses.front();
        statuses.pop_front();
      }
    }
    if (status != 0) return std::unexpected(status);
    if (on_complete) on_complete(completion_status);
    return std::make_unique<Registration>(journal);
  }

  // Statuses of the next requests, in order; 0 once the list is used up.
  std::deque<int> statuses;
  // What the completion callback reports for an accepted request.
  int completion_status = 0;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

 private:
  class Registration : public DnsSdRegistration {
   public:
    explicit Registration(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    ~Registration() override { withdraw(); }
    int withdraw() override {
      if (done_) return 0;
      done_ = true;
      std::lock_guard lock(journal_->mutex);
      ++journal_->withdrawn;
      return 0;
    }

   private:
    std::shared_ptr<Journal> journal_;
    bool done_ = false;
  };
};

}  // namespace tavro::platform
