#pragma once
// knightcore: the chess rules, the game record and the chess side of the
// hall link, as flat C functions for the chess front-end. Front-ends load the
// library at run time and resolve these plain names; the declarations here
// give them (and the tests) the exact signatures.
#include <stdint.h>

#ifdef __cplusplus
#define KNIGHTCORE_EXTERN_C extern "C"
#else
#define KNIGHTCORE_EXTERN_C
#endif

#if defined(KNIGHTCORE_BUILDING)
#define KNIGHTCORE_API KNIGHTCORE_EXTERN_C __attribute__((visibility("default")))
#else
#define KNIGHTCORE_API KNIGHTCORE_EXTERN_C
#endif

// Piece codes: -1 empty, 2 * type + colour (type 0 pawn .. 5 king, colour 0
// white, 1 black). Squares 0..63, a1 = 0, h8 = 63.
enum {
  KC_EMPTY = -1,
  KC_WHITE_PAWN = 0,
  KC_BLACK_PAWN = 1,
  KC_WHITE_KNIGHT = 2,
  KC_BLACK_KNIGHT = 3,
  KC_WHITE_BISHOP = 4,
  KC_BLACK_BISHOP = 5,
  KC_WHITE_ROOK = 6,
  KC_BLACK_ROOK = 7,
  KC_WHITE_QUEEN = 8,
  KC_BLACK_QUEEN = 9,
  KC_WHITE_KING = 10,
  KC_BLACK_KING = 11,
};

// Piece arithmetic. Plain C helpers beside the codes; nothing here is an
// export of the library.
static inline int KC_PieceType(int code) { return code < 0 ? -1 : code / 2; }
static inline int KC_PieceColour(int code) { return code < 0 ? -1 : code % 2; }
static inline int KC_MakePiece(int type, int colour) { return 2 * type + colour; }
enum { KC_PAWN = 0, KC_KNIGHT = 1, KC_BISHOP = 2, KC_ROOK = 3, KC_QUEEN = 4, KC_KING = 5 };

// MoveRecord: 15 int32. Fields the module reads or writes:
//   [0] out promotion flag, [1] out result, [2] in from, [3] in to,
//   [4] [5] in extra values, [6] out move count, [9] out cleared,
//   [10] in the mover's side. The other fields travel unchanged between the
//   players' modules and belong to the front-end.
enum { KC_MOVE_RECORD_INTS = 15 };
enum {
  KC_MOVE_PROMOTED = 0,
  KC_MOVE_RESULT = 1,
  KC_MOVE_FROM = 2,
  KC_MOVE_TO = 3,
  KC_MOVE_EXTRA1 = 4,
  KC_MOVE_EXTRA2 = 5,
  KC_MOVE_COUNT = 6,
  KC_MOVE_CLEARED = 9,
  KC_MOVE_SIDE = 10,
};
// RecordText: row r (r >= 1) occupies characters 13 * r .. 13 * r + 12.
enum { KC_RECORD_ROW = 13 };
// GameStartInfo: [0] own side, [1] side-1 player id, [2] mode, [3] option 3,
// [4] variant, [5] option 1, [6] option 4, [7] spectator flag.
enum { KC_GAME_START_INTS = 8 };
enum { KC_RESEND_INTS = 100 };
// A spectator refuses a resend whose move count ([6]) exceeds this, so a
// takeover never moves the next row past 13 * (KC_MAX_RESEND_MOVES + 2)
// characters of RecordText.
enum { KC_MAX_RESEND_MOVES = 10000 };

// ---- hall link --------------------------------------------------------------
KNIGHTCORE_API void CHESS_Server_Init(void);
KNIGHTCORE_API void CHESS_Game_LoadOver(void);
KNIGHTCORE_API int CHESS_GameNet_GameOption(int32_t* options3);
KNIGHTCORE_API int CHESS_Game_Begin(int32_t* gameStartInfo);
KNIGHTCORE_API void CHESS_GameNet_Init(int side);
KNIGHTCORE_API void CHESS_GameNet_Clear(void);

// ---- rules -------------------------------------------------------------------
KNIGHTCORE_API void CHESS_SetupBoard(void);
KNIGHTCORE_API int CHESS_Turn(void);
KNIGHTCORE_API int CHESS_GetBoard(int ignored, int viewSquare);
KNIGHTCORE_API void CHESS_SetBoard(int square, int piece);
KNIGHTCORE_API int CHESS_Check(int32_t* move, char* recordText);
KNIGHTCORE_API int CHESS_kingInCheck(int piece);
KNIGHTCORE_API int CHESS_NotBeCtrol(int piece, int square);
KNIGHTCORE_API void CHESS_SetBoard2(void);
KNIGHTCORE_API void CHESS_ReSetBoard2(void);

// ---- game record -------------------------------------------------------------
KNIGHTCORE_API void CHESS_modifyRec(int row, int piece, char* recordText);
KNIGHTCORE_API void CHESS_ReBoard(int n, char* recordText);

// ---- chess messages between the players' modules ----------------------------
KNIGHTCORE_API void CHESS_Send(const int32_t* move);
KNIGHTCORE_API int CHESS_LoadSHR(int32_t* move);
KNIGHTCORE_API void CHESS_Game_SendMoveBack(int a, int b, int c, int d);
KNIGHTCORE_API int CHESS_Game_RecMoveBack(int32_t* out4);
KNIGHTCORE_API void CHESS_Game_SendTimeOut(int a, int b, int c, int d);
KNIGHTCORE_API int CHESS_Game_RecTimeOut(int32_t* out4);
KNIGHTCORE_API void CHESS_GameNet_SendDraw(int side, int code);
KNIGHTCORE_API int CHESS_GameNet_RecDraw(void);
KNIGHTCORE_API void CHESS_GameNet_Resend(const int32_t* state100);
KNIGHTCORE_API int CHESS_GameNet_RecResend(int32_t* state100);
KNIGHTCORE_API void CHESS_GameNet_SendRestart(void);
KNIGHTCORE_API int CHESS_GameNet_RecRestart(void);
KNIGHTCORE_API int CHESS_GameNet_InPhase(void);

// ---- end of game ---------------------------------------------------------------
KNIGHTCORE_API void CHESS_Game_ComputeRely(const float* rely);
KNIGHTCORE_API void CHESS_Game_SendResult(int won);
KNIGHTCORE_API int CHESS_GameNet_QuitGame(void);
KNIGHTCORE_API const char* CHESS_GameNet_PlayerName(int which);
KNIGHTCORE_API void CHESS_GameNet_FinalQuit(void);
KNIGHTCORE_API void CHESS_GameNet_Escape(void);
KNIGHTCORE_API void CHESS_Game_Delete(void);

// ---- waiting -------------------------------------------------------------------
// An eventfd that becomes readable (POLLIN) whenever a message from the hall
// has been filed; read its 8 bytes to clear it, then call the Rec/Load
// exports. The front-end waits on it instead of polling them on a timer.
// -1 when the module could not make one.
KNIGHTCORE_API int CHESS_GameNet_Notifier(void);
