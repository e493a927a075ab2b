// Pools: the two worker pools of the application. Async commands run on the
// async pool; work that may block for long (engine calls, conversions, file
// captures) runs on the blocking pool, so that it never holds up the async
// workers or the main thread.
//
// Guaranteed: spawn_* never blocks and never runs the task on the calling
// thread. Tasks of one pool may run in any order and at the same time.
// Destroying Pools waits for running tasks and drops queued ones.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace asio {
class thread_pool;
}

namespace shell {

class Pools {
 public:
  Pools(std::size_t async_threads, std::size_t blocking_threads);
  ~Pools();
  Pools(const Pools&) = delete;
  Pools& operator=(const Pools&) = delete;

  void spawn_async(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);

  // The async pool as an Asio execution context, for async work that waits
  // on sockets and timers without holding one of its threads meanwhile.
  // Handlers queued there when Pools is destroyed are dropped unrun.
  asio::thread_pool& async_context();

  // Runs f on the blocking pool; the future holds its result or exception.
  template <class F>
  auto run_blocking(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto future = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return future;
  }

  static std::size_t default_async_threads();
  static std::size_t default_blocking_threads();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
