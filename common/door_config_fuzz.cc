// Feeds arbitrary bytes to the configuration reader: it must never crash,
// and a configuration it accepts must write out and read back to the same
// values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/door_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qelmo::DoorConfig config;
  qelmo::Status status = qelmo::ReadDoorConfig(input, &config);
  if (!status.ok()) return 0;
  const std::string written = qelmo::WriteDoorConfig(config);
  qelmo::DoorConfig again;
  if (!qelmo::ReadDoorConfig(written, &again).ok()) std::abort();
  if (qelmo::WriteDoorConfig(again) != written) std::abort();
  if (again.bbs_drive != config.bbs_drive || again.bbs_dir != config.bbs_dir ||
      again.upload_dir != config.upload_dir ||
      again.download_flag_set != config.download_flag_set ||
      again.download_hours_end_minute != config.download_hours_end_minute) {
    std::abort();
  }
  return 0;
}
