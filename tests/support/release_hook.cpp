#include "tests/support/release_hook.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<void (*)(void*)> release_hook{nullptr};

void release(void* block) noexcept {
  if (auto* hook = release_hook.load(); hook != nullptr && block != nullptr) hook(block);
  std::free(block);
}

}  // namespace

void test_support::set_release_hook(void (*hook)(void* block)) { release_hook = hook; }

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
