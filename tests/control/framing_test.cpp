// Request encoding, the buffered line reader over a real pipe, and the interpretation of
// response lines.
#include "control/framing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace control {
namespace {

TEST(EncodeRequest, CompactWithSortedMembersAndOneLf) {
  const auto line = encode_request(Json::parse(R"({"op":"session","event":{"b":1,"a":2}})"));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "{\"event\":{\"a\":2,\"b\":1},\"op\":\"session\"}\n");
  EXPECT_EQ(encode_request(Json("line\nfeed")).value(), "\"line\\nfeed\"\n");
}

TEST(EncodeRequest, JsonTextOf8190BytesIsTheLongestAccepted) {
  // A string value's JSON text is its bytes plus two quotes.
  const auto longest = encode_request(Json(std::string(8'188, 'a')));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), 8'191u);
  EXPECT_EQ(longest->back(), '\n');
  EXPECT_EQ(encode_request(Json(std::string(8'189, 'a'))).error(), "Control request exceeds limit");
}

TEST(InterpretResponse, Table) {
  struct Case {
    std::string line;
    Result<Json> expected;
  };
  const std::vector<Case> cases = {
      {"{\"ok\":true}\n", Json(nullptr)},
      {"{\"ok\":true,\"value\":[1,2]}\n", Json::parse("[1,2]")},
      {"{\"ok\":true,\"value\":3}\r\n", Json(3)},
      {"  {\"ok\":true,\"value\":\"x\"} \t\n", Json("x")},
      {"{\"ok\":\"true\",\"value\":1}\n", common::fail("Control request failed")},
      {"{\"ok\":1,\"value\":1}\n", common::fail("Control request failed")},
      {"{\"ok\":false,\"error\":\"busy\"}\n", common::fail("busy")},
      {"{\"error\":\"no ok member\"}\n", common::fail("no ok member")},
      {"{\"ok\":false,\"error\":7}\n", common::fail("Control request failed")},
      {"{\"ok\":false}\n", common::fail("Control request failed")},
      {"[1]\n", common::fail("Control request failed")},
      {"\"text\"\n", common::fail("Control request failed")},
      {"{\n", common::fail("Invalid control response")},
      {"\n", common::fail("Invalid control response")},
      {"{\"ok\":true} x\n", common::fail("Invalid control response")},
      {"{\"ok\":true}{\"ok\":true}\n", common::fail("Invalid control response")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpret_response(c.line), c.expected) << c.line;
  }
}

// A value nested n deep: n - 1 arrays around a number inside the response object.
std::string response_nested(std::size_t depth) {
  return R"({"ok":true,"value":)" + std::string(depth - 1, '[') + "0" +
         std::string(depth - 1, ']') + "}\n";
}

TEST(InterpretResponse, NestingBeyondTheBoundIsInvalidSoNoWalkOfTheValueCanOverflow) {
  const auto accepted = interpret_response(response_nested(common::kMaxJsonDepth));
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(common::compact_json(*accepted).size(), 2 * (common::kMaxJsonDepth - 1) + 1);
  for (const std::size_t depth : {common::kMaxJsonDepth + 1, std::size_t{300'000}}) {
    EXPECT_EQ(interpret_response(response_nested(depth)), common::fail("Invalid control response"))
        << depth;
  }
  // An unclosed run of brackets, as a stalled host might leave it.
  EXPECT_EQ(interpret_response(std::string(300'000, '[') + "\n"),
            common::fail("Invalid control response"));
}

// The reading end of a pipe that already holds `bytes` (the pipe is made large enough to take
// them all), read at most `chunk` bytes at a time, counting the reads.
class PipeSource {
 public:
  PipeSource(const std::string& bytes, std::size_t chunk) : chunk_(chunk) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_fd_ = fds[0];
    EXPECT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(bytes.size()));
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
  }
  ~PipeSource() { close(read_fd_); }

  ReadSome reader() {
    return [this](char* buffer, std::size_t capacity) -> Result<std::size_t> {
      ++reads_;
      const ssize_t n = read(read_fd_, buffer, std::min(capacity, chunk_));
      if (n < 0) return common::fail("read failed");
      return static_cast<std::size_t>(n);
    };
  }
  int reads() const { return reads_; }

 private:
  std::size_t chunk_;
  int read_fd_ = -1;
  int reads_ = 0;
};

std::string line_of(std::size_t length) { return std::string(length - 1, 'x') + "\n"; }

TEST(LineReader, ProgressAtMostOncePer65536Bytes) {
  struct Case {
    std::size_t chunk;
    std::vector<std::uint64_t> calls;
  };
  const std::vector<Case> cases = {
      // Full 8,192-byte reads: exactly at the steps; the last 3,392 bytes give no call.
      {8'192, {65'536, 131'072, 196'608}},
      // Shorter reads: after the first read that reaches 65,536 more than the last call.
      {5'000, {70'000, 140'000}},
      // Reads never exceed the reader's 8,192-byte buffer.
      {100'000, {65'536, 131'072, 196'608}},
  };
  for (const auto& c : cases) {
    PipeSource source(line_of(200'000), c.chunk);
    LineReader reader(source.reader());
    std::vector<std::uint64_t> calls;
    const Progress progress = std::make_shared<const std::function<void(std::uint64_t)>>(
        [&](std::uint64_t count) { calls.push_back(count); });
    const auto line = reader.read_line(progress);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 200'000u);
    EXPECT_EQ(calls, c.calls) << "chunk " << c.chunk;
  }
}

TEST(LineReader, BytesAfterTheLfAreTheNextResponse) {
  PipeSource source("{\"ok\":true,\"value\":1}\n{\"ok\":true,\"value\":2}\n{\"ok", 8'192);
  LineReader reader(source.reader());
  EXPECT_EQ(read_response(reader, nullptr), Json(1));
  EXPECT_EQ(source.reads(), 1);
  EXPECT_EQ(read_response(reader, nullptr), Json(2));
  EXPECT_EQ(source.reads(), 1);  // served from the buffer
  // Half a line, then the end of the stream.
  EXPECT_EQ(read_response(reader, nullptr).error(),
            "Control bridge closed before completing its response");
}

// A response line of `length` bytes ({"ok":true,"value":"xx…"} and LF), made as it is read.
class GeneratedLine {
 public:
  explicit GeneratedLine(std::size_t length) : length_(length) {}

  ReadSome reader() {
    return [this](char* buffer, std::size_t capacity) -> Result<std::size_t> {
      const std::string_view head = R"({"ok":true,"value":")";
      const std::size_t n = std::min(capacity, length_ - given_);
      for (std::size_t i = 0; i < n; ++i, ++given_) {
        buffer[i] = given_ < head.size()    ? head[given_]
                    : given_ == length_ - 3 ? '"'
                    : given_ == length_ - 2 ? '}'
                    : given_ == length_ - 1 ? '\n'
                                            : 'x';
      }
      return n;
    };
  }
  std::size_t given() const { return given_; }

 private:
  std::size_t length_;
  std::size_t given_ = 0;
};

TEST(LineReader, ALineOverItsLimitEndsTheRequestBeforeMoreIsHeld) {
  for (const std::size_t limit : {kMaxReplyBytes, kMaxUiReplyBytes}) {
    GeneratedLine at_limit(limit);
    LineReader reader(at_limit.reader());
    const auto value = read_response(reader, nullptr, limit);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->get_ref<const std::string&>().size(), limit - 23) << limit;

    GeneratedLine over(limit + 1);
    LineReader over_reader(over.reader());
    EXPECT_EQ(read_response(over_reader, nullptr, limit), common::fail(kResponseTooLong));
    // The reader stopped within one buffer of the limit.
    EXPECT_LE(over.given(), limit + kReaderBufferBytes) << limit;
  }
}

TEST(ReplyLimit, OnlyTheUiRequestMayBeAnsweredWithABundle) {
  EXPECT_EQ(reply_limit_for(Json::parse(R"({"op":"ui","known_version":""})")), kMaxUiReplyBytes);
  for (const char* request :
       {R"({"op":"session"})", R"({"op":"snapshot"})", R"({"op":"native_feed"})",
        R"({"op":["ui"]})", R"(["ui"])", R"("ui")"}) {
    EXPECT_EQ(reply_limit_for(Json::parse(request)), kMaxReplyBytes) << request;
  }
}

TEST(LineReader, ReadFailurePassesItsText) {
  LineReader reader(
      [](char*, std::size_t) -> Result<std::size_t> { return common::fail("Input/output error"); });
  EXPECT_EQ(reader.read_line(nullptr).error(), "Input/output error");
}

}  // namespace
}  // namespace control
