// Overwrites secrets with zeros before their memory goes back to the allocator: the bytes in
// use and then the whole allocated capacity, so nothing of an earlier, longer content lingers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace common {

// Zeroes n bytes in a way the optimiser may not drop.
void secure_zero(void* data, std::size_t n);

// Zeroes the text's length, then its whole capacity (and the terminator), and empties it.
// The capacity is kept, so the caller may still release or reuse the buffer.
void secure_wipe(std::string& text);

template <class Byte>
void secure_wipe(std::vector<Byte>& bytes) {
  secure_zero(bytes.data(), bytes.size() * sizeof(Byte));
  secure_zero(bytes.data(), bytes.capacity() * sizeof(Byte));
  bytes.clear();
}

}  // namespace common
