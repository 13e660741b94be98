// libFuzzer target: any bytes a host may send on a link, read as response lines in pieces of
// every size and interpreted. Besides crashes and memory faults it checks that every value
// the reader accepts can be walked as the console walks a reply (copied, compared, written
// out for the page), and that progress comes at most once per 65,536 bytes of a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/json.hpp"
#include "control/framing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets how many bytes each read brings, so lines split at every place.
  const std::size_t piece = 1 + data[0];
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  control::LineReader reader(
      [&](char* buffer, std::size_t capacity) -> common::Result<std::size_t> {
        const std::size_t n = std::min({capacity, piece, stream.size()});
        std::memcpy(buffer, stream.data(), n);
        stream.remove_prefix(n);
        return n;
      });
  std::uint64_t reported = 0;
  const auto progress =
      std::make_shared<const std::function<void(std::uint64_t)>>([&](std::uint64_t count) {
        if (count < reported + control::kProgressStepBytes) std::abort();
        reported = count;
      });
  for (;;) {
    reported = 0;
    const auto result = control::read_response(reader, progress);
    if (!result) {
      if (result.error() == control::kClosedBeforeResponse) break;
      continue;
    }
    // A copy of what was read must equal it: the copy itself is under test.
    const common::Json copy = *result;  // NOLINT(performance-unnecessary-copy-initialization)
    if (copy != *result) std::abort();
    if (common::compact_json(copy).find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
