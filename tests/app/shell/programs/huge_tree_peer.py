#!/usr/bin/python3
"""Another program with a huge accessibility tree, for the live tests: a GTK 3 Open dialog over a
folder of many files, all of them selected (its file table has tens of thousands of cells), beside
a plain window of the same program. Prints "selected <count>" once the whole folder is selected,
and "key <name>" for each key either window receives."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def report_key(_window, event):
    print("key", Gdk.keyval_name(event.keyval), flush=True)
    return False


def file_table(widget):
    if isinstance(widget, Gtk.TreeView) and widget.get_n_columns() > 1:
        return widget
    children = widget.get_children() if isinstance(widget, Gtk.Container) else []
    for child in children:
        found = file_table(child)
        if found:
            return found
    return None


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    plain = Gtk.Window(title="Plain window")
    plain.set_default_size(300, 200)
    dialog = Gtk.FileChooserDialog(title="Huge folder", action=Gtk.FileChooserAction.OPEN)
    dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL, "_Open", Gtk.ResponseType.ACCEPT)
    dialog.set_select_multiple(True)
    dialog.set_current_folder(folder)
    for window in (plain, dialog):
        window.connect("key-press-event", report_key)
        window.connect("delete-event", Gtk.main_quit)
    dialog.connect("response", Gtk.main_quit)

    def select_all():
        # The folder loads in the background: it is selected whole once the table lists every file.
        table = file_table(dialog)
        model = table.get_model() if table else None
        if not model or model.iter_n_children(None) < count:
            return True
        dialog.select_all()
        print("selected", count, flush=True)
        return False

    plain.show_all()
    dialog.show()
    GLib.timeout_add(500, select_all)
    Gtk.main()


if __name__ == "__main__":
    main()
