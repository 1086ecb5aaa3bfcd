// The generated text job that the output driver sends and the test expects.
#pragma once

#include <cstdio>
#include <string>

// Line i of the job: a numbered head, letters up to `length` bytes, ";\n".
inline std::string TextLine(int i, int length) {
  char head[32];
  std::snprintf(head, sizeof head, "L%06d:", i);
  std::string line = head;
  while (static_cast<int>(line.size()) < length - 2)
    line += static_cast<char>('A' + (i + line.size()) % 26);
  return line + ";\n";
}
