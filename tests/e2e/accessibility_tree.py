"""Prints the window's tree as a screen reader sees it through AT-SPI, and checks the names,
descriptions and roles of its controls, their reading order, the text of a list line, and the
announcement a search makes: a notification that shows with the number of lines found.

Exit status: 0 when every check holds, 1 when one fails, 77 when the accessibility bus answers
with no application at all (the bus is not usable here).
"""
import sys
import time

import pyatspi
from gi.repository import GLib

DESCRIPTION = ("ダブルクリックすると関連付け起動します。Enter キーでも開きます。メニューキーか "
               "Shift+F10 で、フォルダーを開く、パスをコピーなどの操作を選べます")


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
    for role, name, description in [("text", "キーワード", None), ("list", "カタログ一覧", DESCRIPTION),
                                     ("list", "検索結果", DESCRIPTION), ("push button", "検索", None),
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
    if frames:
        order = [(c.getRoleName(), c.name) for c in frames[0] if c is not None]
        expected = [("list", "カタログ一覧"), ("list", "検索結果"), ("push button", "検索"),
                    ("text", "キーワード"), ("push button", "表示サイズの切替")]
        if order[:5] != expected:
            failures.append("the controls read in the order %r" % order)
        print("reading order: %s" % ", ".join(name for _, name in order))
    boxes, buttons = named("text", "キーワード"), named("push button", "検索")
    results = named("list", "検索結果")
    if boxes and buttons and results:
        for keyword, said, description in [("pdf", "4 件見つかりました", DESCRIPTION),
                                            ("zzz", "見つかりませんでした", "見つかりませんでした")]:
            heard = search_and_listen(boxes[0], buttons[0], keyword)
            print("searched %s, heard %r" % (keyword, heard))
            if said not in heard:
                failures.append("a search for %s announced %r, not %s" % (keyword, heard, said))
            if results[0].description != description:
                failures.append("after a search for %s the results are described as %r"
                                % (keyword, results[0].description))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


def search_and_listen(box, button, keyword):
    """Types the keyword into the box and presses the search button, as a screen reader user
    does, and returns the names of the notifications that showed within a few seconds."""
    heard = []

    def listen(event):
        source = event.source
        if source is not None and source.getRoleName() == "notification" and event.detail1:
            # Read from the program, not from what the bus client kept of the name before.
            source.clearCache()
            heard.append(source.name)

    pyatspi.Registry.registerEventListener(listen, "object:state-changed:showing")

    def act():
        box.queryEditableText().setTextContents(keyword)
        action = button.queryAction()
        action.doAction(0)
        return False

    GLib.timeout_add(300, act)
    GLib.timeout_add(3000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listen, "object:state-changed:showing")
    return heard


if __name__ == "__main__":
    sys.exit(main())
