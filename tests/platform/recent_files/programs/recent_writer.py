#!/usr/bin/python3
# Another program listing files among the desktop's recent files through GTK 3, as any GTK program
# does after its Open dialog: GTK's recent manager reads the list in $XDG_DATA_HOME, adds each file
# and writes the list whole in place of the old one. Exits once the list is written.
#
#   recent_writer.py FILE...

import sys
import warnings

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

# Without a display GTK has no settings to read the list's age limit from, and says so at each item.
warnings.filterwarnings("ignore", message=".*G_IS_OBJECT")
manager = Gtk.RecentManager.get_default()
loop = GLib.MainLoop()
# The manager writes the list from its own handler of "changed"; a handler run after it sees the
# list written.
manager.connect_after("changed", lambda *_: loop.quit())
for path in sys.argv[1:]:
    data = Gtk.RecentData()
    data.mime_type = "text/plain"
    data.app_name = "recent-writer"
    data.app_exec = "recent-writer %u"
    if not manager.add_full(GLib.filename_to_uri(path, None), data):
        sys.exit(1)
timed_out = []
GLib.timeout_add_seconds(120, lambda: timed_out.append(True) or loop.quit())
loop.run()
sys.exit(2 if timed_out else 0)
