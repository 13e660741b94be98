// Replacing a file: exact content and mode, links at the target replaced rather than followed,
// nothing left behind by a failure, and writers of one target that never mix their bytes.
#include "common/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The process id and a random number keep parallel runs apart. The destructor removes the tree
// even when a failed ASSERT returns from the test early.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("atomic-file-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(std::random_device{}()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened reads as "", which no expected text here equals, so a lost target
// fails the comparison.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A set, so that listings compare equal whatever order the directory gives; any leftover temporary
// shows as an extra name.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir))
    out.insert(entry.path().filename().string());
  return out;
}

TEST(AtomicFile, WritesExactlyTheBytesAndTheModeWhateverTheUmask) {
  TempDir dir;
  // This mask takes every group and other bit from a newly created file: 0644 would come out as
  // 0600 and 0755 as 0700 if the mode were left to open alone.
  const mode_t old_mask = ::umask(077);
  for (const mode_t mode : {0600, 0644, 0755}) {
    // The name carries the mode in decimal, so 0600 gives "file-384"; the three modes make the
    // three names counted at the end.
    const fs::path target = dir.path / ("file-" + std::to_string(mode));
    // The target exists with mode 0600 first, so the second write has to change the mode as well
    // as the bytes.
    ASSERT_TRUE(common::write_file_atomically(target, "old", 0600));
    // The length is given because the literal holds a zero byte; without it the string would end
    // after "new".
    ASSERT_TRUE(common::write_file_atomically(target, std::string("new\0bytes", 9), mode));
    EXPECT_EQ(read(target), std::string("new\0bytes", 9));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask 07777 also covers the set-user-id, set-group-id and sticky bits, which must be
    // clear.
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  ::umask(old_mask);
  EXPECT_EQ(names(dir.path).size(), 3u) << "no temporary left beside the targets";
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  const fs::path elsewhere = dir.path / "elsewhere";
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // the link is made.
  std::ofstream(elsewhere) << "precious";
  fs::create_symlink(elsewhere, dir.path / "settings.json");
  ASSERT_TRUE(common::write_file_atomically(dir.path / "settings.json", "written", 0600));
  EXPECT_EQ(read(elsewhere), "precious");
  EXPECT_FALSE(fs::is_symlink(dir.path / "settings.json"));
  EXPECT_EQ(read(dir.path / "settings.json"), "written");
}

// A write that fails with EFBIG once the file reaches `limit` bytes.
struct FileSizeLimit {
  rlimit old{};
  // SIGXFSZ is ignored because its default action would end the process before the write could
  // return EFBIG. Only the soft limit is lowered, so the old one can be restored without
  // privileges.
  explicit FileSizeLimit(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit low = old;
    low.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &low);
  }
  // The limit goes back before the signal's default action does, so no write in between can kill
  // the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
  }
};

TEST(AtomicFile, EveryFailureLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path / "state.json";
  ASSERT_TRUE(common::write_file_atomically(target, "old", 0600));
  // The inner directory keeps "occupied" from being empty, and its survival is checked after all
  // cases.
  fs::create_directories(dir.path / "occupied" / "inside");
  struct Case {
    const char* name;
    fs::path target;
    std::string error;
    std::function<common::Status()> write;
  };
  const std::string big(1 << 20, 'x');
  const std::vector<Case> cases = {
      {"missing directory", dir.path / "missing" / "state.json",
       "Cannot write " + (dir.path / "missing").string(),
       [&] {
         return common::write_file_atomically(dir.path / "missing" / "state.json", "new", 0600);
       }},
      {"a directory in the target's place", dir.path / "occupied",
       "Cannot replace " + (dir.path / "occupied").string(),
       [&] { return common::write_file_atomically(dir.path / "occupied", "new", 0600); }},
      {"a write that fails half way", target,
       "Cannot write " + target.string() + ": File too large",
       [&] {
         // Of the 1,048,576 bytes the first 4096 fit, and writing on fails with EFBIG, whose text
         // is "File too large". The old limit is back once the lambda returns, before the checks
         // run.
         FileSizeLimit limit(4096);
         return common::write_file_atomically(target, big, 0600);
       }},
      {"a replacement dropped before its commit", target, "",
       [&]() -> common::Status {
         auto replacement = common::FileReplacement::create(target, 0600);
         if (!replacement) return common::fail(replacement.error());
         EXPECT_TRUE(replacement->write("half"));
         // Seeing the temporary here gives meaning to the later listing: its absence then shows
         // that dropping the uncommitted replacement removed it.
         EXPECT_TRUE(fs::exists(replacement->temporary()));
         return common::fail("");
       }},
  };
  const std::set<std::string> before = names(dir.path);
  for (const Case& c : cases) {
    const auto done = c.write();
    ASSERT_FALSE(done) << c.name;
    // Only the start of the error is compared, so a case may leave out the system's reason; the
    // empty text of the last case matches anything.
    EXPECT_EQ(done.error().substr(0, c.error.size()), c.error) << c.name << ": " << done.error();
    EXPECT_EQ(read(target), "old") << c.name;
    EXPECT_EQ(names(dir.path), before) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "occupied" / "inside"));
}

TEST(AtomicFile, ATemporaryWithAKnownNameIsCreatedOnlyWhereNothingIs) {
  TempDir dir;
  const fs::path target = dir.path / "program";
  const fs::path named = dir.path / "program.update-1";
  ASSERT_TRUE(common::write_file_atomically(target, "old", 0755));
  {
    // The inner scope ends the replacement's life before the checks below, so they also cover what
    // its destructor does after a commit.
    auto replacement = common::FileReplacement::create(target, 0755, named);
    ASSERT_TRUE(replacement) << replacement.error();
    EXPECT_EQ(replacement->temporary(), named);
    ASSERT_TRUE(replacement->write("new"));
    EXPECT_FALSE(replacement->replaced());
    ASSERT_TRUE(replacement->commit());
    EXPECT_TRUE(replacement->replaced());
  }
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(dir.path), std::set<std::string>{"program"});

  // The same name is now taken by a foreign file. A refused create must neither empty nor remove
  // it, which the last check reads back.
  std::ofstream(named) << "someone else's";
  const auto taken = common::FileReplacement::create(target, 0755, named);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "Cannot write " + named.string() + ": File exists");
  EXPECT_EQ(read(named), "someone else's");
}

TEST(AtomicFile, ACopyTakesTheBytesAndModeAndReplacesALinkAtTheTarget) {
  TempDir dir;
  const fs::path source = dir.path / "program";
  const fs::path elsewhere = dir.path / "elsewhere";
  const std::string bytes(3 << 20, '\x7f');  // more than one read
  // The copy is given no mode, so the 0750 found on it can only come from the source.
  ASSERT_TRUE(common::write_file_atomically(source, bytes, 0750));
  std::ofstream(elsewhere) << "precious";
  fs::create_symlink(elsewhere, dir.path / "copy");

  ASSERT_TRUE(common::copy_file_atomically(source, dir.path / "copy"));
  EXPECT_EQ(read(dir.path / "copy"), bytes);
  EXPECT_FALSE(fs::is_symlink(dir.path / "copy"));
  // fs::status follows links, so the mode says something about the copy itself only because the
  // line above ruled out a link.
  EXPECT_EQ(fs::status(dir.path / "copy").permissions() & fs::perms::all, fs::perms(0750));
  EXPECT_EQ(read(elsewhere), "precious");

  // A copy whose source is missing must leave the earlier copy whole and add no name to the
  // directory.
  const auto missing = common::copy_file_atomically(dir.path / "missing", dir.path / "copy");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Cannot read " + (dir.path / "missing").string() + ": No such file or directory");
  EXPECT_EQ(read(dir.path / "copy"), bytes);
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"copy", "elsewhere", "program"}));
}

TEST(AtomicFile, WritersOfOneTargetNeverMixTheirBytes) {
  TempDir dir;
  const fs::path target = dir.path / "shared.json";
  // Contents of different lengths, so that a temporary shared by two writers would show as a
  // mixed or cut text.
  const std::string contents[] = {std::string(70'000, 'a'), std::string(3'000, 'b')};
  // The target exists before the writers start, so the reader never meets a missing file, which
  // would read as "" and count as mixed.
  ASSERT_TRUE(common::write_file_atomically(target, contents[0], 0600));
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    // The child leaves by _exit, which runs no destructors: otherwise it would remove the
    // directory the parent is still reading.
    if (writers[w] == 0) {
      for (int i = 0; i < 150; ++i) {
        if (!common::write_file_atomically(target, contents[w], 0600)) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  int seen = 0;
  int statuses[2] = {-1, -1};
  // A child can be reaped only once, so its status is kept and -1 means still running. Asking
  // waitpid again for a reaped child would fail, never equal its id, and the loop below would not
  // end.
  auto finished = [&](int w) {
    return statuses[w] != -1 || ::waitpid(writers[w], &statuses[w], WNOHANG) == writers[w];
  };
  while (!(finished(0) && finished(1))) {
    const std::string text = read(target);
    EXPECT_TRUE(text == contents[0] || text == contents[1])
        << "a mixed file of " << text.size() << " bytes";
    ++seen;
  }
  // This is the raw wait status: 0 means a normal exit with code 0, so a failed write or a signal
  // shows here.
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], 0);
  EXPECT_GT(seen, 1);
  EXPECT_EQ(names(dir.path), std::set<std::string>{"shared.json"});
}

// A pipe takes far less than a mebibyte per write, so the bytes arrive in many partial
// writes; a reader that has gone and a descriptor not open for writing end it with their errno.
TEST(WriteAll, WritesEveryByteAcrossPartialWritesOrGivesTheErrno) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The pattern repeats every 251 bytes, which does not divide the buffer size: a lost block of
  // 4096 bytes would leave the rest 80 places out of step and so be noticed.
  const std::string bytes = [] {
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 % 251);
    return text;
  }();
  std::string received;
  // The reader must run during the write, since a full pipe blocks the writer until somebody
  // reads.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  const auto written = common::write_all(fds[1], bytes);
  ::close(fds[1]);
  // The reader's loop ends when the write end is closed, so joining before that close would wait
  // forever.
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes of " << bytes.size();

  // EPIPE instead of SIGPIPE: blocked on this thread, and taken off it again afterwards.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before), 0);
  const auto to_nobody = common::write_all(fds[1], "x");
  // The pending SIGPIPE is consumed before the old mask returns, because unblocking it while
  // pending would deliver it. The zero timeout only polls.
  const timespec no_wait{0, 0};
  ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(fds[1]);
  ASSERT_FALSE(to_nobody);
  EXPECT_EQ(to_nobody.error(), EPIPE);

  // Both ends stay open this time, so the error comes from the descriptor's read-only mode and not
  // from a missing reader.
  ASSERT_EQ(::pipe(fds), 0);
  const auto to_read_end = common::write_all(fds[0], "x");
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_FALSE(to_read_end);
  EXPECT_EQ(to_read_end.error(), EBADF);
}

}  // namespace
