#include "common/secure_wipe.hpp"

#include <openssl/crypto.h>

namespace common {

void secure_zero(void* data, std::size_t n) {
  if (data != nullptr && n != 0) OPENSSL_cleanse(data, n);
}

void secure_wipe(std::string& text) {
  secure_zero(text.data(), text.size());
  // capacity() excludes the terminator, which the string keeps one byte past it.
  secure_zero(text.data(), text.capacity() + 1);
  text.clear();
}

}  // namespace common
