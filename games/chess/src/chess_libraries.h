#pragma once
// The two libraries the chess program runs on, loaded at run time the way any
// front-end would: dlopen by file name from a list of folders, dlsym of the
// plain export names.
#include <cstdint>
#include <string>
#include <vector>

#include "zanvo/chess/knightcore.h"

namespace zanvo::chessfe {

#define CHESSFE_KNIGHTCORE_EXPORTS(X)                                                             \
  X(CHESS_Server_Init) X(CHESS_Game_LoadOver) X(CHESS_GameNet_GameOption) X(CHESS_Game_Begin)    \
  X(CHESS_GameNet_Init) X(CHESS_GameNet_Clear) X(CHESS_SetupBoard) X(CHESS_Turn)                  \
  X(CHESS_GetBoard) X(CHESS_SetBoard) X(CHESS_Check) X(CHESS_kingInCheck) X(CHESS_NotBeCtrol)     \
  X(CHESS_SetBoard2) X(CHESS_ReSetBoard2) X(CHESS_modifyRec) X(CHESS_ReBoard) X(CHESS_Send)       \
  X(CHESS_LoadSHR) X(CHESS_Game_SendMoveBack) X(CHESS_Game_RecMoveBack)                           \
  X(CHESS_Game_SendTimeOut) X(CHESS_Game_RecTimeOut) X(CHESS_GameNet_SendDraw)                    \
  X(CHESS_GameNet_RecDraw) X(CHESS_GameNet_Resend) X(CHESS_GameNet_RecResend)                     \
  X(CHESS_GameNet_SendRestart) X(CHESS_GameNet_RecRestart) X(CHESS_GameNet_InPhase)               \
  X(CHESS_Game_ComputeRely) X(CHESS_Game_SendResult) X(CHESS_GameNet_QuitGame)                    \
  X(CHESS_GameNet_PlayerName) X(CHESS_GameNet_FinalQuit) X(CHESS_GameNet_Escape)                  \
  X(CHESS_Game_Delete) X(CHESS_GameNet_Notifier)

// knightcore's exports, resolved from libknightcore.so.
struct Knightcore {
#define CHESSFE_KC_MEMBER(name) decltype(&::name) name = nullptr;
  CHESSFE_KNIGHTCORE_EXPORTS(CHESSFE_KC_MEMBER)
#undef CHESSFE_KC_MEMBER
};

// knightmind's exports, resolved from libknightmind.so. SetPump is optional:
// without it the window only repaints between the computer's moves.
struct Knightmind {
  using Pump = void (*)();
  int (*Dll_Ai_Init)() = nullptr;
  void (*Dll_Ai_NewGame)() = nullptr;
  void (*Dll_Ai_Undo)() = nullptr;
  int (*Dll_Chess_AI)(int32_t* io) = nullptr;
  void (*Dll_Ai_SetPump)(Pump pump) = nullptr;
};

inline constexpr const char* kKnightcoreFile = "libknightcore.so";
inline constexpr const char* kKnightmindFile = "libknightmind.so";

// Where the libraries are looked for: the program's own folder first, then
// the build's library folder (so the program runs straight from a build).
std::vector<std::string> DefaultLibraryFolders();

class ChessLibraries {
 public:
  ChessLibraries() = default;
  ~ChessLibraries();
  ChessLibraries(const ChessLibraries&) = delete;
  ChessLibraries& operator=(const ChessLibraries&) = delete;

  // Loads both libraries from the first folder holding each. On failure
  // `error` names the library and the reason, and nothing stays loaded.
  bool load(const std::vector<std::string>& folders, std::string& error);

  // The AI is optional for networked play: a missing or broken knightmind
  // only switches practice games off.
  bool hasAi() const { return aiHandle_ != nullptr; }
  const std::string& aiError() const { return aiError_; }

  const Knightcore& core() const { return core_; }
  // Replaces calls of the loaded knightcore with stand-ins: tests put an
  // in-memory hall link in front of the real rules. Takes effect for windows
  // created afterwards.
  void replaceCore(const Knightcore& core) { core_ = core; }
  const Knightmind& ai() const { return ai_; }

 private:
  void unload();
  bool loadAi(const std::vector<std::string>& folders);

  void* coreHandle_ = nullptr;
  void* aiHandle_ = nullptr;
  Knightcore core_;
  Knightmind ai_;
  std::string aiError_;
};

}  // namespace zanvo::chessfe
