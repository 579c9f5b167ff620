"""Prints the window's tree as a screen reader sees it through AT-SPI, and checks the names,
descriptions and roles of its controls and the text of a list line.

Exit status: 0 when every check holds, 1 when one fails, 77 when the accessibility bus answers
with no application at all (the bus is not usable here).
"""
import sys
import time

import pyatspi

TOOLTIP = "ダブルクリックすると関連付け起動します"


def find_application(name, seconds):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth, lines, found):
    role = node.getRoleName()
    lines.append("%s%s %r%s" % ("  " * depth, role, node.name,
                                " (%s)" % node.description if node.description else ""))
    found.setdefault(role, []).append(node)
    # The lines of a long list are many; the first few show how a line reads.
    for index, child in enumerate(node):
        if child is None:
            continue
        if index >= 4 and child.getRoleName() == "list item":
            lines.append("%s… %d lines in all" % ("  " * (depth + 1), node.childCount))
            break
        walk(child, depth + 1, lines, found)


def main():
    app = find_application("quorvel-menu", 20)
    if app is None:
        desktop = pyatspi.Registry.getDesktop(0)
        if desktop.childCount == 0:
            print("SKIP: the accessibility bus answers, but with no application on it")
            return 77
        print("FAIL: quorvel-menu is not on the accessibility bus; there are: %s"
              % [a.name for a in desktop if a is not None])
        return 1
    lines, found = [], {}
    walk(app, 0, lines, found)
    print("\n".join(lines))

    failures = []

    def named(role, name):
        return [n for n in found.get(role, []) if n.name == name]

    frames = named("frame", "クオルヴェルメニュー")
    if not frames:
        failures.append("no frame named クオルヴェルメニュー")
    for role, name, description in [("text", "キーワード", None), ("list", "カタログ一覧", TOOLTIP),
                                     ("list", "検索結果", TOOLTIP), ("push button", "検索", None),
                                     ("push button", "表示サイズの切替", None),
                                     ("label", "キーワードによる検索で、該当ファイルが表示します", None)]:
        nodes = named(role, name)
        if not nodes:
            failures.append("no %s named %s" % (role, name))
        elif description is not None and nodes[0].description != description:
            failures.append("%s %s described as %r" % (role, name, nodes[0].description))
    catalog = named("list", "カタログ一覧")
    if catalog:
        items = [c for c in catalog[0] if c is not None and c.getRoleName() == "list item"]
        if not items:
            failures.append("the catalog list shows no line")
        elif items[0].name != "はじめにお読みください、Guide\\intro.txt":
            failures.append("the first catalog line reads %r" % items[0].name)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
