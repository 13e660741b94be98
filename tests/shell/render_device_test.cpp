#include "shell/render_device.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace shell {
namespace {

// A /dev/dri of our own: render nodes are found by name, card nodes are not render nodes.
TEST(RenderDevice, FindsAUsableRenderNodeByItsName) {
  const auto dri =
      std::filesystem::temp_directory_path() / ("console-dri-" + std::to_string(getpid()));
  std::filesystem::remove_all(dri);
  EXPECT_FALSE(has_gpu_render_node(dri)) << "a missing directory";
  std::filesystem::create_directories(dri / "by-path");
  std::ofstream(dri / "card0").put('\0');
  EXPECT_FALSE(has_gpu_render_node(dri)) << "a card node only";
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(has_gpu_render_node(dri));
  std::filesystem::remove_all(dri);
}

}  // namespace
}  // namespace shell
