/*
 * Tests the updater's pure helpers: reading the new hall's size from the version file, building
 * the download address from the home page, turning byte counts into a percentage, and judging an
 * ELF header. Each table-driven test passes every case to its helper and prints the input when a
 * case fails. The ELF test uses the running test program's own header as the accepted case and
 * changes single fields to produce each rejection.
 */
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "zanvo/updater/update.h"

namespace zanvo::updater {
namespace {

// Reads at most 64 bytes, enough for a 64-bit ELF header, then shrinks the vector to what was read
// so a short file gives a short header.
std::vector<uint8_t> OwnElfHeader() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<uint8_t> head(64);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

TEST(UpdaterHallSize, ReadsTheSecondNumberLikeTheVersionFileReader) {
  struct Case {
    const char* text;
    std::optional<int64_t> size;
  } cases[] = {
      {"1.13\n2345678\n8 12 40\n", 2345678},
      {"  1.13   \t 77", 77},
      {"1.13 +512 rest", 512},
      {"1.13\n2345678.000000\n", 2345678},  // "%d" stops at the point
      {"1.13\n0\n", std::nullopt},           // nothing published
      {"1.13\n-5\n", std::nullopt},
      {"1.13\n999999999999\n", std::nullopt},  // beyond any hall
      {"1.13\n", std::nullopt},
      {"1.13 abc", std::nullopt},
      {"abc 100", std::nullopt},
      {"", std::nullopt},
  };
  // Only a positive second number within range yields a size; zero, negative, absent or
  // non-numeric second tokens give nullopt.
  for (const auto& c : cases) EXPECT_EQ(ParseHallSize(c.text), c.size) << c.text;
}

TEST(UpdaterHallSize, ReadsTheFile) {
  // The process id in the folder name keeps parallel test runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("upd_size_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "G5.dat") << "1.13\n4096\n3 4 5\n0 -1 0 1.00 http://h/ 0 000 Zanvo\n";
  EXPECT_EQ(ReadHallSize(dir / "G5.dat"), 4096);
  // A missing file gives nullopt instead of an error.
  EXPECT_EQ(ReadHallSize(dir / "missing.dat"), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(UpdaterUrl, UsesTheHomePageSiteOverHttpOnly) {
  // Only the scheme and host with port are kept; the path and query are dropped and the fixed hall
  // path is appended.
  EXPECT_EQ(HallDownloadUrl("http://example.org:8080/index.html"), "http://example.org:8080/Zanvo/Zanvo1.exe");
  EXPECT_EQ(HallDownloadUrl("https://example.org"), "https://example.org/Zanvo/Zanvo1.exe");
  EXPECT_EQ(HallDownloadUrl("HTTP://Example.org/a?b"), "HTTP://Example.org/Zanvo/Zanvo1.exe");
  // Schemes other than http or https, in any letter case, and inputs without a scheme give an
  // empty address.
  EXPECT_EQ(HallDownloadUrl("file:///etc/passwd"), "");
  EXPECT_EQ(HallDownloadUrl("ftp://example.org/"), "");
  EXPECT_EQ(HallDownloadUrl("index.html"), "");
  EXPECT_EQ(HallDownloadUrl(""), "");
}

TEST(UpdaterPercent, NeverShowsCompleteBeforeTheLastByte) {
  struct Case {
    int64_t received, expected;
    int percent;
  } cases[] = {{0, 100, 0},       {1, 100, 1},       {50, 200, 25},  {999, 1000, 99},
               {9999, 10000, 99}, {10000, 10000, 100}, {5, 0, 0},    {-1, 10, 0}};
  // The percentage rounds down, so 9999 of 10000 is 99 and 100 appears only at the last byte; a
  // zero total or negative count gives 0.
  for (const auto& c : cases) EXPECT_EQ(UpdatePercent(c.received, c.expected), c.percent) << c.received;
}

TEST(UpdaterElfCheck, AcceptsOnlyExecutablesOfThisMachine) {
  std::vector<uint8_t> own = OwnElfHeader();
  // At least 64 bytes are needed so the patches at offsets 16 and 18 land inside the header.
  ASSERT_GE(own.size(), 64u);
  EXPECT_EQ(CheckElfHeader(own.data(), own.size()), ElfVerdict::Ok);

  // Copies the good header and overwrites bytes starting at offset, changing one field per case.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> h = own;
    for (size_t i = 0; i < bytes.size(); ++i) h[offset + i] = bytes[i];
    return h;
  };
  // Byte 18 starts e_machine; choosing MIPS when this machine is SPARC makes the value always
  // differ from the own one.
  uint16_t otherMachine = own[18] == EM_SPARC ? EM_MIPS : EM_SPARC;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    ElfVerdict verdict;
  } cases[] = {
      {"windows program", patched(0, {'M', 'Z', 0x90, 0}), ElfVerdict::NotElf},
      {"script", patched(0, {'#', '!', '/', 'b'}), ElfVerdict::NotElf},
      {"other word size", patched(EI_CLASS, {static_cast<uint8_t>(own[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64)}),
       ElfVerdict::WrongClass},
      {"other byte order", patched(EI_DATA, {static_cast<uint8_t>(own[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB)}),
       ElfVerdict::WrongByteOrder},
      {"other machine", patched(18, {static_cast<uint8_t>(otherMachine & 0xff), static_cast<uint8_t>(otherMachine >> 8)}),
       ElfVerdict::WrongMachine},
      {"object file", patched(16, {ET_REL, 0}), ElfVerdict::NotExecutable},
      {"core dump", patched(16, {ET_CORE, 0}), ElfVerdict::NotExecutable},
      {"identification only", std::vector<uint8_t>(own.begin(), own.begin() + EI_NIDENT), ElfVerdict::TooShort},
      {"four bytes", std::vector<uint8_t>(own.begin(), own.begin() + 4), ElfVerdict::TooShort},
      {"empty", {}, ElfVerdict::TooShort},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckElfHeader(c.data.data(), c.data.size()), c.verdict) << c.name;
}

}  // namespace
}  // namespace zanvo::updater
