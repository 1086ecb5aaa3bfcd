// Stands in for a browser in the wine stage: registered as the http handler,
// it writes the arguments it was started with to the file named by its first
// argument, one a line as "[word]", after a line with their count.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fprintf(out, "%d\n", argc - 2);
  for (int i = 2; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 1;
}
