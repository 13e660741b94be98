/*
 * Checks that bundles of UI files are built and verified the same way, and that a bad one is
 * refused with the text of the right check. make_bundle turns a map of paths to bytes into JSON
 * with base64 data, a digest for each file and a version over all of them; verify_bundle goes the
 * other way and returns the files or an error. Most cases take a correct bundle and damage it
 * after its hashes were computed. Cases with two faults at once pin down the order of the checks.
 */
#include "uisync/bundle.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/digest.hpp"

namespace {

using common::Json;
using uisync::FileMap;
using uisync::make_bundle;
using uisync::verify_bundle;

// SHA-256 of the three bytes "abc", which are "YWJj" in base64.
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// SHA-256 of the manifest, which has one line per file: the path, a zero byte, the file's digest
// in hex and a newline. Here that is the single line for index.html with kAbcDigest.
constexpr const char* kWorkedExampleVersion =
    "17cc642fce3922d0d459f0e3a5abde8ee6a072bf8e830bab6ec7e2f73f2efba7";

// Spelled out as text, not built with make_bundle, so that a mistake shared by the building and
// the verifying side would still show.
Json worked_example() {
  return Json::parse(std::string(R"({"protocol":1,"version":")") + kWorkedExampleVersion +
                     R"(","files":{"index.html":{"data":"YWJj","sha256":")" + kAbcDigest +
                     R"("}}})");
}

// A correct bundle of the page shell plus one more file, changed by `edit`.
Json edited(const std::function<void(Json&)>& edit,
            const FileMap& files = {{"index.html", "abc"}, {"assets/app.js", "let x = 1;"}}) {
  // The digests and the version are computed before `edit` runs and are not updated afterwards. An
  // edit that has to get past a later check must set them itself.
  Json bundle = make_bundle(files);
  edit(bundle);
  return bundle;
}

// The hashes match the file, so with a bad path the path is the only thing wrong.
Json with_file(std::string path, std::string bytes) {
  return make_bundle({{"index.html", "abc"}, {std::move(path), std::move(bytes)}});
}

// Lets a case give a bundle a well-formed version that belongs to a different manifest.
std::string version_of(const std::string& manifest) {
  return common::to_hex(common::sha256(manifest).value());
}

TEST(VerifyBundle, WorkedExample) {
  auto release = verify_bundle(worked_example());
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, kWorkedExampleVersion);
  EXPECT_EQ(release->files, (FileMap{{"index.html", "abc"}}));
  // The host side of the format builds the same record.
  EXPECT_EQ(make_bundle({{"index.html", "abc"}}), worked_example());
}

// All the cases describe the same two files under the same version, so one expected result serves
// them all.
TEST(VerifyBundle, AcceptsEveryFormOfAGoodBundle) {
  const Json good = make_bundle({{"index.html", "abc"}, {"assets/app.js", "let x = 1;"}});
  const std::string version = good["version"];
  struct Case {
    const char* name;
    Json bundle;
  };
  // As arrays, the members go by position: protocol, version, files for the bundle, and data,
  // sha256 for a file. The extra members leave the version valid, so they are not part of what it
  // covers. In the duplicate case the first values (protocol 2, data "!!") would each be refused,
  // so success proves that the later ones were used.
  const Case cases[] = {
      {"object form", good},
      {"bundle as array", Json::array({1, version, good["files"]})},
      {"file records as arrays", edited([](Json& b) {
         // The new array is complete before it replaces the record its two values are read from.
         for (auto& [path, file] : b["files"].items())
           file = Json::array({file["data"], file["sha256"]});
       })},
      {"extra members ignored", edited([](Json& b) {
         b["comment"] = "hello";
         b["files"]["index.html"]["mode"] = 420;
       })},
      {"last duplicate wins",
       Json::parse(R"({"protocol":2,"protocol":1,"version":")" + version + R"(","files":)" +
                   R"({"assets/app.js":{"data":"!!","sha256":"x"},"assets/app.js":)" +
                   good["files"]["assets/app.js"].dump() + R"(,"index.html":)" +
                   good["files"]["index.html"].dump() + "}}")},
  };
  for (const auto& c : cases) {
    auto release = verify_bundle(c.bundle);
    ASSERT_TRUE(release) << c.name << ": " << release.error();
    EXPECT_EQ(release->version, version) << c.name;
    EXPECT_EQ(release->files, (FileMap{{"assets/app.js", "let x = 1;"}, {"index.html", "abc"}}))
        << c.name;
  }
}

TEST(VerifyBundle, AcceptsUnusualButValidFiles) {
  // Every map has index.html, since a bundle without it is refused. The png's bytes are given with
  // their length, because a plain literal would end at its zero byte.
  const FileMap cases[] = {
      {{"index.html", ""}},                         // an empty file
      {{"index.html", "abc"}, {"./a.js", "1"}},     // a "." part
      {{"index.html", "abc"}, {".../b.css", "2"}},  // a run of three dots
      {{"index.html", "abc"}, {"js", "3"}},         // the whole path is the type
      {{"index.html", "abc"}, {"game/A_b-9.png", std::string("\0\xff", 2)}},
      {{"index.html", "abc"}, {"font.woff2", "4"}, {"i.svg", "<svg/>"}},
  };
  for (const auto& files : cases) {
    auto release = verify_bundle(make_bundle(files));
    ASSERT_TRUE(release) << files.rbegin()->first << ": " << release.error();
    EXPECT_EQ(release->files, files);
  }
  // SHA-256 of no bytes at all: an empty file still gets a digest.
  EXPECT_EQ(make_bundle({{"index.html", ""}})["files"]["index.html"]["sha256"],
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A case may break several checks, and the expected text is that of the earliest. Damaged data,
// for example, also no longer fits its digest, yet it is reported as bad encoding.
TEST(VerifyBundle, RefusesWithTheTextOfTheFirstFailingCheck) {
  const Json good = make_bundle({{"index.html", "abc"}, {"assets/app.js", "let x = 1;"}});
  const std::string version = good["version"];
  // The zero byte is appended as a character, since inside a literal it would end the text.
  const std::string shell_manifest = std::string("index.html") + '\0' + kAbcDigest + '\n';
  // In a correct manifest this line comes first, because "assets/app.js" sorts before
  // "index.html". The case with the other order joins the two lines the wrong way round.
  const std::string script_line = std::string("assets/app.js") + '\0' +
                                  common::to_hex(common::sha256("let x = 1;").value()) + '\n';
  struct Case {
    const char* name;
    Json bundle;
    // The protocol has to be an unsigned 32-bit integer: 4294967295 still fits and is merely
    // unsupported, while 4294967296 does not fit and makes the whole bundle invalid, like -1, 1.0
    // or "1".
    std::string_view error;
  };
  // The leftover bits case: "a" is 0x61, which encodes as "YQ==". In "YR==" the second character
  // is 17 instead of 16, so one of the four bits that padding leaves over is set. A lenient
  // decoder would return "a" for both, but only one spelling is accepted.
  const Case cases[] = {
      // Decoding.
      {"a string", Json("bundle"), uisync::kInvalidBundle},
      {"null", Json(nullptr), uisync::kInvalidBundle},
      {"protocol 1.0", edited([](Json& b) { b["protocol"] = 1.0; }), uisync::kInvalidBundle},
      {"protocol \"1\"", edited([](Json& b) { b["protocol"] = "1"; }), uisync::kInvalidBundle},
      {"protocol -1", edited([](Json& b) { b["protocol"] = -1; }), uisync::kInvalidBundle},
      {"protocol 2^32", edited([](Json& b) { b["protocol"] = 4294967296ULL; }),
       uisync::kInvalidBundle},
      {"no protocol", edited([](Json& b) { b.erase("protocol"); }), uisync::kInvalidBundle},
      {"version a number", edited([](Json& b) { b["version"] = 7; }), uisync::kInvalidBundle},
      {"files an array", edited([](Json& b) { b["files"] = Json::array(); }),
       uisync::kInvalidBundle},
      {"file without sha256", edited([](Json& b) { b["files"]["index.html"].erase("sha256"); }),
       uisync::kInvalidBundle},
      {"data a number", edited([](Json& b) { b["files"]["assets/app.js"]["data"] = 1; }),
       uisync::kInvalidBundle},
      {"file record a string", edited([](Json& b) { b["files"]["assets/app.js"] = "YWJj"; }),
       uisync::kInvalidBundle},
      {"bundle array too short", Json::array({1, version}), uisync::kInvalidBundle},
      {"bundle array too long", Json::array({1, version, good["files"], 0}),
       uisync::kInvalidBundle},
      {"file array too long", edited([](Json& b) {
         // The first two elements are correct, so the extra third one alone causes the refusal.
         b["files"]["index.html"] = Json::array({"YWJj", kAbcDigest, ""});
       }),
       uisync::kInvalidBundle},
      {"ill-typed file beats the protocol", edited([](Json& b) {
         // Both faults are present, and the ill-typed data wins: the whole structure is decoded
         // before the protocol number is judged.
         b["protocol"] = 2;
         b["files"]["index.html"]["data"] = nullptr;
       }),
       uisync::kInvalidBundle},
      // Format and page shell.
      {"protocol 2", edited([](Json& b) { b["protocol"] = 2; }), uisync::kUnsupportedBundle},
      {"protocol 2 as array", Json::array({2, version, good["files"]}), uisync::kUnsupportedBundle},
      {"protocol 2^32-1", edited([](Json& b) { b["protocol"] = 4294967295ULL; }),
       uisync::kUnsupportedBundle},
      {"no files", edited([](Json& b) { b["files"] = Json::object(); }),
       uisync::kUnsupportedBundle},
      {"no page shell", make_bundle({{"assets/app.js", "1"}}), uisync::kUnsupportedBundle},
      {"capitalised page shell", make_bundle({{"Index.html", "abc"}}), uisync::kUnsupportedBundle},
      // Path rules.
      {"leading slash", with_file("/a.js", "1"), uisync::kInvalidAssetPath},
      {"double slash", with_file("a//b.js", "1"), uisync::kInvalidAssetPath},
      {"trailing slash", with_file("a.js/", "1"), uisync::kInvalidAssetPath},
      {"dot-dot part", with_file("a/../b.js", "1"), uisync::kInvalidAssetPath},
      {"leading dot-dot", with_file("../b.js", "1"), uisync::kInvalidAssetPath},
      {"space", with_file("a b.js", "1"), uisync::kInvalidAssetPath},
      {"non-ASCII letter", with_file("caf\xc3\xa9.js", "1"), uisync::kInvalidAssetPath},
      {"backslash", with_file("a\\b.js", "1"), uisync::kInvalidAssetPath},
      {"unknown extension", with_file("data.json", "1"), uisync::kInvalidAssetPath},
      {"upper-case extension", with_file("a.JS", "1"), uisync::kInvalidAssetPath},
      {"no extension", with_file("README", "1"), uisync::kInvalidAssetPath},
      {"bad path beats bad data", edited([](Json& b) {
         // "!" is not base64 and the digest is empty, but the path is reported, so it is checked
         // before the contents.
         b["files"]["a.json"] = {{"data", "!"}, {"sha256", ""}};
       }),
       uisync::kInvalidAssetPath},
      // Encoding.
      {"line break", edited([](Json& b) { b["files"]["index.html"]["data"] = "YW\nJj"; }),
       uisync::kInvalidAssetEncoding},
      {"trailing line break", edited([](Json& b) { b["files"]["index.html"]["data"] = "YWJj\n"; }),
       uisync::kInvalidAssetEncoding},
      {"missing padding",
       edited([](Json& b) { b["files"]["a.js"]["data"] = "YQ"; },
              {{"index.html", "abc"}, {"a.js", "a"}}),
       uisync::kInvalidAssetEncoding},
      {"character outside the alphabet",
       edited([](Json& b) { b["files"]["index.html"]["data"] = "YW-j"; }),
       uisync::kInvalidAssetEncoding},
      {"leftover bits",
       edited([](Json& b) { b["files"]["a.js"]["data"] = "YR=="; },
              {{"index.html", "abc"}, {"a.js", "a"}}),
       uisync::kInvalidAssetEncoding},
      // Digests.
      {"upper-case file digest", edited([](Json& b) {
         std::string digest = b["files"]["index.html"]["sha256"];
         // The digits keep their value, so this is refused only because digests are compared as
         // lower-case text.
         for (char& c : digest) c = static_cast<char>(std::toupper(c));
         b["files"]["index.html"]["sha256"] = digest;
       }),
       uisync::kAssetHashMismatch},
      {"digest of other bytes",
       edited([](Json& b) { b["files"]["assets/app.js"]["sha256"] = kAbcDigest; }),
       uisync::kAssetHashMismatch},
      {"upper-case version", edited([](Json& b) {
         std::string digest = b["version"];
         // The files and their digests are untouched here, so the check gets as far as the
         // version.
         for (char& c : digest) c = static_cast<char>(std::toupper(c));
         b["version"] = digest;
       }),
       uisync::kReleaseHashMismatch},
      {"manifest in the other order",
       edited([&](Json& b) { b["version"] = version_of(shell_manifest + script_line); }),
       uisync::kReleaseHashMismatch},
      {"manifest with other separators", edited([](Json& b) {
         // With one file left, the space in place of the zero byte is the only difference from the
         // correct manifest.
         b["files"].erase("assets/app.js");
         b["version"] = version_of(std::string("index.html ") + kAbcDigest + "\n");
       }),
       uisync::kReleaseHashMismatch},
      {"manifest of another file set",
       edited([&](Json& b) { b["version"] = version_of(shell_manifest); }),
       uisync::kReleaseHashMismatch},
  };
  for (const auto& c : cases) {
    auto release = verify_bundle(c.bundle);
    // Stops the test if a case was accepted, since there would be no error to read.
    ASSERT_FALSE(release) << c.name;
    EXPECT_EQ(release.error(), c.error) << c.name;
  }
}

TEST(VerifyBundle, TheFirstBadFileInPathOrderDecides) {
  // Inserted in the other order on purpose: the byte order of the paths decides, and "B"
  // (0x42) sorts before "a" (0x61).
  Json bundle = make_bundle({{"index.html", "abc"}, {"a.js", "1"}, {"B.js", "2"}});
  // a.js has bad data and B.js a wrong digest. A digest error as the result means that B.js was
  // checked completely before a.js was decoded; decoding all the files first would have reported
  // the encoding.
  bundle["files"]["a.js"]["data"] = "?";
  bundle["files"]["B.js"]["sha256"] = kAbcDigest;
  EXPECT_EQ(verify_bundle(bundle).error(), uisync::kAssetHashMismatch);
  // Now both files have both faults, since the earlier edits remain. The encoding error shows that
  // within one file the data is decoded before its digest is compared.
  bundle["files"]["B.js"]["data"] = "?";
  bundle["files"]["a.js"]["sha256"] = kAbcDigest;
  EXPECT_EQ(verify_bundle(bundle).error(), uisync::kInvalidAssetEncoding);
}

TEST(AssetPathFault, NamesTheBrokenRule) {
  // No value means that the path is acceptable; otherwise the result is a text that describes the
  // fault.
  EXPECT_EQ(uisync::asset_path_fault("game/key.png"), std::nullopt);
  EXPECT_NE(uisync::asset_path_fault(""), std::nullopt);
  // Only a telling part of the text is compared, so the rest of the wording may change.
  EXPECT_NE(uisync::asset_path_fault("a//b.png")->find("empty part"), std::string_view::npos);
  EXPECT_NE(uisync::asset_path_fault("x.json")->find("content type"), std::string_view::npos);
}

}  // namespace

// At its limits a bundle is taken; one file or one byte more, and it is refused before any
// file is decoded (the refusal comes even though the extra file's data is not base64).
TEST(VerifyBundle, RefusesMoreFilesOrBytesThanItsLimit) {
  // index.html counts as the first file and the loop starts at 1, so the map ends up with exactly
  // kMaxBundleFiles entries. They are all empty, which keeps the byte limit out of play.
  FileMap most_files{{"index.html", ""}};
  for (std::size_t i = 1; i < uisync::kMaxBundleFiles; ++i) {
    most_files.emplace("f" + std::to_string(i) + ".js", "");
  }
  // One byte less than the limit plus the single byte of a.js gives exactly kMaxBundleBytes, so
  // the limit is tested on the sum over the files and not on a single one.
  FileMap most_bytes{{"index.html", std::string(uisync::kMaxBundleBytes - 1, 'x')}, {"a.js", "y"}};
  for (const FileMap* files : {&most_files, &most_bytes}) {
    const Json bundle = make_bundle(*files);
    // Without this, a refusal below could come from a limit that is set too low.
    ASSERT_TRUE(verify_bundle(bundle)) << files->size() << " files";
    const auto one_more = [&](std::string data) {
      Json more = bundle;
      // The digest is wrong for the data passed in, and the version is not recomputed. A bundle
      // that got past the size check would therefore fail with a different error. "zz.js" sorts
      // after the other paths, so those files are checked first.
      more["files"]["zz.js"] = {{"data", std::move(data)}, {"sha256", kAbcDigest}};
      return verify_bundle(std::move(more));
    };
    // Each bundle goes over just one limit: the full file list gets one more empty file, and the
    // full byte count gets "eg==", which decodes to the single byte "z".
    EXPECT_EQ((files == &most_files ? one_more("") : one_more("eg==")).error(),
              uisync::kBundleTooLarge)
        << files->size() << " files";
    if (files == &most_bytes) {
      // This third file leaves the byte total at the limit, so the size check lets it through and
      // its wrong digest is what gets reported.
      EXPECT_EQ(one_more("").error(), uisync::kAssetHashMismatch) << "an empty file adds nothing";
    }
  }
}
