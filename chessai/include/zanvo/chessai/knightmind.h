#pragma once
/*
 * knightmind: the chess AI library for practice games.
 *
 * libknightmind.so exports exactly these five C functions. The Windows
 * originals were stdcall exports named _Dll_Ai_Init@0, _Dll_Ai_NewGame@0,
 * _Dll_Ai_Undo@0 and _Dll_Chess_AI@4; on Linux they are plain C symbols.
 *
 * Order of use: Dll_Ai_Init once, Dll_Ai_NewGame at the start of every
 * practice game, then for every computer move Dll_Chess_AI with the board as
 * it stood before the player's last move and that move; Dll_Ai_Undo after the
 * front-end took back a move pair. Everything runs on the caller's thread.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KNIGHTMIND_BUILDING)
#define KNIGHTMIND_API __attribute__((visibility("default")))
#else
#define KNIGHTMIND_API
#endif

/* Allocates the tables, fills the ray and distance tables and loads the
 * opening book. Returns 1 on success, 0 when an allocation failed (then
 * nothing stays allocated). */
KNIGHTMIND_API int Dll_Ai_Init(void);

/* Starts a new game: start position, empty game list, cleared transposition
 * table, fresh keys, the AI playing black; reloads the opening book. */
KNIGHTMIND_API void Dll_Ai_NewGame(void);

/* Takes back the last move of the AI's game list and, if one is left, the one
 * before it. Does nothing with an empty game list. */
KNIGHTMIND_API void Dll_Ai_Undo(void);

/* io: 66 int32.
 *  in  [0..63]  the chess module's board before the player's last move
 *               (-1 empty, 2 x type + colour, types pawn 0 .. king 5), a1 = 0;
 *  in  [64],[65] from- and to-square of the player's last move (equal: none);
 *  out [0],[1]  from- and to-square of the AI's move, -1 and -1 when none.
 * Returns the AI's from-square or -1. */
KNIGHTMIND_API int Dll_Chess_AI(int32_t* io);

/* Practice levels. Dll_Ai_NewGame reads the level of the game it starts
 * from the environment variable KNIGHTMIND_LEVEL: "1" (beginner) to "5" (full
 * strength). Lower levels search less deep on a shorter clock; without the
 * variable, or with any other value, the game is played at full strength with
 * the specified search limits. The variable is read on the caller's thread;
 * set it there, before the call. */
#define KNIGHTMIND_LEVEL_VARIABLE "KNIGHTMIND_LEVEL"
enum { KNIGHTMIND_LEVEL_MIN = 1, KNIGHTMIND_LEVEL_MAX = 5 };

/* The AI always plays black. A front-end that lets it play white hands it
 * the board mirrored - ranks turned, colours exchanged - and turns its answer
 * back the same way; a move of the AI's first call then opens the game. */
static inline int KM_MirrorSquare(int square) { return square ^ 56; }
static inline int KM_MirrorPiece(int code) { return code < 0 ? code : code ^ 1; }

/* The message pump. The search calls pump once per move examined while it
 * has not timed out, on the caller's thread, so that the front-end's window
 * keeps painting while the computer thinks (a plain library cannot reach the
 * caller's event loop itself). NULL, the default, switches pumping off. The
 * pump must not call back into knightmind. */
typedef void (*KnightmindPump)(void);
KNIGHTMIND_API void Dll_Ai_SetPump(KnightmindPump pump);

#ifdef __cplusplus
}
#endif
