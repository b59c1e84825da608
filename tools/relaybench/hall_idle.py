"""The real hall's processor time while it sits in a room: the reference
server's demo, Zanvo1 logged in through the accessibility tree and taken
into a room of the catalogue, then SECONDS of nothing. The figure is
utime + stime from /proc/<pid>/stat, for the hall and for the game program
it started, over the wall time of the wait.

    xvfb-run -a scripts/with-atspi /usr/bin/python3 tools/relaybench/hall_idle.py \\
        build/bin/Zanvo1 build/bin/zanvo-server build/bin/Chess platform/tests/support [SECONDS]

The accessibility bridge is on (it is how the hall is driven), so the hall
also answers to the bus; nothing asks it anything during the wait.
"""
import os
import sys
import time

sys.path.insert(0, sys.argv[4])
import atspi_support as at  # noqa: E402
from hall_demo import choose_room, log_in, running_hall  # noqa: E402

ROOM = "Practice Room 1"


def cpu_seconds(pid):
    """utime + stime of the process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                rest = f.read().rsplit(")", 1)[1].split()
            if int(rest[1]) == pid:
                found.append(int(entry))
        except OSError:
            continue
    return found


def program_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def main():
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 30.0
    with running_hall(*(os.path.abspath(p) for p in sys.argv[1:4])) as hall:
        app = at.application("Zanvo")
        log_in(app, "player1", "secret1")
        choose_room(app, ROOM)
        # In the room once its seats are there.
        at.find(app, "push button", "Table 1, seat 1: free")
        watched = [hall.pid] + children_of(hall.pid)
        before = {pid: cpu_seconds(pid) for pid in watched}
        start = time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - start
        for pid in watched:
            used = cpu_seconds(pid) - before[pid]
            print(f"idle in the room, {program_name(pid)}: {100 * used / wall:.2f} % of one core "
                  f"({used:.2f} s of processor time in {wall:.1f} s)")
        if hall.poll() is not None:
            raise at.Failure(f"the hall ended with status {hall.returncode}")


if __name__ == "__main__":
    at.run(main)
