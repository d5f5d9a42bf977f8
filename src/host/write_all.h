#pragma once

// Writing the whole of a text to a descriptor that blocks: again after a signal and after a
// short write.

#include <string_view>

namespace korvex {

// 0 once every byte is written; else the error of the write that failed (EIO where a write
// took nothing).
int writeAll(int fd, std::string_view bytes);

}  // namespace korvex
