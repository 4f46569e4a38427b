#!/usr/bin/python3
"""A screen reader's view of the running program, through the real AT-SPI bridge (pyatspi).

  screen_reader.py DEVICE_PTY

Finds the main window's controls by name, presses Start, has the device send a known line on
DEVICE_PTY (the far end of the program's COM1), and reads the received pane's text; checks that
the pane told of the new line as inserted text. Exits 1 with the reasons on failure."""

import os
import sys
import time

import pyatspi
from gi.repository import GLib

DEVICE_LINE = "hello from the device"
failures = []


def fail(reason):
    failures.append(reason)


def find_app(name, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def by_name(app):
    named = {}
    for accessible in walk(app):
        if accessible.name:
            named.setdefault(accessible.name, accessible)
    return named


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def main():
    device = sys.argv[1]
    app = find_app("vovaredu")
    if app is None:
        print("FAIL: the program is not on the accessibility bus", file=sys.stderr)
        return 1
    named = by_name(app)
    for name in ("Start", "Stop", "Send a line", "Settings", "About", "Line to send",
                 "Received text", "Sent text", "Tab stop"):
        if name not in named:
            fail(f"no control is named {name!r}")
    if "Button5" in named:
        fail("the tab-order button is announced as Button5")
    for name in ("Start", "Received text", "Line to send"):
        if name in named and not named[name].description:
            fail(f"{name!r} has no description")
    pane = named.get("Received text")
    if pane is None or failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        return 1
    if pane.getRole() == pyatspi.ROLE_FILLER:
        fail("the received pane is a filler")
    try:
        pane.queryText()
    except NotImplementedError:
        fail("the received pane has no text interface")
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        return 1

    inserted = []

    def on_insert(event):
        if os.environ.get("VOVAREDU_E2E_DEBUG"):
            print("event", event.type, event.source, event.any_data, file=sys.stderr)
        if event.source == pane or (event.source and event.source.name == "Received text"):
            inserted.append(event.any_data)

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    if os.environ.get("VOVAREDU_E2E_DEBUG"):
        pyatspi.Registry.registerEventListener(on_insert, "object:")
    start = named["Start"]
    start.queryAction().doAction(0)
    state = {"sent": False, "since": time.monotonic(), "text": ""}

    def step():
        now = time.monotonic()
        if not state["sent"] and now - state["since"] > 1.0:
            with open(device, "wb") as port:
                port.write((DEVICE_LINE + "\r\n").encode())
            state["sent"] = True
        if state["sent"]:
            state["text"] = text_of(pane)
            if DEVICE_LINE in state["text"] and any(DEVICE_LINE in i for i in inserted):
                pyatspi.Registry.stop()
                return False
        if now - state["since"] > 20:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(100, step)
    pyatspi.Registry.start()
    if DEVICE_LINE not in state["text"]:
        fail(f"the received pane reads {state['text']!r}, without the device's line")
    if not any(DEVICE_LINE in i for i in inserted):
        fail(f"no text-inserted event told of the device's line (told: {inserted!r})")
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        return 1
    print(f"read the received pane: {state['text']!r}; told of: {inserted[-1]!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
