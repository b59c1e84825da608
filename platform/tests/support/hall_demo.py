"""The reference server's demo with the hall's installation beside it, for
the programs that drive the real hall through the accessibility tree (the
AT-SPI tests, the relay benchmark's idle figure), and the keyboard's way
into a room of the catalogue.

Run under scripts/with-atspi, like atspi_support."""
import contextlib
import os
import socket
import subprocess
import tempfile

import atspi_support as at
import pyatspi
from gi.repository import Atspi

KEY_DOWN, KEY_RETURN = 0xFF54, 0xFF0D
PRACTICE_ROOM = "room = game=1 seats=2 mode=0\n"


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(server, demo, rooms=PRACTICE_ROOM):
    """zanvo-server --demo in `demo` with the given room lines, once it serves."""
    with open(os.path.join(demo, "zanvo-server.conf"), "w") as f:
        f.write(f"bind = 127.0.0.1\ngame_port = {free_port(socket.SOCK_DGRAM)}\n"
                f"lobby_port = {free_port(socket.SOCK_DGRAM)}\nchat_port = {free_port(socket.SOCK_DGRAM)}\n"
                f"http_port = {free_port(socket.SOCK_STREAM)}\ndatabase = zanvo.db\nsite = site\n" + rooms)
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


def press_key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def selected_name(tree):
    for cell in at.find_all(tree, "table cell", showing=False):
        if cell.getState().contains(pyatspi.STATE_SELECTED):
            return cell.name
    return None


def choose_room(app, room):
    """Chooses `room` in the catalogue with the arrow keys and Enter."""
    tree = at.find(app, "tree", "Games")
    at.find(tree, "table cell", room)
    tree.queryComponent().grabFocus()
    for _ in range(10):
        if selected_name(tree) == room:
            break
        before = selected_name(tree)
        press_key(KEY_DOWN)
        at.wait_for("the selection to move", lambda: selected_name(tree) != before, timeout=5)
    assert selected_name(tree) == room, f"selected: {selected_name(tree)}"
    press_key(KEY_RETURN)


def log_in(app, user, password):
    """Logs in through the login dialog; its edits are named by their labels."""
    login = at.find(app, "dialog", "Zanvo")
    at.find(login, "text", "Username").queryEditableText().setTextContents(user)
    at.find(login, "password text", "Password").queryEditableText().setTextContents(password)
    at.press(at.find(login, "push button", "Login"))
    at.wait_for("the login dialog to close", lambda: not at.find_all(app, "dialog", "Zanvo"))


def start_hall(hall_program, home, demo):
    """Zanvo1 in the demo's installation, with a home and settings of its own."""
    run_dir = os.path.join(home, "run")
    os.makedirs(run_dir, mode=0o700)
    env = at.environment(ZANVO_INSTALL_DIR=os.path.join(demo, "hall"), HOME=home,
                         XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=run_dir,
                         ZANVO_LIGHT_BROWSER="1", LANG="C", LC_ALL="C")
    return subprocess.Popen([hall_program], env=env, cwd=os.path.join(demo, "hall"))


@contextlib.contextmanager
def running_hall(hall_program, server_program, chess_program, rooms=PRACTICE_ROOM):
    """The demo's server and Zanvo1 in its installation, with the chess
    program as its game; both are ended when the block is left."""
    with tempfile.TemporaryDirectory() as home:
        demo = os.path.join(home, "demo")
        os.makedirs(demo)
        server = start_server(server_program, demo, rooms)
        hall = None
        try:
            install_chess(os.path.join(demo, "hall"), chess_program)
            hall = start_hall(hall_program, home, demo)
            yield hall
        finally:
            if hall:
                at.stop(hall)
            at.stop(server)
