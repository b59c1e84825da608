"""The chess program against the computer, driven only through the
accessibility tree: the board's squares are buttons found by name ("e2, white
pawn") and role, and pressed by their action, as a screen reader user or a
desktop test tool would.

    scripts/with-atspi /usr/bin/python3 atspi_chess_test.py CHESS_PROGRAM SUPPORT_DIR [OPENING_BOOK]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, sys.argv[2])
import atspi_support as at  # noqa: E402

CONTROL_ROLES = {"push button", "combo box", "list", "text", "check box", "radio button", "menu item"}


def square_names(board):
    return [c.name for c in at.children(board)]


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        # A fresh user: the weakest computer, playing black, so its replies are quick.
        config = os.path.join(home, "config", "Zanvo")
        os.makedirs(config)
        with open(os.path.join(config, "Chess.conf"), "w") as f:
            f.write("[practice]\nlevel=1\nside=0\n")
        # The computer answers from its opening book in the working folder.
        if len(sys.argv) > 3 and os.path.exists(sys.argv[3]):
            shutil.copy(sys.argv[3], os.path.join(home, "chess.dat"))
        env = at.environment(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), LANG="C", LC_ALL="C")
        chess = subprocess.Popen([program], env=env, cwd=home)
        try:
            run(chess)
        finally:
            at.stop(chess)
    at.log("chess through AT-SPI: passed")


def run(chess):
    app = at.application("Chess")
    window = at.wait_for("the chess window", lambda: next(iter(at.children(app)), None))
    board = at.find(window, "panel", "Chess board")
    names = at.wait_for("64 squares", lambda: (lambda n: n if len(n) == 64 else None)(square_names(board)))
    assert names[0] == "a8, black rook", names[0]
    assert names[52] == "e2, white pawn", names[52]

    # Every control the player can use says what it is.
    unnamed = at.unnamed_controls(window, CONTROL_ROLES)
    assert not unnamed, "unnamed controls: " + ", ".join(at.role_of(n) for n in unnamed)
    for name in ("New game", "Resign", "Take back", "Hint", "Flip board"):
        at.find(window, "push button", name)

    # Three moves; a candidate the rules refuse (the computer's reply may
    # block it) leaves the board as it was, and the next one is tried.
    candidates = [("e2", "e4"), ("d2", "d4"), ("g1", "f3"), ("b1", "c3"), ("c2", "c3"), ("a2", "a3"), ("h2", "h3")]
    played = 0
    for source, target in candidates:
        if played == 3:
            break
        before = square_names(board)
        piece = next((n for n in before if n.startswith(source + ", white")), None)
        if piece is None:
            continue
        target_name = next(n for n in before if n == target or n.startswith(target + ", "))
        if target_name != target:
            continue  # occupied: not a quiet move
        # Taken before the move: the reply may come before the next look.
        black_before = {n for n in before if ", black " in n}
        at.press(at.find(board, "push button", piece))
        at.press(at.find(board, "push button", target_name))
        moved = piece.replace(source, target, 1)
        try:
            at.wait_for(f"{moved}", lambda: moved in square_names(board), timeout=3)
        except at.Failure:
            at.log(f"{source}-{target} was refused; trying the next move")
            continue
        played += 1
        # The computer answers: some black piece stands elsewhere (our moves
        # are quiet, so only its reply changes the black pieces).
        at.wait_for("the computer's reply",
                    lambda: {n for n in square_names(board) if ", black " in n} != black_before)
        if chess.poll() is not None:
            raise at.Failure(f"the chess program ended with status {chess.returncode}")
    assert played == 3, f"only {played} moves were played"

    moves = at.find(window, "list", "Moves")
    at.wait_for("the move list", lambda: len(at.children(moves)) >= 3)


if __name__ == "__main__":
    at.run(main)
