"""The hall's main flow against the reference server, driven only through
the desktop's accessibility tree, as a screen reader user or a desktop test
tool would: log in, choose a practice room in the catalogue from the
keyboard, take a seat by the seat button's press action, send a chat line,
leave the room. Every control is found by its accessible name and role.

    scripts/with-atspi /usr/bin/python3 atspi_hall_test.py HALL SERVER CHESS SUPPORT_DIR
"""
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, sys.argv[4])
import atspi_support as at  # noqa: E402
import pyatspi  # noqa: E402
from gi.repository import Atspi  # noqa: E402

CONTROL_ROLES = {"push button", "combo box", "check box", "radio button", "text", "password text"}
KEY_DOWN, KEY_RETURN = 0xFF54, 0xFF0D
CHAT_LINE = "hello from the accessibility tree"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(server, demo):
    with open(os.path.join(demo, "zanvo-server.conf"), "w") as f:
        f.write(f"bind = 127.0.0.1\ngame_port = {free_port(socket.SOCK_DGRAM)}\n"
                f"lobby_port = {free_port(socket.SOCK_DGRAM)}\nchat_port = {free_port(socket.SOCK_DGRAM)}\n"
                f"http_port = {free_port(socket.SOCK_STREAM)}\ndatabase = zanvo.db\nsite = site\n"
                "room = game=1 seats=2 mode=0\n")
    log = open(os.path.join(demo, "server.log"), "w+")
    proc = subprocess.Popen([server, "--demo", demo], stdout=log, stderr=subprocess.STDOUT)

    def serving():
        if proc.poll() is not None:
            raise at.Failure(f"the server ended with status {proc.returncode}")
        log.seek(0)
        return "serving" in log.read()

    at.wait_for("the reference server", serving)
    return proc


def install_chess(hall, chess):
    """The hall's installation holds the chess program as its one game."""
    folder = os.path.join(hall, "Game", "Chess")
    os.makedirs(folder, exist_ok=True)
    os.symlink(chess, os.path.join(folder, "Chess"))
    with open(os.path.join(hall, "Game", "dat", "G22.dat"), "w") as f:
        f.write(f"2\n1.000000 {os.path.getsize(chess)} Chess\n-1.000000 0 END\n")


def main():
    hall_program, server_program, chess_program = (os.path.abspath(p) for p in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as home:
        demo = os.path.join(home, "demo")
        os.makedirs(demo)
        server = start_server(server_program, demo)
        hall = None
        try:
            install_chess(os.path.join(demo, "hall"), chess_program)
            run_dir = os.path.join(home, "run")
            os.makedirs(run_dir, mode=0o700)
            env = at.environment(ZANVO_INSTALL_DIR=os.path.join(demo, "hall"), HOME=home,
                                 XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=run_dir,
                                 ZANVO_LIGHT_BROWSER="1", LANG="C", LC_ALL="C")
            hall = subprocess.Popen([hall_program], env=env, cwd=os.path.join(demo, "hall"))
            run(hall)
        finally:
            if hall:
                at.stop(hall)
            at.stop(server)
    at.log("hall through AT-SPI: passed")


def press_key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def selected_name(tree):
    for cell in at.find_all(tree, "table cell", showing=False):
        if cell.getState().contains(pyatspi.STATE_SELECTED):
            return cell.name
    return None


def run(hall):
    app = at.application("Zanvo")

    # Log in: the edits are named by their labels.
    login = at.find(app, "dialog", "Zanvo")
    unnamed = at.unnamed_controls(login, CONTROL_ROLES)
    assert not unnamed, "unnamed controls in the login dialog: " + "; ".join(at.describe(n) for n in unnamed)
    at.find(login, "text", "Username").queryEditableText().setTextContents("player1")
    at.find(login, "password text", "Password").queryEditableText().setTextContents("secret1")
    at.press(at.find(login, "push button", "Login"))
    at.wait_for("the login dialog to close", lambda: not at.find_all(app, "dialog", "Zanvo"))

    # Choose the practice room in the catalogue with the arrow keys and Enter.
    tree = at.find(app, "tree", "Games")
    at.find(tree, "table cell", "Practice Room 1")
    tree.queryComponent().grabFocus()
    for _ in range(10):
        if selected_name(tree) == "Practice Room 1":
            break
        before = selected_name(tree)
        press_key(KEY_DOWN)
        at.wait_for("the selection to move", lambda: selected_name(tree) != before, timeout=5)
    assert selected_name(tree) == "Practice Room 1", f"selected: {selected_name(tree)}"
    press_key(KEY_RETURN)

    # Sit down by the seat button's press action; the seat then names the player.
    seat = at.find(app, "push button", "Table 1, seat 1: free")
    unnamed = at.unnamed_controls(app, CONTROL_ROLES)
    assert not unnamed, "unnamed controls in the room: " + "; ".join(at.describe(n) for n in unnamed)
    at.press(seat)
    at.wait_for("the seat to name the player",
                lambda: at.find_all(app, "push button", "Table 1, seat 1: Alice", showing=False))
    # Alone at a practice table, the player's game starts against the computer.
    at.application("Chess")
    if hall.poll() is not None:
        raise at.Failure(f"the hall ended with status {hall.returncode}")

    # Chat: the line typed in the message edit shows in the room's chat
    # (the game view may show another page of the aside first).
    at.press(at.find(app, "page tab", "Chat Room"))
    message = at.find(app, "text", "Chat message")
    message.queryEditableText().setTextContents(CHAT_LINE)
    at.press(at.find(app, "push button", "Send"))
    chat = at.find_all(app, "text", "Chat Room", showing=False)[0]
    at.wait_for("the chat line in the room's chat",
                lambda: CHAT_LINE in chat.queryText().getText(0, -1))

    # Leave: the head button asks before it ends the game and takes the
    # player back to the room; pressed again, it leaves the room.
    leave = at.find(app, "push button", "Enter or leave the game room")
    at.press_into_dialog(leave)
    at.find(app, "label", "Quit current game?")
    at.press(at.find(app, "push button", "OK"))
    at.find(app, "push button", "Leave Room")
    at.press(leave)
    at.wait_for("the lobby", lambda: at.find_all(app, "push button", "Back") and
                not [n for n in at.find_all(app, "push button") if n.name.startswith("Table ")])


if __name__ == "__main__":
    try:
        main()
    except (at.Failure, AssertionError) as e:
        at.log(f"FAILED: {e}")
        sys.exit(1)
