// Signed releases for the updater's tests: a minisign key pair made for the run with the real
// minisign tool, files signed with it, and a feed document served by the test HTTPS server.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/digest.hpp"
#include "common/json.hpp"
#include "tests/support/https_server.hpp"
#include "tools/local_sshd/process.hpp"
#include "update/updater.hpp"

namespace update_test {

using test_support::read_file;
using test_support::run_checked;

class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    run_checked({"minisign", "-G", "-W", "-p", (dir / "key.pub").string(), "-s",
                 (dir / "key.sec").string()});
  }

  // The console's setting: the base64 text of the public-key file.
  std::string public_key() const { return common::base64_encode(read_file(dir_ / "key.pub")); }

  // The feed's "signature" for the file: the base64 text of its .minisig file, with this
  // trusted comment (empty: minisign's own, which names no version).
  std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                   std::vector<std::string> options = {}) const {
    const auto signature = file.string() + ".minisig";
    std::vector<std::string> args = {"minisign", "-S",          "-s", (dir_ / "key.sec").string(),
                                     "-m",       file.string(), "-x", signature};
    if (!trusted_comment.empty()) args.insert(args.end(), {"-t", trusted_comment});
    args.insert(args.end(), options.begin(), options.end());
    run_checked(args);
    return common::base64_encode(read_file(signature));
  }

 private:
  std::filesystem::path dir_;
};

// The trusted comment that signs a release's version.
inline std::string comment_for(std::string_view version) {
  return std::string(update::kSignedVersionPrefix) + std::string(version);
}

// A feed document offering one release for this build's target.
inline common::Json feed_for(std::string_view version, const std::string& url,
                             const std::string& signature) {
  return {{"version", version},
          {"notes", "Test release"},
          {"pub_date", "2026-01-01T00:00:00Z"},
          {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

}  // namespace update_test
