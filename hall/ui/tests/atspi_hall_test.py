"""The hall's main flow against the reference server, driven only through
the desktop's accessibility tree, as a screen reader user or a desktop test
tool would: log in, choose a practice room in the catalogue from the
keyboard, take a seat by the seat button's press action, send a chat line,
leave the room. Every control is found by its accessible name and role.

    scripts/with-atspi /usr/bin/python3 atspi_hall_test.py HALL SERVER CHESS SUPPORT_DIR
"""
import os
import sys

sys.path.insert(0, sys.argv[4])
import atspi_support as at  # noqa: E402
from hall_demo import choose_room, log_in, running_hall  # noqa: E402

CONTROL_ROLES = {"push button", "combo box", "check box", "radio button", "text", "password text"}
CHAT_LINE = "hello from the accessibility tree"


def main():
    with running_hall(*(os.path.abspath(p) for p in sys.argv[1:4])) as hall:
        run(hall)
    at.log("hall through AT-SPI: passed")


def run(hall):
    app = at.application("Zanvo")

    # Log in: the edits are named by their labels.
    login = at.find(app, "dialog", "Zanvo")
    unnamed = at.unnamed_controls(login, CONTROL_ROLES)
    assert not unnamed, "unnamed controls in the login dialog: " + "; ".join(at.describe(n) for n in unnamed)
    log_in(app, "player1", "secret1")

    # Choose the practice room in the catalogue with the arrow keys and Enter.
    choose_room(app, "Practice Room 1")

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
    at.run(main)
