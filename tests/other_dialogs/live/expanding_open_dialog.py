#!/usr/bin/python3
# GTK 3's Open dialog with more options folded below its file list, as some editors show it (a
# check box and two drop-downs in an expander). The dialog keeps the size it is given, so opening
# the options takes room from the file list. Prints the chosen file, as zenity does.
#
# expanding_open_dialog.py FOLDER WIDTH HEIGHT

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def options():
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    box.pack_start(Gtk.CheckButton(label="Show hidden files"), False, False, 0)
    grid = Gtk.Grid(column_spacing=12, row_spacing=6)
    for row, (label, items) in enumerate(
        [("Set encoding:", ["Detect from file", "UTF-8", "ISO-8859-1"]), ("Set filetype:", ["Detect by extension"])]
    ):
        grid.attach(Gtk.Label(label=label, xalign=0), 0, row, 1, 1)
        combo = Gtk.ComboBoxText()
        for item in items:
            combo.append_text(item)
        combo.set_active(0)
        grid.attach(combo, 1, row, 1, 1)
    box.pack_start(grid, False, False, 0)
    expander = Gtk.Expander(label="More Options")
    expander.add(box)
    return expander


def main():
    folder, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    dialog = Gtk.FileChooserDialog(title="Open File", action=Gtk.FileChooserAction.OPEN)
    dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL, "_Open", Gtk.ResponseType.ACCEPT)
    dialog.set_default_response(Gtk.ResponseType.ACCEPT)
    dialog.set_current_folder(folder)
    dialog.set_extra_widget(options())
    dialog.get_extra_widget().show_all()
    dialog.set_default_size(width, height)
    if dialog.run() == Gtk.ResponseType.ACCEPT:
        print(dialog.get_filename(), flush=True)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
