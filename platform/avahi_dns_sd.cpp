// Avahi behind DnsSd. One client with its threaded poll serves the
// registrations that live at the same time; every call into the client is
// made with the poll's lock held, as Avahi requires once its thread runs.
#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <mutex>

#include "platform/dns_sd.h"

namespace tavro::platform {
namespace {

// Publishes services through the Avahi daemon: AvahiDnsSd finds or opens a shared AvahiSession,
// then an AvahiRegistration builds its entry group on that session's client and passes the group's
// later states to the caller's completion. Registrations own the session while AvahiDnsSd holds
// only a weak pointer, so the connection closes with the last registration. Callers' threads and
// Avahi's poll thread both reach the client, and the poll's lock keeps them apart. Errors travel
// as Avahi's own codes.
class AvahiSession {
 public:
  // The client is made before the poll's thread starts, so no lock is needed here. On an early
  // return the destructor frees whatever exists by then, which is why running_ is set only after
  // the start succeeded.
  static std::expected<std::shared_ptr<AvahiSession>, int> open() {
    auto session = std::shared_ptr<AvahiSession>(new AvahiSession);
    session->poll_ = avahi_threaded_poll_new();
    if (!session->poll_) return std::unexpected(AVAHI_ERR_NO_MEMORY);
    int error = AVAHI_OK;
    session->client_ =
        avahi_client_new(avahi_threaded_poll_get(session->poll_), AvahiClientFlags(0), &on_client_state, nullptr, &error);
    if (!session->client_) return std::unexpected(error != AVAHI_OK ? error : AVAHI_ERR_FAILURE);
    if (avahi_threaded_poll_start(session->poll_) < 0) return std::unexpected(AVAHI_ERR_FAILURE);
    session->running_ = true;
    return session;
  }

  // The order matters: the thread must have stopped before the client it serves is freed, and the
  // client uses the poll until it is gone. Stopping joins the thread, so the last owner must not
  // let go on the poll's thread or with the lock held.
  ~AvahiSession() {
    if (running_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_threaded_poll_free(poll_);
  }

  bool usable() {
    Locked locked(*this);
    return avahi_client_get_state(client_) != AVAHI_CLIENT_FAILURE;
  }

  AvahiClient* client() const { return client_; }

  // Holds the poll's lock for the calls of one step.
  class Locked {
   public:
    explicit Locked(AvahiSession& session) : session_(session) {
      if (session_.running_) avahi_threaded_poll_lock(session_.poll_);
    }
    ~Locked() {
      if (session_.running_) avahi_threaded_poll_unlock(session_.poll_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    AvahiSession& session_;
  };

 private:
  AvahiSession() = default;
  // Does nothing because usable() asks for the state when the next registration needs a session.
  static void on_client_state(AvahiClient*, AvahiClientState, void*) {}

  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  bool running_ = false;
};

class AvahiRegistration : public DnsSdRegistration {
 public:
  AvahiRegistration(std::shared_ptr<AvahiSession> session, DnsSdCompletion on_complete)
      : session_(std::move(session)), on_complete_(std::move(on_complete)) {}
  ~AvahiRegistration() override { withdraw(); }

  // Builds and commits the entry group; the status of the first call that
  // failed.
  int publish(const DnsSdService& service) {
    // Held to the end, so the poll's thread cannot report a state before group_ is set and the
    // outcome of the commit is known.
    AvahiSession::Locked locked(*session_);
    group_ = avahi_entry_group_new(session_->client(), &on_group_state, this);
    if (!group_) return avahi_client_errno(session_->client());
    const AvahiIfIndex interface = service.interface_index == 0 ? AVAHI_IF_UNSPEC : AvahiIfIndex(service.interface_index);
    std::string host = service.host_name;
    // Drops one closing dot, so "box.local." becomes "box.local"; the service and its address
    // record below must use the same spelling.
    if (!host.empty() && host.back() == '.') host.pop_back();
    int status = avahi_entry_group_add_service(group_, interface, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                               service.instance_label.c_str(), service.service_type.c_str(), nullptr,
                                               host.c_str(), service.port, nullptr);
    if (status == AVAHI_OK) {
      AvahiAddress address{};
      address.proto = AVAHI_PROTO_INET;
      // Copied without swapping bytes: Avahi takes IPv4 addresses in network byte order, so the
      // service must carry it that way.
      address.data.ipv4.address = service.ipv4;
      // NO_REVERSE leaves out the address-to-name record, which could collide with the one the
      // daemon publishes for the machine itself.
      status = avahi_entry_group_add_address(group_, interface, AVAHI_PROTO_UNSPEC, AVAHI_PUBLISH_NO_REVERSE,
                                             host.c_str(), &address);
    }
    if (status == AVAHI_OK) status = avahi_entry_group_commit(group_);
    if (status != AVAHI_OK) {
      avahi_entry_group_free(group_);
      group_ = nullptr;
    }
    return status;
  }

  // Freeing the group under the lock means that no state callback can still be using this object
  // afterwards. A second call, or one after a failed publish, finds no group and returns AVAHI_OK.
  int withdraw() override {
    if (!group_) return AVAHI_OK;
    AvahiSession::Locked locked(*session_);
    const int status = avahi_entry_group_free(group_);
    group_ = nullptr;
    return status;
  }

 private:
  // Runs on the poll's thread with its lock held, so the completion must not call withdraw() or
  // anything else that takes Locked. It may be called more than once, for example when an
  // established name collides later.
  static void on_group_state(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto* registration = static_cast<AvahiRegistration*>(self);
    if (!registration->on_complete_) return;
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED: registration->on_complete_(AVAHI_OK); break;
      case AVAHI_ENTRY_GROUP_COLLISION: registration->on_complete_(AVAHI_ERR_COLLISION); break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        registration->on_complete_(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
      default: break;
    }
  }

  std::shared_ptr<AvahiSession> session_;
  DnsSdCompletion on_complete_;
  AvahiEntryGroup* group_ = nullptr;
};

class AvahiDnsSd : public DnsSd {
 public:
  std::expected<std::unique_ptr<DnsSdRegistration>, int> register_service(const DnsSdService& service,
                                                                          DnsSdCompletion on_complete) override {
    auto session = current_session();
    if (!session) return std::unexpected(session.error());
    // Avahi keeps the object's address as callback data, so it lives on the heap and stays put
    // when the pointer is returned.
    auto registration = std::make_unique<AvahiRegistration>(std::move(*session), std::move(on_complete));
    if (const int status = registration->publish(service); status != AVAHI_OK) return std::unexpected(status);
    return registration;
  }

 private:
  // The session the live registrations share, or a new one when there is
  // none or the daemon dropped the old one.
  std::expected<std::shared_ptr<AvahiSession>, int> current_session() {
    // Held while a session opens too, so that simultaneous callers end up sharing one instead of
    // opening one each.
    std::lock_guard lock(mutex_);
    if (auto live = session_.lock(); live && live->usable()) return live;
    auto opened = AvahiSession::open();
    if (opened) session_ = *opened;
    return opened;
  }

  std::mutex mutex_;
  std::weak_ptr<AvahiSession> session_;
};

}  // namespace

std::shared_ptr<DnsSd> avahi_dns_sd() { return std::make_shared<AvahiDnsSd>(); }

}  // namespace tavro::platform
