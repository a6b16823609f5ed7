#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
"""Reads the program's windows through the desktop accessibility bus (AT-SPI), as a screen
reader does.

  atspi_read.py wait WINDOW                 waits until a window of that name is on the bus
  atspi_read.py keys WINDOW TEXT EVENTFILE  types TEXT (xdotool) and writes the accessibility
                                            events that follow into EVENTFILE
  atspi_read.py dump WINDOW                 prints the window's tree: role, name,
                                            description, value and relations of every object
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None:
                yield window


def find_window(name, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for window in windows():
            if window.name == name:
                return window
        time.sleep(0.2)
    sys.exit(f"atspi: no window named {name!r} on the bus")


def value_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def relations_of(acc):
    out = []
    for rel in acc.getRelationSet():
        kind = pyatspi.relationToString(rel.getRelationType()).lower().replace("_", " ")
        targets = [rel.getTarget(i) for i in range(rel.getNTargets())]
        names = ", ".join(repr(t.name) for t in targets if t is not None)
        out.append(f"{kind} {names}")
    return out


def dump(acc, depth=0):
    line = "  " * depth + f"{acc.getRoleName()} {acc.name!r}"
    if acc.description:
        line += f" description={acc.description!r}"
    if acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        line += f" text={value_of(acc)!r}"
    if acc.getRole() == pyatspi.ROLE_PROGRESS_BAR:
        value = acc.queryValue()
        line += f" value={value.currentValue:g}/{value.maximumValue:g}"
    if acc.getState().contains(pyatspi.STATE_FOCUSED):
        line += " focused"
    for rel in relations_of(acc):
        line += f" [{rel}]"
    print(line)
    for child in acc:
        if child is not None:
            dump(child, depth + 1)


def keys(window_name, text, event_file):
    find_window(window_name)
    seen = []

    def on_event(event):
        source = event.source
        name = source.name if source is not None else ""
        if event.type.endswith("accessible-description"):
            detail = source.description if source is not None else ""
        elif event.type.endswith("accessible-name"):
            detail = name
        else:
            detail = str(event.any_data)
        seen.append(f"{event.type} source={name!r} now={detail!r}")

    for kind in ("object:property-change:accessible-description",
                 "object:property-change:accessible-name", "object:text-changed:insert"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(300, lambda: subprocess.run(["xdotool", "type", "--delay", "60", text]) and False)
    GLib.timeout_add(2500, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    with open(event_file, "w", encoding="utf-8") as out:
        out.write("\n".join(seen) + "\n")


def main():
    mode, window = sys.argv[1], sys.argv[2]
    if mode == "wait":
        find_window(window)
    elif mode == "keys":
        keys(window, sys.argv[3], sys.argv[4])
    elif mode == "dump":
        dump(find_window(window))
    else:
        sys.exit(f"atspi: unknown mode {mode}")


if __name__ == "__main__":
    main()
