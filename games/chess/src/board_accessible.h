#pragma once
// The board as screen readers and desktop test tools see it: a group of 64
// square buttons, named "e2, white pawn", each with a press action.
namespace zanvo::chessfe {

// Registers the factory that gives every BoardWidget its accessible
// interface; called by the board's constructor, does its work once.
void InstallBoardAccessibility();

// The index among the board's accessible children of a view square: the
// squares are listed in reading order, the top row from the left first.
int BoardAccessibleIndex(int view);

}  // namespace zanvo::chessfe
