// Fixed-width text fields: NUL-terminated texts whose width includes the
// terminator, as the records and files hold them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Copies `from` into a field of `size` bytes, cut to what the field holds, and
// terminates it. Returns the number of characters copied.
inline size_t CopyText(char* field, size_t size, std::string_view from) {
  if (size == 0) return 0;
  size_t n = from.size() < size - 1 ? from.size() : size - 1;
  std::memcpy(field, from.data(), n);
  field[n] = '\0';
  return n;
}

// The text of a field of `size` bytes that may lack its terminator.
inline std::string_view FieldText(const char* field, size_t size) {
  return std::string_view(field, strnlen(field, size));
}
