#include "mobile_file_receive/service.h"

namespace tavro::mobile_file_receive {


DesktopReceiveMobileFileService desktop_receive_service_new(std::uint64_t now_millis) {
  DesktopReceiveMobileFileStatus status;
  status.updated_at = now_millis;
  return DesktopReceiveMobileFileService{
      nullptr, std::make_shared<shell::PoisonMutex<DesktopReceiveMobileFileStatus>>(status)};
}

}  // namespace tavro::mobile_file_receive
