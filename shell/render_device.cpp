#include "shell/render_device.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace shell {

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace shell
