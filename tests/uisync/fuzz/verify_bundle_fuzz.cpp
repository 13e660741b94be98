// libFuzzer target: any reply text from a host, read as JSON and verified as a UI bundle.
// Besides crashes and memory faults it checks what a verified release promises to the page
// scheme: a page shell, only servable paths, and a version that is the digest of its manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/digest.hpp"
#include "common/json.hpp"
#include "uisync/bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  common::Json bundle = common::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (bundle.is_discarded()) return 0;
  auto release = uisync::verify_bundle(std::move(bundle));
  if (!release) return 0;
  if (!release->files.contains(uisync::kPageShellPath)) std::abort();
  std::string manifest;
  for (const auto& [path, bytes] : release->files) {
    if (uisync::asset_path_fault(path)) std::abort();
    uisync::append_manifest_line(manifest, path, common::to_hex(common::sha256(bytes).value()));
  }
  if (common::to_hex(common::sha256(manifest).value()) != release->version) std::abort();
  return 0;
}
