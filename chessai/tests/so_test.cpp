// The built libknightmind.so: its exports, loaded with dlopen() the way a
// chess front-end loads it, and driven through them.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine.h"
#include "zanvo/chessai/knightmind.h"

namespace {

using InitFn = int (*)();
using VoidFn = void (*)();
using ChessAIFn = int (*)(int32_t*);
using SetPumpFn = void (*)(KnightmindPump);

const std::set<std::string> kExports = {"Dll_Ai_Init", "Dll_Ai_NewGame", "Dll_Ai_Undo", "Dll_Chess_AI",
                                        "Dll_Ai_SetPump"};

// The defined global and weak symbols of the dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> data(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  std::set<std::string> out;
  if (data.size() < sizeof(Elf64_Ehdr)) return out;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(data.data());
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(data.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strtab = sh[sh[i].sh_link];
    const char* names = data.data() + strtab.sh_offset;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(data.data() + sh[i].sh_offset);
    const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 1; k < count; ++k) {
      const Elf64_Sym& s = syms[k];
      const int bind = ELF64_ST_BIND(s.st_info);
      if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      out.insert(names + s.st_name);
    }
  }
  return out;
}

class SharedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(KNIGHTMIND_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    init = reinterpret_cast<InitFn>(dlsym(handle, "Dll_Ai_Init"));
    newGame = reinterpret_cast<VoidFn>(dlsym(handle, "Dll_Ai_NewGame"));
    undo = reinterpret_cast<VoidFn>(dlsym(handle, "Dll_Ai_Undo"));
    chessAI = reinterpret_cast<ChessAIFn>(dlsym(handle, "Dll_Chess_AI"));
    setPump = reinterpret_cast<SetPumpFn>(dlsym(handle, "Dll_Ai_SetPump"));
    ASSERT_NE(nullptr, init);
    ASSERT_NE(nullptr, newGame);
    ASSERT_NE(nullptr, undo);
    ASSERT_NE(nullptr, chessAI);
    ASSERT_NE(nullptr, setPump);
    cwd = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(cwd);
    // The library stays loaded: its engine is module-wide, as in the original.
  }
  // The start position in the chess module's codes.
  static void StartBoard(int32_t* io) {
    const int back[8] = {3, 1, 2, 4, 5, 2, 1, 3};  // rook knight bishop queen king ...
    for (int i = 0; i < 64; ++i) io[i] = -1;
    for (int c = 0; c < 8; ++c) {
      io[c] = 2 * back[c];
      io[8 + c] = 0;
      io[48 + c] = 1;
      io[56 + c] = 2 * back[c] + 1;
    }
  }
  // Is from-to a legal black move after 1. e4?
  static bool LegalAfterE4(int from, int to) {
    zanvo::knightmind::Engine e;
    if (!e.Init()) return false;
    e.NewGame();
    int side = 0;
    zanvo::knightmind::LoadFen(e, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", &side);
    for (const auto& l : zanvo::knightmind::LegalMoves(e, side))
      if (l.from == from && l.to == to) return true;
    return false;
  }
  void* handle = nullptr;
  InitFn init = nullptr;
  VoidFn newGame = nullptr;
  VoidFn undo = nullptr;
  ChessAIFn chessAI = nullptr;
  SetPumpFn setPump = nullptr;
  std::filesystem::path cwd;
};

TEST_F(SharedLibraryTest, ExportsExactlyTheFiveFunctions) {
  EXPECT_EQ(kExports, DefinedDynamicSymbols(KNIGHTMIND_SO_PATH));
  // Nothing of the engine is reachable by name.
  EXPECT_EQ(nullptr, dlsym(handle, "_ZN5zanvo10knightmind6Engine4InitEv"));
}

TEST_F(SharedLibraryTest, CallsBeforeInitAndNewGameAreHarmless) {
  // The library may already be initialised by an earlier test in this
  // process; these calls must not crash either way.
  int32_t io[66];
  StartBoard(io);
  io[64] = io[65] = 12;
  undo();
  setPump(nullptr);
  EXPECT_EQ(1, init());
  EXPECT_EQ(1, init());  // a second start-up keeps the first
}

TEST_F(SharedLibraryTest, AfterE4ThePlayedReplyIsLegal) {
  ASSERT_EQ(1, init());
  // From the source folder the opening book "chess.dat" answers at once.
  std::filesystem::current_path(KNIGHTMIND_SOURCE_DIR);
  newGame();
  int32_t io[66];
  StartBoard(io);
  io[64] = 12;
  io[65] = 28;
  const int r = chessAI(io);
  ASSERT_GE(r, 0);
  EXPECT_EQ(r, io[0]);
  EXPECT_TRUE(LegalAfterE4(io[0], io[1])) << io[0] << "-" << io[1];
  // Take the pair back; the game list is then empty and a second undo is a
  // no-op.
  undo();
  undo();
}

TEST_F(SharedLibraryTest, SearchesWithoutBookAndPumpsMessages) {
  // The library looks in its installed data folder before the working
  // folder: a book there would answer at once and nothing here would be
  // checked.
  ASSERT_FALSE(std::filesystem::exists(KNIGHTMIND_DATA_DIR "/chess.dat"))
      << "an installed opening book at " KNIGHTMIND_DATA_DIR " answers instead of the search";
  ASSERT_EQ(1, init());
  // A folder without "chess.dat": no book, so the reply comes from a search
  // under the default clock (a few seconds).
  const auto dir = std::filesystem::temp_directory_path() / ("knightmind_nobook_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  static int pumped = 0;
  pumped = 0;
  setPump([] { ++pumped; });
  newGame();
  int32_t io[66];
  StartBoard(io);
  io[64] = 12;
  io[65] = 28;
  const int r = chessAI(io);
  setPump(nullptr);
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  ASSERT_GE(r, 0);
  EXPECT_TRUE(LegalAfterE4(io[0], io[1])) << io[0] << "-" << io[1];
  EXPECT_GT(pumped, 100);
}

}  // namespace
