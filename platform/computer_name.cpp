/*
 * Reads the name afresh from the environment or the kernel at each call, so a changed variable
 * shows at the next read.
 */
#include "platform/computer_name.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace tavro::platform {
namespace {

class SystemComputerName : public ComputerName {
 public:
  std::optional<std::string> read() const override {
    if (const char* set = std::getenv("COMPUTERNAME")) return std::string(set);
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the name always ends in zero.
    if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
  }
};

}  // namespace

std::shared_ptr<ComputerName> system_computer_name() { return std::make_shared<SystemComputerName>(); }

}  // namespace tavro::platform
