"""Waiting for what a test can see, instead of sleeping a fixed time.

Something that must happen is polled for, with a deadline. Something that
must NOT happen cannot be polled for: on a slow machine it would happen
after any fixed pause, and the check would pass whatever the program does.
Such a check is followed by a second action whose effect is certain and
which the program handles after the first (on the same channel, or on one
it reads later), and the test waits for that effect; only then is the
first action's missing effect asserted. The second actions here:

toggle_shelf()    Toggle() on the shelf's bus object, answered once the
                  shelf's main loop has run it. It reverses the open state,
                  so the state it leaves tells what the state was before:
                  a shelf that must have stayed open ends closed, and ends
                  open if something closed it first (assert_shelf_was()).
shelf_round_trip()  the same round trip with an Add of nothing, which
                  changes nothing.
BusMonitor        dbus-monitor on the desktop's bus: a call is seen there
                  when the bus routes it, before the program gets it.
The window manager's and the menus' grabs are in x11.py
(window_manager_round_trip, keyboard_grabbed, pointer_grabbed).
"""

import re
import time

from processes import wait_until

SHELF_BUS_NAME = "org.tessel.Tessel"
SHELF_BUS_PATH = "/org/tessel/Tessel"


def toggle_shelf(desk, timeout=10):
    """Opens or closes the running shelf through its bus object and returns
    once it has: the reply comes after Toggle() has run on the shelf's main
    thread. Earlier bus calls have been handled by then, and so, in
    practice, have mouse and key events that were in the shelf's sockets
    before the call was made (they were ready to be read first). The slide
    it starts answers the state it found."""
    desk.run(["dbus-send", "--session", "--print-reply", f"--reply-timeout={timeout * 1000}",
              f"--dest={SHELF_BUS_NAME}", SHELF_BUS_PATH, f"{SHELF_BUS_NAME}.Toggle"],
             timeout=timeout + 5, check=True)


def shelf_round_trip(desk, timeout=10):
    """Asks the running shelf to add nothing (Add with no paths, which it
    answers false and does nothing for) and returns once it has answered:
    by then its main loop has handled what reached it before, and changes
    nothing else."""
    out = desk.run(["gdbus", "call", "--session", "--timeout", str(timeout), "--dest",
                    SHELF_BUS_NAME, "--object-path", SHELF_BUS_PATH, "--method",
                    f"{SHELF_BUS_NAME}.Add", "@aay []"], timeout=timeout + 5, check=True).stdout
    if out.strip() != "(false,)":
        raise AssertionError(f"the shelf took an Add of nothing: {out}")


def wait_until_still(read, timeout=5.0, still_for=0.1, interval=0.05, message="a value",
                     accept=None):
    """Polls read() until it has returned the same value (and one accept()
    takes, if given) for still_for seconds, e.g. a window that has stopped
    sliding; returns that value. Raises TimeoutError naming message."""
    seen = {}

    def settled():
        value = read()
        now = time.monotonic()
        if accept is not None and not accept(value):
            seen.clear()
            return None
        if "value" not in seen or seen["value"] != value:
            seen.update(value=value, since=now)
            return None
        return (value,) if now - seen["since"] >= still_for else None

    return wait_until(settled, timeout, interval, message)[0]


class BusMonitor:
    """dbus-monitor on a desktop's session bus, for the messages that match
    its rules (D-Bus match rules: "type='method_call',member='Quit'").
    Starting it returns once it is monitoring."""

    _HEADER = re.compile(r"^(method call|method return|error|signal) time=\S+ "
                         r"sender=(\S+) -> destination=(\S+)(.*)$")

    def __init__(self, desk, *rules, name="dbus-monitor", timeout=10.0):
        self.proc = desk.spawn(["dbus-monitor", "--session", *rules], name=name)
        # Becoming a monitor costs the monitor its own name: NameLost says it is one.
        self.wait_for(lambda m: m["kind"] == "signal" and m["member"] == "NameLost", timeout,
                      "dbus-monitor to start monitoring")

    def messages(self):
        """What it has printed so far, one dict per message: kind, sender,
        destination, serial (-1 for errors), member (calls and signals),
        reply_serial (returns and errors), args (the lines that follow the
        header)."""
        found = []
        for line in self.proc.stdout_text().splitlines():
            header = self._HEADER.match(line)
            if header:
                kind, sender, destination, rest = header.groups()
                fields = dict(re.findall(r"(\w+)=([^;\s]+)", rest))
                found.append({"kind": kind, "sender": sender, "destination": destination,
                              "serial": int(fields.get("serial", -1)),
                              "member": fields.get("member"),
                              "reply_serial": int(fields.get("reply_serial", -1)),
                              "args": []})
            elif found:
                found[-1]["args"].append(line.strip())
        return found

    def calls(self, member, arg=None):
        """The method calls of that member seen so far, with arg among
        their printed arguments when given (as dbus-monitor prints it:
        'string "org.tessel.Tessel"')."""
        return [m for m in self.messages() if m["kind"] == "method call"
                and m["member"] == member and (arg is None or arg in m["args"])]

    def answered(self, call):
        """Whether the bus has passed on an answer (a return or an error) to
        that method call."""
        return any(m["kind"] in ("method return", "error") and m["destination"] == call["sender"]
                   and m["reply_serial"] == call["serial"] for m in self.messages())

    def wait_for(self, predicate, timeout=10.0, message="a message on the bus"):
        """The first message predicate() takes, waiting for it."""
        return wait_until(lambda: next((m for m in self.messages() if predicate(m)), None),
                          timeout, 0.02, message)

    def stop(self):
        self.proc.stop()


def assert_shelf_was(test, panel, was_open, after, timeout=5.0, open_size=None):
    """Checks that the shelf was still open (or still closed) after the
    action `after` names, on an X desktop: toggles it over the bus, which
    it handles after that action, and waits for the state the toggle
    leaves. A shelf that was open must end closed; one that was closed,
    open (at open_size, by default the one-column card's). The shelf is
    left in that new state."""
    from harness import CLOSED_SIZE, OPEN_SIZE

    toggle_shelf(test.desktop)
    size = tuple(CLOSED_SIZE if was_open else open_size or OPEN_SIZE)
    seen = []

    def area():
        seen[:] = [test.desktop.window_geometry(panel)]
        return seen[0]

    try:
        wait_until_still(area, timeout, accept=lambda r: (r.width, r.height) == size,
                         message=f"the shelf to be {size[0]}x{size[1]}")
    except TimeoutError:
        test.fail(f"{after} {'closed' if was_open else 'opened'} the shelf: toggled over the "
                  f"bus afterwards, it is {seen[-1] if seen else 'nowhere'}, "
                  f"not {size[0]}x{size[1]}")


def assert_frame_was(test, was_open, after, timeout=8.0):
    """assert_shelf_was() on a Wayland desktop, where the test case sees
    the panel's frame (WaylandTestCase.wait_for_frame)."""
    from harness import CLOSED_SIZE, OPEN_SIZE

    toggle_shelf(test.desktop)
    try:
        test.wait_for_frame(CLOSED_SIZE if was_open else OPEN_SIZE, timeout)
    except AssertionError as e:
        test.fail(f"{after} {'closed' if was_open else 'opened'} the shelf: toggled over the bus "
                  f"afterwards, {e}")
