// The exported calls of libknightmind.so. Only these five symbols leave the
// library (visibility attributes plus a linker version script).
#include <cstdlib>
#include <new>

#include "engine.h"
#include "zanvo/chessai/knightmind.h"

namespace {
zanvo::knightmind::Engine* g_engine = nullptr;
KnightmindPump g_pump = nullptr;
}  // namespace

extern "C" {

KNIGHTMIND_API int Dll_Ai_Init(void) {
  if (g_engine != nullptr) return 1;
  auto* engine = new (std::nothrow) zanvo::knightmind::Engine;
  if (engine == nullptr) return 0;
  if (!engine->Init()) {
    delete engine;
    return 0;
  }
  engine->SetPump(g_pump);
  g_engine = engine;
  return 1;
}

KNIGHTMIND_API void Dll_Ai_NewGame(void) {
  if (g_engine == nullptr) return;
  g_engine->NewGame();
  // Only a single digit within the levels counts; anything else keeps the
  // full strength.
  const char* level = std::getenv(KNIGHTMIND_LEVEL_VARIABLE);
  if (level != nullptr && level[0] >= '0' + KNIGHTMIND_LEVEL_MIN && level[0] <= '0' + KNIGHTMIND_LEVEL_MAX &&
      level[1] == '\0')
    g_engine->ApplyLevel(level[0] - '0');
}

KNIGHTMIND_API void Dll_Ai_Undo(void) {
  if (g_engine != nullptr) g_engine->UndoPair();
}

KNIGHTMIND_API int Dll_Chess_AI(int32_t* io) {
  if (io == nullptr) return -1;
  if (g_engine == nullptr) {
    io[0] = io[1] = -1;
    return -1;
  }
  return g_engine->ChessAI(io);
}

KNIGHTMIND_API void Dll_Ai_SetPump(KnightmindPump pump) {
  // Kept aside as well, so that a pump set before Dll_Ai_Init still counts.
  g_pump = pump;
  if (g_engine != nullptr) g_engine->SetPump(pump);
}

}  // extern "C"
