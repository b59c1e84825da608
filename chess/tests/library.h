#pragma once
// Loads the built knightcore the way a front-end does: dlopen by path and
// dlsym of the plain export names.
#include <string>
#include <vector>

#include "zanvo/chess/knightcore.h"

#define KNIGHTCORE_EXPORTS(X)                                                                      \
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

struct Knightcore {
#define KC_MEMBER(name) decltype(&::name) name = nullptr;
  KNIGHTCORE_EXPORTS(KC_MEMBER)
#undef KC_MEMBER
  void* handle = nullptr;
  std::vector<std::string> missing;  // names dlsym could not resolve
};

// Loads the library once per process; `error` gets dlerror() on failure.
Knightcore* LoadKnightcore(const char* path, std::string& error);
std::vector<std::string> KnightcoreExportNames();
