// The model downloads in progress: model id → the download's cancel signal.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "shell/poison_mutex.h"

namespace tavro::model_download {

struct ModelDownloadState {
  shell::PoisonMutex<std::map<std::string, std::shared_ptr<std::atomic<bool>>>> downloads;
};

}  // namespace tavro::model_download
