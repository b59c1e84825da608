// zanvo-helpbench: reads a generated 1 MiB help file made mostly of escapes
// (hex characters, Unicode characters, style switches, nested groups and
// skipped pictures) with the help pages' reader and prints the time per
// pass. Usage: zanvo-helpbench [size in KiB] [passes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zanvo/ui/rtf_reader.h"

namespace {

std::string MakeHelpFile(size_t bytes) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  const char* pieces[] = {"\\'e9",       "\\u8364?",       "\\b bold\\b0 ", "{\\i it}",
                          "\\cf1 r\\cf0 ", "\\{\\}\\\\",      "\\fs28 x\\fs20 ", "{\\*\\x hidden}",
                          "{\\pict 0a0b}", "\\par ",          "word ",          "\\ul u\\ulnone "};
  size_t k = 0;
  while (rtf.size() < bytes) rtf += pieces[k++ % (sizeof pieces / sizeof *pieces)];
  rtf += "}";
  return rtf;
}

}  // namespace

int main(int argc, char** argv) {
  size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  int passes = argc > 2 ? std::atoi(argv[2]) : 5;
  if (kib == 0 || passes <= 0) {
    std::fprintf(stderr, "usage: %s [size in KiB] [passes]\n", argv[0]);
    return 2;
  }
  std::string rtf = MakeHelpFile(kib * 1024);
  double best = 1e9;
  size_t runs = 0, text = 0;
  for (int i = 0; i < passes; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::vector<zanvo::RtfRun> out = zanvo::ReadRtf(rtf);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ms);
    runs = out.size();
    text = 0;
    for (const auto& r : out) text += r.text.size();
  }
  std::printf("input %zu bytes, %zu runs, %zu bytes of text, best of %d passes: %.1f ms\n", rtf.size(), runs, text,
              passes, best);
  return 0;
}
