#!/usr/bin/env python3
"""What a screen reader sees of one application on the accessibility bus.

    atspi_tree.py PID [press NAME]... [cell NAME ROW COLUMN]

Prints one line per accessible object of the application whose process is PID,
depth first: depth, role, name, child count, description and the states
"showing" and "focusable" where they hold, separated by tabs. A table's cells
are read through its table interface, not listed. With "press NAME", first
does the default action of the first object whose name is NAME (a button, a
menu item), in the order given, and prints nothing for that step. With "cell",
prints instead the one line of the cell at ROW and COLUMN of the table NAME.

Exits with 3 while no application of that process is on the bus, so that the
caller can wait for one to appear.
"""

import sys

import pyatspi

# A tree of thousands of objects would be a fault of its own; stop long before.
MAX_OBJECTS = 5000


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node, depth, seen):
    if node is None or len(seen) >= MAX_OBJECTS:
        return
    seen.append(node)
    yield depth, node
    if node.getRole() == pyatspi.ROLE_TABLE:
        return
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), depth + 1, seen)


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def describe(depth, node):
    states = node.getState()
    flags = []
    if states.contains(pyatspi.STATE_SHOWING):
        flags.append("showing")
    if states.contains(pyatspi.STATE_FOCUSABLE):
        flags.append("focusable")
    return "\t".join(
        [
            str(depth),
            node.getRoleName(),
            clean(node.name),
            str(node.childCount),
            clean(node.description),
            ",".join(flags),
        ]
    )


def press(app, name):
    for _, node in walk(app, 0, []):
        if node.name != name:
            continue
        try:
            action = node.queryAction()
        except NotImplementedError:
            continue
        if action.nActions > 0:
            action.doAction(0)
            return True
    return False


def cell(app, name, row, column):
    for depth, node in walk(app, 0, []):
        if node.name == name and node.getRole() == pyatspi.ROLE_TABLE:
            found = node.queryTable().getAccessibleAt(row, column)
            if found is not None:
                print(describe(depth + 1, found))
                return True
    return False


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    app = find_application(int(argv[1]))
    if app is None:
        return 3
    steps = argv[2:]
    while steps:
        if len(steps) == 4 and steps[0] == "cell":
            if not cell(app, steps[1], int(steps[2]), int(steps[3])):
                print("no cell %s %s of %r" % (steps[2], steps[3], steps[1]), file=sys.stderr)
                return 4
            return 0
        if len(steps) < 2 or steps[0] != "press":
            print(__doc__, file=sys.stderr)
            return 2
        if not press(app, steps[1]):
            print("nothing named %r to press" % steps[1], file=sys.stderr)
            return 4
        steps = steps[2:]
    for depth, node in walk(app, 0, []):
        print(describe(depth, node))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
