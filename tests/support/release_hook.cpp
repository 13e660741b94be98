#include "tests/support/release_hook.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::atomic<void (*)(void*, std::size_t)> release_hook{nullptr};

// Every live block sits in one list, behind a header, so that a test can search the live heap.
// Blocks are zeroed when handed out and when taken back, so a reused block never shows what an
// earlier owner (or a library's freed buffer) left there.
struct BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
  std::size_t size;
  std::size_t unused;  // keeps the block 16-byte aligned
};
std::mutex live_mutex;
BlockHeader live{&live, &live, 0, 0};

}  // namespace

void test_support::set_release_hook(void (*hook)(void* block, std::size_t size)) {
  release_hook = hook;
}

bool test_support::live_heap_holds(std::string_view secret) {
  std::lock_guard lock(live_mutex);
  for (const BlockHeader* block = live.next; block != &live; block = block->next) {
    const std::string_view bytes(reinterpret_cast<const char*>(block + 1), block->size);
    if (bytes.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

void* operator new(std::size_t size) {
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr) throw std::bad_alloc();
  block->size = size;
  std::memset(block + 1, 0, size);
  std::lock_guard lock(live_mutex);
  block->previous = &live;
  block->next = live.next;
  live.next->previous = block;
  live.next = block;
  return block + 1;
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = static_cast<BlockHeader*>(pointer) - 1;
  if (auto* hook = release_hook.load()) hook(pointer, block->size);
  {
    std::lock_guard lock(live_mutex);
    block->previous->next = block->next;
    block->next->previous = block->previous;
  }
  std::memset(block, 0, sizeof(BlockHeader) + block->size);
  std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
