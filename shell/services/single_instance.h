// The single-instance service: while the shell is built, before the toolkit
// opens the display, it claims the single instance of this user. The first
// instance listens for later launches and hands each one's arguments and
// working folder to the callback on the main thread; a later launch hands
// its own over and ends the process with exit code 0, before any window
// exists and also where no display can be opened.
//
// Guaranteed: a refused or broken hand-over is logged at warn level and
// reaches nobody; the log is flushed before a later launch ends.
// Thread rule: start_before_display runs on the main thread; the callback
// runs there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace shell::services {

class SingleInstanceService : public Service {
 public:
  static constexpr std::string_view kName = "single-instance";
  using Callback = std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;
  // Ends the process (the real one flushes the log and calls _exit).
  using EndProcess = std::function<void(int code)>;
  // The claim for the application of `context` (its folder is named by the
  // identifier), made in init.
  using MakeClaim = std::function<tavro::platform::ClaimSingleInstance(const Context& context)>;

  SingleInstanceService(Callback on_second_instance, MakeClaim make_claim, tavro::platform::Handover mine,
                        EndProcess end_process);

  std::string_view name() const override { return kName; }
  std::expected<void, std::string> start_before_display(AppHandle& app) override;
  std::expected<void, std::string> init(AppHandle&) override { return {}; }

  // The end of a later launch: the log flushed, then _exit(code).
  static void end_process(int code);

 private:
  Callback on_second_instance_;
  MakeClaim make_claim_;
  tavro::platform::Handover mine_;
  EndProcess end_process_;
  std::unique_ptr<tavro::platform::InstanceListener> listener_;
};

}  // namespace shell::services
