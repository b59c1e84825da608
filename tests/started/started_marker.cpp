// A stand-in for a program that another one starts (the new hall the updater
// starts): it notes its working folder and argument count in "started.txt"
// there, then ends.
#include <unistd.h>

#include <cstdio>

int main(int argc, char**) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return 1;
  std::FILE* f = std::fopen("started.txt.part", "w");
  if (!f) return 1;
  std::fprintf(f, "%s\n%d\n", cwd, argc - 1);
  if (std::fclose(f) != 0) return 1;
  // Renamed into place whole: a reader never sees half of it.
  return std::rename("started.txt.part", "started.txt") == 0 ? 0 : 1;
}
