#include "zanvo/server/chess_referee.h"

#include <cstring>

#include "rules.h"
#include "zanvo/chess/knightcore.h"
#include "zanvo/chess/time_controls.h"
#include "zanvo/core/records.h"
#include "zanvo/server/rating.h"

namespace zanvo::server {

namespace {

// Bytes each message must have for the fields read from it, and the codes
// inside them, as the chess front-end writes them.
constexpr size_t kPayload = sizeof(NetHeader);
constexpr int kTakeBackAsk = 2, kTakeBackYes = 3;
constexpr int kDrawOffer = 1, kDrawAccept = 2, kDrawDecline = 3;
constexpr int kMaxTakeBack = 2;

int32_t IntAt(const uint8_t* data, size_t index) {
  int32_t v;
  std::memcpy(&v, data + kPayload + 4 * index, 4);
  return v;
}

int ColourOf(int piece) { return piece < 0 ? -1 : piece & 1; }

}  // namespace

ChessReferee::ChessReferee(Clock::time_point start) : rules_(std::make_unique<chess::Rules>()), turnSince_(start) {
  Rebuild();
}

void ChessReferee::Charge(Clock::time_point now) {
  if (now > turnSince_)
    usedMs_[turn_] += std::chrono::duration_cast<std::chrono::milliseconds>(now - turnSince_).count();
  turnSince_ = now;
}

int64_t ChessReferee::RemainingMs(int side, Clock::time_point now) const {
  if (side != 0 && side != 1) return 0;
  const chess::TimeControl& tc = chess::kTimeControls[control_];
  // The room's own control is 10 minutes, or 3 in a fast room, which the
  // server cannot tell apart: it allows the longer.
  const int64_t minutes = control_ == 0 ? chess::kRoomMinutes : tc.minutes;
  int64_t left = minutes * 60000 + int64_t{tc.incrementSeconds} * 1000 * movesMade_[side] - usedMs_[side];
  if (side == turn_ && now > turnSince_)
    left -= std::chrono::duration_cast<std::chrono::milliseconds>(now - turnSince_).count();
  return left;
}

bool ChessReferee::ClaimDue(Clock::time_point now) {
  if (claimOn_ < 0 || claimOn_ != turn_ || RemainingMs(claimOn_, now) > 0) return false;
  if (flagFell_ < 0) flagFell_ = claimOn_;
  claimOn_ = -1;
  return true;
}

ChessReferee::~ChessReferee() = default;

bool ChessReferee::PlayMove(const Move& m) {
  if (m.from < 0 || m.from > 63 || m.to < 0 || m.to > 63) return false;
  if (m.side != turn_ || ColourOf(rules_->board(m.from)) != m.side) return false;
  const bool pawn = KC_PieceType(rules_->board(m.from)) == KC_PAWN;
  // A pawn changing files onto an empty square takes en passant.
  const bool capture = rules_->board(m.to) >= 0 || (pawn && m.from % 8 != m.to % 8);
  int32_t mv[15] = {};
  mv[chess::kMoveFrom] = m.from;
  mv[chess::kMoveTo] = m.to;
  mv[chess::kMovePromotion] = -1;
  mv[chess::kMoveSide] = m.side;
  // A refused move may have touched the rule variables on its way out.
  rules_->saveSnapshot();
  if (rules_->check(mv, nullptr) != 1) {
    rules_->restoreSnapshot();
    return false;
  }
  if (mv[chess::kMovePromotion] == 1) {
    // As the receiving module does: a knight, bishop, rook or queen of the
    // mover's colour, anything else becomes a queen.
    int type = m.promotion >= 0 ? m.promotion / 2 : 4;
    if (ColourOf(m.promotion) != m.side || type < 1 || type > 4) type = 4;
    rules_->setBoard(m.to, 2 * type + m.side);
  }
  if (mv[chess::kMoveResult] != 0 && kingTakenBy_ < 0) kingTakenBy_ = mv[chess::kMoveResult] == 2 ? 0 : 1;
  turn_ = 1 - turn_;
  RecordPosition(m, pawn || capture);
  return true;
}

void ChessReferee::RecordPosition(const Move& m, bool irreversible) {
  // As the chess program records it, so that both count the same positions.
  chess::Position p;
  for (int s = 0; s < 64; ++s) p.board[static_cast<size_t>(s)] = static_cast<int8_t>(rules_->board(s));
  p.side = static_cast<int8_t>(turn_);
  p.castling = chess::CastlingAfter(history_.current().castling, m.from, m.to);
  if (KC_PieceType(rules_->board(m.to)) == KC_PAWN && (m.to - m.from == 16 || m.from - m.to == 16)) {
    // The square passed over counts only while a pawn of the side to move
    // can really take there.
    const int target = (m.from + m.to) / 2;
    const bool inCheck = KingAttacked(turn_);
    for (int beside : {m.to - 1, m.to + 1}) {
      if (beside < 0 || beside > 63 || beside / 8 != m.to / 8) continue;
      if (rules_->board(beside) == KC_MakePiece(KC_PAWN, turn_) && IsLegal(turn_, beside, target, inCheck))
        p.enPassant = static_cast<int8_t>(target);
    }
  }
  history_.push(p, irreversible);
}

void ChessReferee::Rebuild() {
  std::vector<Move> moves;
  moves.swap(moves_);
  rules_->reset(0);
  rules_->setupBoard();
  history_.reset(chess::StartPosition());
  turn_ = 0;
  kingTakenBy_ = -1;
  ruleDraw_ = chess::DrawRule::None;
  for (const Move& m : moves)
    if (PlayMove(m)) moves_.push_back(m);
}

bool ChessReferee::KingAttacked(int side) {
  const int king = side == 0 ? chess::kWhiteKing : chess::kBlackKing;
  for (int s = 0; s < 64; ++s)
    if (rules_->board(s) == king) return rules_->kingInCheck(king) == 1;
  return false;
}

bool ChessReferee::IsLegal(int side, int from, int to, bool inCheck) {
  // The front-end's test: the rules accept the move, the own king is not
  // left attacked, and a king does not castle out of check.
  const int piece = rules_->board(from);
  if (ColourOf(piece) != side || to == from || ColourOf(rules_->board(to)) == side) return false;
  if (inCheck && KC_PieceType(piece) == KC_KING && (to - from == 2 || from - to == 2)) return false;
  rules_->saveSnapshot();
  int32_t mv[15] = {};
  mv[chess::kMoveFrom] = from;
  mv[chess::kMoveTo] = to;
  mv[chess::kMoveSide] = side;
  const bool legal = rules_->check(mv, nullptr) == 1 && !KingAttacked(side);
  rules_->restoreSnapshot();
  return legal;
}

bool ChessReferee::HasLegalMove(int side) {
  const bool inCheck = KingAttacked(side);
  for (int from = 0; from < 64; ++from) {
    if (ColourOf(rules_->board(from)) != side) continue;
    for (int to = 0; to < 64; ++to)
      if (IsLegal(side, from, to, inCheck)) return true;
  }
  return false;
}

ChessReferee::Verdict ChessReferee::Judge(int side, uint32_t id, const uint8_t* data, size_t length,
                                          Clock::time_point now) {
  if (side != 0 && side != 1) return Verdict::Refuse;
  // Only the modules' own messages, at their own lengths: anything else is
  // another program's (or a flood) and means nothing to this game.
  const size_t bytes = chess::MessageBytes(id);
  if (bytes == 0 || length != bytes) return Verdict::Refuse;
  switch (id) {
    case chess::kMsgMove: {
      if (Ended()) return Verdict::Refuse;
      Move m{IntAt(data, chess::kMoveFrom), IntAt(data, chess::kMoveTo), IntAt(data, chess::kMoveSide),
             IntAt(data, chess::kMovePromotion)};
      if (m.side != side || m.side != turn_) return Verdict::Refuse;
      if (claimOn_ == side) {
        // Claimed: a move after the flag fell does not count; one before it
        // voids the claim.
        if (RemainingMs(side, now) <= 0) return Verdict::Refuse;
        claimOn_ = -1;
      }
      // The time since the last move is the mover's, whether or not the
      // move stands (the clock reads the same either way).
      Charge(now);
      if (!PlayMove(m)) return Verdict::Refuse;
      ++movesMade_[side];
      moves_.push_back(m);
      // A draw rule ends the game unless the move mated or stalemated: the
      // side to move reports it, and neither may move or claim after it.
      const chess::DrawRule rule = history_.drawRule();
      if (rule != chess::DrawRule::None && kingTakenBy_ < 0 && flagFell_ < 0 && !drawAgreed_ &&
          HasLegalMove(turn_)) {
        ruleDraw_ = rule;
        claimOn_ = -1;
      }
      // A move answers any open offer or request.
      drawOfferedBy_ = -1;
      takeBackAskedBy_ = -1;
      return Verdict::Relay;
    }
    case chess::kMsgTakeBack: {
      if (IntAt(data, 1) != side) return Verdict::Refuse;
      const int code = IntAt(data, 0), count = IntAt(data, 2), rows = IntAt(data, 3);
      if (code == kTakeBackAsk) {
        takeBackAskedBy_ = side;
        takeBackCount_ = count;
        takeBackRows_ = rows;
      } else if (code == kTakeBackYes) {
        // Both modules take back only what was asked, on the board both see.
        const int played = moves();
        if (takeBackAskedBy_ == 1 - side && count == takeBackCount_ && rows == takeBackRows_ && rows == played &&
            count >= 1 && count <= kMaxTakeBack && count <= played) {
          Charge(now);  // the time so far is the side's that was to move
          moves_.resize(static_cast<size_t>(played - count));
          Rebuild();
          claimOn_ = -1;
        }
        takeBackAskedBy_ = -1;
      } else if (code == chess::kTakeBackTimeControl) {
        // White's program names the time control before the first move;
        // after it the terms stand, or a side could rewrite the time
        // already used (and the flag it claims).
        if (side != 0 || started() || count < 0 || count >= chess::kTimeControlCount) return Verdict::Refuse;
        control_ = count;
      } else {
        takeBackAskedBy_ = -1;
      }
      return Verdict::Relay;
    }
    case chess::kMsgTimeOut: {
      const int flagSide = IntAt(data, 0), kind = IntAt(data, 1);
      if (flagSide == side) {
        // Its own side may always say its time is up (or that it resigns).
        if (kind == chess::kTimeOutLost && flagFell_ < 0 && !Ended()) flagFell_ = side;
        return Verdict::Relay;
      }
      if (flagSide == 1 - side && flagFell_ == flagSide) return Verdict::Relay;  // it said so itself
      // The other side's flag: only a claim on the clock of the side to
      // move, and only what the server's own clock bears out.
      if (flagSide != 1 - side || kind != chess::kTimeOutClaimed || IntAt(data, 3) != chess::kReasonTime ||
          turn_ != flagSide || Ended() || flagFell_ >= 0)
        return Verdict::Refuse;
      if (RemainingMs(flagSide, now) <= 0) {
        flagFell_ = flagSide;
        claimOn_ = -1;
        return Verdict::Relay;
      }
      claimOn_ = flagSide;
      return Verdict::Hold;
    }
    case chess::kMsgDraw: {
      if (IntAt(data, 0) != side) return Verdict::Refuse;
      const int code = IntAt(data, 1);
      if (code == kDrawOffer) drawOfferedBy_ = side;
      else if (code == kDrawAccept && drawOfferedBy_ == 1 - side) drawAgreed_ = true;
      else if (code == kDrawDecline) drawOfferedBy_ = -1;
      return Verdict::Relay;
    }
    default:
      return Verdict::Relay;  // resends and restarts only inform watchers
  }
}

std::optional<uint8_t> ChessReferee::Proven(int side) {
  if (side != 0 && side != 1) return std::nullopt;
  auto winner = [side](int w) -> uint8_t { return w == side ? OUTCOME_WIN : OUTCOME_LOSS; };
  if (kingTakenBy_ >= 0) return winner(kingTakenBy_);
  if (flagFell_ >= 0) return winner(1 - flagFell_);
  if (drawAgreed_ || ruleDraw_ != chess::DrawRule::None) return OUTCOME_DRAW;
  if (!HasLegalMove(turn_)) return KingAttacked(turn_) ? winner(1 - turn_) : uint8_t{OUTCOME_DRAW};
  return std::nullopt;
}

}  // namespace zanvo::server
