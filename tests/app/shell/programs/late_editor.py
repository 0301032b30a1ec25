#!/usr/bin/python3
# A GTK 3 program that behaves as editors and mail programs do with a file chosen in its Open
# dialog: it lists the file among the recent files only some seconds after it was chosen, as an
# editor does once it has loaded the document, and reads the file again whenever asked, as a mail
# program does at every draft it saves. Driven through files in CONTROL-FOLDER: "read-again" makes
# it read the chosen file and print what it found, "quit" ends it.
#
#   late_editor.py SECONDS FILE-TO-PRESELECT CONTROL-FOLDER

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

late_seconds = float(sys.argv[1])
os.chdir(sys.argv[3])

dialog = Gtk.FileChooserDialog(title="Open File", action=Gtk.FileChooserAction.OPEN)
dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL, "_Open", Gtk.ResponseType.ACCEPT)
dialog.set_filename(sys.argv[2])
response = dialog.run()
chosen = dialog.get_filename()
dialog.destroy()
if response != Gtk.ResponseType.ACCEPT or not chosen:
    sys.exit(1)
print("chosen " + chosen, flush=True)


def list_late():
    Gtk.RecentManager.get_default().add_item(GLib.filename_to_uri(chosen, None))
    print("listed", flush=True)
    return False


def answer():
    if os.path.exists("read-again"):
        os.remove("read-again")
        try:
            with open(chosen, "rb") as file:
                print("read %d bytes" % len(file.read()), flush=True)
        except OSError as error:
            print("unreadable: " + error.strerror, flush=True)
    if os.path.exists("quit"):
        Gtk.main_quit()
        return False
    return True


GLib.timeout_add(int(late_seconds * 1000), list_late)
GLib.timeout_add(100, answer)
Gtk.main()
