// Lets a test look at every heap block at the moment it goes back to the allocator, for the
// wipe tests (no secret may be released readable). Linking the release_hook library replaces
// the global operator new and delete of the whole program; the sanitizers' runtimes own those,
// so it is linked only into programs built without a sanitizer.
#pragma once

namespace test_support {

// Called with every block that operator delete releases, just before it is freed; nullptr for
// none. The hook runs on whichever thread releases the block.
void set_release_hook(void (*hook)(void* block));

}  // namespace test_support
