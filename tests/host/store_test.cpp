// The shared state on disk: two stores (as two consoles' gui-session processes) on one
// directory see each other's changes, and a process killed with SIGKILL at any moment while
// it writes leaves a state that reads and has lost nothing it reported as stored.
#include "host/storage/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "tests/host/session_harness.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

namespace fs = std::filesystem;
using host::Json;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("gui-session-store-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(std::random_device{}()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

host::Store open_store(const fs::path& dir) {
  auto store = host::Store::open(
      dir, [] { return host::initial_state(host_test::fixture_content(), "fresh", 1); });
  if (!store) throw std::runtime_error(store.error());
  return std::move(*store);
}

// A count the tests keep in the draft: a common setting the content binds no row to, which the
// state stores like any other.
long long& tally(host::State& state, const std::string& name) {
  host::CommonValue& value = (*state.draft.common.get())[name];
  if (!std::holds_alternative<long long>(value)) value = 0LL;
  return std::get<long long>(value);
}

long long tally(const host::State& state, const std::string& name) {
  const host::CommonValue* value = host::common_member(state.draft, name);
  return value && std::holds_alternative<long long>(*value) ? std::get<long long>(*value) : 0;
}

host::Event down_event(const std::string& instance, long long sequence, const host::State& seen) {
  return *host::parse_event({{"action", sequence % 2 ? "down" : "up"},
                             {"instance", instance},
                             {"sequence", sequence},
                             {"context", {{"change", seen.change}, {"id", seen.id}}}});
}

// A state file as the tool writes it (stored-session.json), read and written back: the same
// bytes after the head with its generation, so that other versions of the tool and the page's
// tests read it as they did.
TEST(Store, AStoredStateReadsAndWritesBackTheSameBytes) {
  const std::string text = test_support::read_file(HOST_STORED_SESSION);
  TempDir dir;
  test_support::write_file(dir.path / "session.json", text, 0600);
  auto state = host::Store::peek(dir.path);
  ASSERT_TRUE(state) << state.error();
  ASSERT_TRUE(state->has_value());
  const std::string head = R"({"generation":")";
  ASSERT_TRUE(text.starts_with(head));
  const std::size_t body = text.find("\",", head.size()) + 2;
  EXPECT_EQ(common::compact_json(host::to_json(**state)), "{" + text.substr(body));
}

TEST(Store, TwoProcessesShareOneStateDirectory) {
  TempDir dir;
  host::Store a = open_store(dir.path);
  host::Store b = open_store(dir.path);
  const host::State first = **a.read();
  EXPECT_EQ((*b.read())->id, first.id) << "one fresh state, made once";
  // Each console sees the other's moves; an event raised on a state the other console has
  // moved on from is dropped, never applied on top of it.
  auto step = [](host::Store& store, const host::Event& event) {
    return **store.update([&](const host::State& s) {
      return host::step(s, event, host_test::fixture_content(), {}, 5).state;
    });
  };
  host::State seen_a = step(a, down_event("a", 1, first));
  EXPECT_EQ(seen_a.frames.back().selected, 1);
  host::State seen_b = step(b, down_event("b", 1, first));  // raised on the first state
  EXPECT_EQ(seen_b.frames.back().selected, 1) << "B's stale event must not apply";
  seen_b = step(b, down_event("b", 3, seen_b));
  EXPECT_EQ(seen_b.frames.back().selected, 2);
  EXPECT_EQ((*a.read())->frames.back().selected, 2) << "A reads B's change";
  EXPECT_EQ(step(a, down_event("a", 1, **a.read())).frames.back().selected, 2)
      << "repeated sequence";
}

TEST(Store, InterleavedEventsOfTwoProcessesLoseNothing) {
  TempDir dir;
  // On the conditions row every confirm steps the condition round, so every applied event is
  // a change that must survive the other process's writes.
  const host::State start = **open_store(dir.path).update([](const host::State& s) {
    host::State next = s;
    next.frames.back().selected = 2;
    return next;
  });
  // Two processes each send 200 events, always on the state they last saw; every event
  // either applies or is dropped as stale, and each process counts its own applied ones.
  auto worker = [&](const std::string& instance) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid != 0) return pid;
    host::Store store = open_store(dir.path);
    host::State seen = **store.read();
    for (long long seq = 1; seq <= 200; ++seq) {
      const host::Event event =
          *host::parse_event({{"action", "confirm"},
                              {"instance", instance},
                              {"sequence", seq},
                              {"context", {{"change", seen.change}, {"id", seen.id}}}});
      seen = **store.update([&](const host::State& s) {
        host::State next = host::step(s, event, host_test::fixture_content(), {}, 5).state;
        if (next.change != s.change)
          tally(next, "moves_" + instance) = tally(s, "moves_" + instance) + 1;
        return next;
      });
    }
    ::_exit(0);
  };
  const pid_t one = worker("one"), two = worker("two");
  ASSERT_GT(one, 0);
  ASSERT_GT(two, 0);
  int status = 0;
  ::waitpid(one, &status, 0);
  EXPECT_EQ(status, 0);
  ::waitpid(two, &status, 0);
  EXPECT_EQ(status, 0);
  const host::State last = **open_store(dir.path).read();
  const long long moves = tally(last, "moves_one") + tally(last, "moves_two");
  EXPECT_GT(tally(last, "moves_one"), 0);
  EXPECT_GT(tally(last, "moves_two"), 0);
  EXPECT_EQ(last.change - start.change, moves) << "every applied event was stored";
  EXPECT_EQ(last.draft.condition, moves % 5);
}

TEST(Store, AnEventThatChangesNothingWritesNothing) {
  TempDir dir;
  host::Store store = open_store(dir.path);
  const host::State first = **store.read();
  const auto before = fs::last_write_time(dir.path / "session.json");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path / "session.json").c_str(), &info), 0);
  // "up" on the first row of the room changes nothing.
  const host::Event up =
      *host::parse_event({{"action", "up"},
                          {"instance", "a"},
                          {"sequence", 1},
                          {"context", {{"change", first.change}, {"id", first.id}}}});
  const host::State after = **store.update([&](const host::State& s) {
    return host::step(s, up, host_test::fixture_content(), {}, 5).state;
  });
  EXPECT_EQ(after, first);
  struct stat again {};
  ASSERT_EQ(::stat((dir.path / "session.json").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, info.st_ino) << "the file was not replaced";
  EXPECT_EQ(fs::last_write_time(dir.path / "session.json"), before);
}

// A small ext4 file system of 128-byte inodes (times in whole seconds) on a loop device, for as
// long as the object lives. Needs root.
class SecondsExt4 {
 public:
  SecondsExt4() {
    test_support::run_checked({"truncate", "-s", "8M", image_.string()});
    test_support::run_checked({"mkfs.ext4", "-q", "-F", "-I", "128", image_.string()});
    fs::create_directories(mount_);
    test_support::run_checked({"mount", "-o", "loop", image_.string(), mount_.string()});
  }
  ~SecondsExt4() {
    test_support::run_program({"umount", mount_.string()});
    fs::remove(image_);
  }
  const fs::path& dir() const { return mount_; }

 private:
  test_support::TempDir dir_{"gui-session-ext4"};
  fs::path image_ = dir_.path() / "image";
  fs::path mount_ = dir_.path() / "mount";
};

// On ext4 a replaced file's inode is free once no name holds it and the next new file takes it;
// with times in whole seconds, versions written within one second can carry the first one's inode,
// size and times. A reader that read the first must still see the third.
TEST(Store, AVersionReusingInodeSizeAndTimesIsStillSeenAsNew) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  SecondsExt4 ext4;
  const fs::path dir = ext4.dir() / "state";
  host::Store reader = open_store(dir);
  host::Store writer = open_store(dir);
  auto mark = [](host::Store& store, const char* text) {
    return **store.update([&](const host::State& s) {
      host::State next = s;
      next.draft.name = text;
      return next;
    });
  };
  mark(writer, "a");
  bool reused = false;
  for (int attempt = 0; attempt < 10 && !reused; ++attempt) {
    mark(writer, "a");
    ASSERT_EQ((*reader.read())->draft.name, "a");
    struct stat seen {};
    ASSERT_EQ(::stat(reader.state_path().c_str(), &seen), 0);
    // The last good copy beside the state keeps the replaced version's inode one version
    // longer: the third version after it is the one that can take it.
    mark(writer, "b");
    mark(writer, "b2");
    mark(writer, "c");
    struct stat now {};
    ASSERT_EQ(::stat(reader.state_path().c_str(), &now), 0);
    reused =
        now.st_ino == seen.st_ino && now.st_size == seen.st_size &&
        now.st_mtim.tv_sec == seen.st_mtim.tv_sec && now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec &&
        now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
    EXPECT_EQ((*reader.read())->draft.name, "c")
        << "attempt " << attempt << (reused ? ", same stat data" : "");
    // Under the lock too: an update made on a stale version would lose the writer's change.
    EXPECT_EQ(mark(reader, "d").draft.name, "d");
  }
  EXPECT_TRUE(reused)
      << "no version reused the first one's inode, size and times: the test proved nothing";
}

// The temporaries in `dir`.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename());
  }
  return found;
}

TEST(Store, KillNineDuringWritesNeverLosesOrCorruptsTheState) {
  TempDir dir;
  open_store(dir.path).read();
  const fs::path progress = dir.path / "progress";
  std::mt19937 random(1234);
  long long confirmed = 0;
  std::size_t litter = 0;
  for (int round = 0; round < 60; ++round) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GT(pid, -1);
    if (pid == 0) {
      ::close(report[0]);
      host::Store store = open_store(dir.path);
      for (;;) {
        const host::State stored = **store.update([](const host::State& s) {
          host::State next = s;
          tally(next, "counter") = tally(s, "counter") + 1;
          return next;
        });
        const long long counter = tally(stored, "counter");
        if (::write(report[1], &counter, sizeof counter) != sizeof counter) ::_exit(1);
      }
    }
    ::close(report[1]);
    ASSERT_GT(pid, 0);  // never kill(-1, …)
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % 60000));
    ::kill(pid, SIGKILL);
    long long counter = 0;
    while (::read(report[0], &counter, sizeof counter) == sizeof counter) confirmed = counter;
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    // The file always reads as a whole state, holding at least every reported write.
    std::ifstream in(dir.path / "session.json");
    const Json stored = Json::parse(in, nullptr, false);
    ASSERT_FALSE(stored.is_discarded()) << "round " << round;
    const auto state = host::state_from_json(stored);
    ASSERT_TRUE(state.has_value()) << "round " << round;
    const long long on_disk = tally(*state, "counter");
    EXPECT_GE(on_disk, confirmed) << "round " << round;
    EXPECT_LE(on_disk, confirmed + 1) << "round " << round;
    confirmed = on_disk;
    // What the killed writer left is gone once the next tool has opened the store.
    litter += temporaries(dir.path).size();
    open_store(dir.path);
    EXPECT_EQ(temporaries(dir.path), std::vector<std::string>()) << "round " << round;
  }
  std::cout << litter << " temporaries left by " << 60 << " kills were removed\n";
  EXPECT_GT(confirmed, 5) << "the writers made progress";
}

}  // namespace
