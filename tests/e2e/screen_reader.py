"""A screen reader's hands: works the program through AT-SPI alone, as Orca would.

    screen_reader.py request <output folder> <password>
        accepts the terms, fills the request form field by field (EditableText), chooses
        2048 bits, presses "Generate Key and CSR" and prints the status line.
    screen_reader.py keystore <key file> <password> <certificate file> <chain file>
        opens the keystore page, fills it the same way, presses "Create keystore" and prints
        the status line.
Every wait is on what the tree shows; a failure ends with a line saying what was missing.
"""
import sys
import time

import pyatspi

APP = "Kavri CSR Assistant"
TIMEOUT = 60.0


def fail(message):
    print("screen reader: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # an object that went away while it was read
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == APP:
            return child
    return None


def native_dialog():
    """A window of the application other than its frame (GTK's file chooser)."""
    app = application()
    if app is None:
        return None
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRoleName() != "frame":
            return child
    return None


def find(role, name):
    """The object of `role` named `name`, waited for."""
    def probe():
        app = application()
        if app is None:
            return None
        return pyatspi.findDescendant(
            app, lambda o: o is not None and o.getRoleName() == role and o.name == name)
    return wait_for('%s "%s"' % (role, name), probe)


def press(role, name):
    obj = find(role, name)
    states = obj.getState()
    if not states.contains(pyatspi.STATE_ENABLED):
        fail('%s "%s" is not enabled' % (role, name))
    if not obj.queryAction().doAction(0):
        fail('%s "%s" refused the press' % (role, name))


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def fill(role, name, value):
    """Sets a field's text through EditableText and waits until the field shows it."""
    obj = find(role, name)
    obj.queryEditableText().setTextContents(value)
    if role == "password text":
        wait_for('"%s" to hold %d characters' % (name, len(value)),
                 lambda: find(role, name).queryText().characterCount == len(value))
        if "".join(set(text_of(find(role, name)))) not in ("*", ""):
            fail('"%s" shows its text' % name)
    else:
        wait_for('"%s" to read %r' % (name, value), lambda: text_of(find(role, name)) == value)


def status_line():
    """The status line's sentence, once there is one."""
    def probe():
        app = application()
        bar = app and pyatspi.findDescendant(
            app, lambda o: o is not None and o.getRoleName() == "status bar")
        return bar and bar.name
    return wait_for("a sentence on the status line", probe, timeout=180)


def request(folder, password):
    if application() is None:
        wait_for("the application on the accessibility bus", application)
    press("push button", "I agree")
    find("page tab", "Generate CSR")
    fill("entry", "Common Name (CN)", "Reader signing service")
    fill("entry", "Organisation Name (O) *", "Reader AB")
    fill("entry", "Organisation Identifier *", "559123-4567")
    fill("entry", "Country (C) *", "SE")
    press("list item", "2048 bits")
    wait_for("the key size to read 2048 bits",
             lambda: find("list item", "2048 bits").getState().contains(pyatspi.STATE_SELECTED))
    fill("password text", "Password", password)
    fill("password text", "Confirm Password", password)
    fill("entry", "Output Folder", folder)
    fill("entry", "File Name Prefix", "reader")
    wait_for('"Generate Key and CSR" to be enabled',
             lambda: find("push button", "Generate Key and CSR").getState().contains(
                 pyatspi.STATE_ENABLED))
    press("push button", "Generate Key and CSR")
    print(status_line())


def keystore(key, password, certificate, chain):
    press("page tab", "Create keystore")
    fill("entry", "Private Key File *", key)
    fill("password text", "Private Key Password *", password)
    with open(certificate, encoding="ascii") as f:
        fill("entry", "Signed Certificate *", f.read())
    with open(chain, encoding="ascii") as f:
        fill("entry", "Root CA and Intermediate Certificate *", f.read())
    press("push button", "Create keystore")
    print(status_line())


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "request":
        request(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "keystore":
        keystore(*sys.argv[2:])
    else:
        fail("usage: screen_reader.py request <folder> <password> | "
             "keystore <key> <password> <certificate> <chain>")
