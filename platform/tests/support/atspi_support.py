"""What the AT-SPI tests share: finding programs and controls in the desktop's
accessibility tree by name and role, and waiting for a condition with a bound.

Run under scripts/with-atspi (a private D-Bus session with the accessibility
bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)."""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# As long as the C++ tests' kDefaultWaitMs: long enough for a busy machine.
DEFAULT_WAIT_S = 20.0


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=DEFAULT_WAIT_S, interval=0.05):
    """Polls probe() until it returns something true; fails with `what`."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as e:  # an object that went away while asked
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def children(node):
    try:
        return [c for c in node if c is not None]
    except Exception:
        return []


def walk(node, depth=0, max_depth=40):
    """Every node below `node` (itself first), depth first."""
    yield node
    if depth >= max_depth:
        return
    for c in children(node):
        yield from walk(c, depth + 1, max_depth)


def role_of(node):
    return node.getRoleName()


def find_all(root, role=None, name=None, showing=True):
    found = []
    for n in walk(root):
        try:
            if role is not None and role_of(n) != role:
                continue
            if name is not None and n.name != name:
                continue
            if showing and not n.getState().contains(pyatspi.STATE_SHOWING) and n is not root:
                continue
            found.append(n)
        except Exception:
            continue
    return found


def find(root, role, name, timeout=DEFAULT_WAIT_S):
    """The one control with this role and name, waited for."""
    return wait_for(f"{role} '{name}'", lambda: next(iter(find_all(root, role, name)), None), timeout)


def application(name, timeout=DEFAULT_WAIT_S):
    desktop = pyatspi.Registry.getDesktop(0)
    return wait_for(f"application '{name}' on the accessibility bus",
                    lambda: next((a for a in children(desktop) if a.name == name), None), timeout)


def press(node):
    """The control's first action (a button's press)."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def press_into_dialog(node):
    """Presses a control whose press opens a modal dialog: the program answers
    the press only once the dialog closes, so the call's missing reply is
    expected here; the caller then waits for the dialog by name and role."""
    try:
        press(node)
    except GLib.Error as e:
        if "reply" not in str(e):
            raise


def describe(node, depth=4):
    """"role 'name'" of the node and its nearest named owners, for messages."""
    parts = []
    while node is not None and len(parts) < depth:
        try:
            if not parts or node.name:
                parts.append(f"{role_of(node)} '{node.name}'")
            node = node.parent
        except Exception:
            break
    return " in ".join(parts)


def unnamed_controls(root, roles):
    """Controls of the given roles that a screen reader cannot name."""
    return [n for n in find_all(root) if role_of(n) in roles and not n.name.strip()]


def run(main):
    """Runs a script's main: a failure is logged and ends it with status 1."""
    try:
        main()
    except (Failure, AssertionError) as e:
        log(f"FAILED: {e}")
        sys.exit(1)


def log(text):
    print(text, file=sys.stderr, flush=True)


def stop(proc):
    """Ends a program the test started: asked first, killed if it stays."""
    proc.terminate()
    try:
        proc.wait(timeout=DEFAULT_WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def environment(**extra):
    env = dict(os.environ)
    env.update(extra)
    return env
