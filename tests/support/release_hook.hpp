// Lets a test look at every heap block at the moment it goes back to the allocator, and search
// the blocks still live, for the wipe tests (no secret may be released readable, or linger).
// Linking the release_hook library replaces the global operator new and delete of the whole
// program; the sanitizers' runtimes own those, so it is linked only into programs built without
// a sanitizer.
#pragma once

#include <cstddef>
#include <string_view>

namespace test_support {

// Called with every block that operator delete releases (and the size it was asked for), just
// before it is freed; nullptr for none. The hook runs on whichever thread releases the block.
void set_release_hook(void (*hook)(void* block, std::size_t size));

// Whether any block that operator new handed out and operator delete has not yet taken back
// holds `secret`.
bool live_heap_holds(std::string_view secret);

}  // namespace test_support
