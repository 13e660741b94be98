// The console's fixed configuration: everything the window and the page scheme need is decided
// here at build time. The command line (command_line.hpp) chooses only the host, the mode, how
// the background moves and which desktop notifications are sent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/page_serving.hpp"

namespace shell {

inline constexpr std::string_view kProductName = "Derevir Adavedu";
// The installed program's name, as --version, --help and the man page give it.
inline constexpr std::string_view kProgramName = "vantelo-console";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kApplicationId = "org.vantelo.yrn2.control";

// The one window. Other subsystems (the UI release roll-back) find it by this label.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Vantelo \u00b7 Server control";
inline constexpr int kWindowWidthPx = 1100;
inline constexpr int kWindowHeightPx = 720;
inline constexpr int kWindowMinWidthPx = 760;
inline constexpr int kWindowMinHeightPx = 580;

// The page is served only from this scheme; its origin is "vantelo://localhost".
inline constexpr std::string_view kPageScheme = "vantelo";
inline constexpr std::string_view kStartUri = "vantelo://localhost/index.html";

// How the page's background scene moves (--scene): "auto" as often as its cost allows (still
// with the desktop's reduced motion), "full" every frame whatever it costs, "still" one still
// frame, "off" not at all. The page reads any other mode than "auto" from its address.
enum class SceneMode { kAuto, kFull, kStill, kOff };
inline constexpr std::array<std::pair<SceneMode, std::string_view>, 4> kSceneModes = {{
    {SceneMode::kAuto, "auto"},
    {SceneMode::kFull, "full"},
    {SceneMode::kStill, "still"},
    {SceneMode::kOff, "off"},
}};

// The value that a table of (value, name) pairs gives `name`.
template <class Value, std::size_t N>
constexpr std::optional<Value> named_in(
    const std::array<std::pair<Value, std::string_view>, N>& table, std::string_view name) {
  for (const auto& [value, value_name] : table) {
    if (value_name == name) return value;
  }
  return std::nullopt;
}

inline std::optional<SceneMode> scene_mode_named(std::string_view name) {
  return named_in(kSceneModes, name);
}

// `gpu` false: the page is painted without a GPU (no render node), which the page learns as
// `paint=software` and answers with cheaper scene frames.
inline std::string start_uri(SceneMode scene, bool gpu = true) {
  std::string uri(kStartUri);
  char separator = '?';
  for (const auto& [mode, name] : kSceneModes) {
    if (mode == scene && mode != SceneMode::kAuto) {
      uri.append(1, separator).append("scene=").append(name);
      separator = '&';
    }
  }
  if (!gpu) uri.append(1, separator).append("paint=software");
  return uri;
}

// Which desktop notifications the console sends (--notify): "all" of them, only "stops" of the
// game server, or "none".
enum class NotifyLevel { kAll, kStops, kNone };
inline constexpr std::array<std::pair<NotifyLevel, std::string_view>, 3> kNotifyLevels = {{
    {NotifyLevel::kAll, "all"},
    {NotifyLevel::kStops, "stops"},
    {NotifyLevel::kNone, "none"},
}};

inline std::optional<NotifyLevel> notify_level_named(std::string_view name) {
  return named_in(kNotifyLevels, name);
}

// Sent with every page response (from common/page_serving.json). The bridge speaks through a
// script message handler, which needs no network endpoint, so connect-src allows nothing at all.
inline constexpr std::string_view kContentSecurityPolicy = common::kPageContentSecurityPolicy;

// Where the start fails, the process ends with this text, then the cause.
inline constexpr std::string_view kStartFailurePrefix = "Unable to run Derevir Adavedu";

}  // namespace shell
