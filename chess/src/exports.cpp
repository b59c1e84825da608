// The 38 flat exports. One game per process: every export works on the one
// module instance below, which also stops the reader thread when the library
// is unloaded without CHESS_Game_Delete.
#include "zanvo/chess/knightcore.h"

#include "link.h"
#include "rules.h"

namespace {

// rules is declared before link because link is built with a reference to it. Members are
// destroyed in reverse order, so the link, whose destructor calls stop(), goes before the rules it
// refers to.
struct Module {
  zanvo::chess::Rules rules;
  zanvo::chess::HallLink link{rules};
};

// Built on the first export call, and destroyed when the library unloads or the process exits.
// Destroying it runs ~HallLink, which stops and joins the reader thread even if CHESS_Game_Delete
// was never called.
Module& module() {
  static Module m;
  return m;
}

zanvo::chess::Rules& rules() { return module().rules; }
zanvo::chess::HallLink& link() { return module().link; }

}  // namespace

void CHESS_Server_Init(void) { link().serverInit(); }
void CHESS_Game_LoadOver(void) { link().loadOver(); }
int CHESS_GameNet_GameOption(int32_t* options3) { return link().gameOption(options3); }
int CHESS_Game_Begin(int32_t* gameStartInfo) { return link().gameBegin(gameStartInfo); }
// Goes straight to the rules with the given side. CHESS_Game_Begin also resets the rules itself,
// with the side it reads from the game start.
void CHESS_GameNet_Init(int side) { rules().reset(side); }
void CHESS_GameNet_Clear(void) { link().clear(); }

void CHESS_SetupBoard(void) { rules().setupBoard(); }
int CHESS_Turn(void) { return rules().turn(); }
// The first argument is accepted only to match the exported signature and is never read.
int CHESS_GetBoard(int, int viewSquare) { return rules().getBoard(viewSquare); }
void CHESS_SetBoard(int square, int piece) { rules().setBoard(square, piece); }
int CHESS_Check(int32_t* move, char* recordText) { return rules().check(move, recordText); }
int CHESS_kingInCheck(int piece) { return rules().kingInCheck(piece); }
int CHESS_NotBeCtrol(int piece, int square) { return rules().notBeControlled(piece, square); }
// CHESS_SetBoard2 and CHESS_ReSetBoard2 map onto saveSnapshot and restoreSnapshot of the same
// Rules object.
void CHESS_SetBoard2(void) { rules().saveSnapshot(); }
void CHESS_ReSetBoard2(void) { rules().restoreSnapshot(); }

void CHESS_modifyRec(int row, int piece, char* recordText) { rules().modifyRecord(row, piece, recordText); }
void CHESS_ReBoard(int n, char* recordText) { rules().replay(n, recordText); }

void CHESS_Send(const int32_t* move) { link().sendMove(move); }
int CHESS_LoadSHR(int32_t* move) { return link().loadMove(move); }
void CHESS_Game_SendMoveBack(int a, int b, int c, int d) { link().sendTakeBack(a, b, c, d); }
int CHESS_Game_RecMoveBack(int32_t* out4) { return link().receiveTakeBack(out4); }
void CHESS_Game_SendTimeOut(int a, int b, int c, int d) { link().sendTimeOut(a, b, c, d); }
int CHESS_Game_RecTimeOut(int32_t* out4) { return link().receiveTimeOut(out4); }
void CHESS_GameNet_SendDraw(int side, int code) { link().sendDraw(side, code); }
int CHESS_GameNet_RecDraw(void) { return link().receiveDraw(); }
void CHESS_GameNet_Resend(const int32_t* state100) { link().sendResend(state100); }
int CHESS_GameNet_RecResend(int32_t* state100) { return link().receiveResend(state100); }
void CHESS_GameNet_SendRestart(void) { link().sendRestart(); }
int CHESS_GameNet_RecRestart(void) { return link().receiveRestart(); }
int CHESS_GameNet_InPhase(void) { return link().inPhase(); }

void CHESS_Game_ComputeRely(const float* rely) { link().setRely(rely); }
void CHESS_Game_SendResult(int won) { link().sendResult(won); }
int CHESS_GameNet_QuitGame(void) { return link().quitGame(); }
const char* CHESS_GameNet_PlayerName(int which) { return link().playerName(which); }
void CHESS_GameNet_FinalQuit(void) { link().finalQuit(); }
void CHESS_GameNet_Escape(void) { link().escape(); }
// stop() waits up to kDrainLimit for queued outgoing records, then joins the reader and drops the
// channel. A later call, including the one at unload, finds no channel and returns at once.
void CHESS_Game_Delete(void) { link().stop(); }
// The notice is created when the HallLink is constructed, so any earlier export call has already
// made it. It returns -1 when creation failed.
int CHESS_GameNet_Notifier(void) { return link().noticeHandle(); }
