// Whether this machine offers the web engine a GPU, decided before any window opens.
#pragma once

#include <filesystem>

namespace shell {

// True when `dri` holds a DRM render node ("renderD…") that this user may open for reading and
// writing: the device through which WebKit draws and shares frames on the GPU. Without one,
// Mesa draws everything in software.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace shell
