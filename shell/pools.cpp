#include "shell/pools.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <thread>

namespace shell {

struct Pools::Impl {
  Impl(std::size_t a, std::size_t b) : async_pool(a), blocking_pool(b) {}
  asio::thread_pool async_pool;
  asio::thread_pool blocking_pool;
};

Pools::Pools(std::size_t async_threads, std::size_t blocking_threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(1, async_threads),
                                   std::max<std::size_t>(1, blocking_threads))) {}

Pools::~Pools() {
  impl_->async_pool.stop();
  impl_->blocking_pool.stop();
  impl_->async_pool.join();
  impl_->blocking_pool.join();
}

void Pools::spawn_async(std::function<void()> task) { asio::post(impl_->async_pool, std::move(task)); }

asio::thread_pool& Pools::async_context() { return impl_->async_pool; }

void Pools::spawn_blocking(std::function<void()> task) {
  asio::post(impl_->blocking_pool, std::move(task));
}

std::size_t Pools::default_async_threads() {
  return std::max(2u, std::thread::hardware_concurrency());
}

// Blocking work waits on disks, ffmpeg and the engine rather than the CPU, so
// this pool is wider than the core count.
std::size_t Pools::default_blocking_threads() { return 16; }

}  // namespace shell
