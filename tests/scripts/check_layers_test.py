#!/usr/bin/env python3
"""The layer guard refuses planted bad includes and passes the good ones."""
import contextlib
import importlib.machinery
import io
import importlib.util
import os
import sys
import tempfile
import unittest

GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def load_guard():
    loader = importlib.machinery.SourceFileLoader("check_layers", GUARD)
    spec = importlib.util.spec_from_loader("check_layers", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


LAYERS = load_guard()


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def plant_named(root):
    """Every folder and file the guard names, as an empty tree around the planted files."""
    for folder in LAYERS.BELOW:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with shared_pages(PLANTED_SHARED):
        plant(root, {path: "" for path in LAYERS.named_files()})


# The tree shares no page header today; the planted trees share one, so the rule has a case to hold.
PLANTED_SHARED = {"app/settings/views/name_sheet.h": {"app/main_window"}}


@contextlib.contextmanager
def shared_pages(shared):
    kept = dict(LAYERS.PAGE_SHARED)
    LAYERS.PAGE_SHARED.clear()
    LAYERS.PAGE_SHARED.update(shared)
    try:
        yield
    finally:
        LAYERS.PAGE_SHARED.clear()
        LAYERS.PAGE_SHARED.update(kept)


def guard(root):
    out = io.StringIO()
    argv = sys.argv
    try:
        sys.argv = [GUARD, root]
        with shared_pages(PLANTED_SHARED), contextlib.redirect_stdout(out):
            status = LAYERS.main()
    finally:
        sys.argv = argv
    return status, out.getvalue().splitlines()


GOOD = {
    "core/recipe.h": '#include <string>\n#include "core/pixel_size.h"\n#include "platform/texts/texts.h"\n',
    "rules/rule_parser.cpp": '#include "rules/rule_parser.h"\n#include "core/recipe.h"\n',
    "engines/picture/image_engine.cpp": '#include "engines/file_engine.h"\n#include <vips/vips8>\n',
    "results/engine_calls.cpp": '#include "engines/picture/image_engine.h"\n',
    "bar/model/bar_view_model.cpp": '#include "results/engine_calls.h"\n#include "rules/verdict_checker.h"\n',
    "tools/batch_model.cpp": '#include "results/ready_file.h"\n',
    "design/theme.cpp": "#include <QPalette>\n#include <QtGui/QColor>\n",
    "bar/views/bar_window.cpp": '#include <QWidget>\n#include "bar/model/bar_view_model.h"\n#include "design/theme.h"\n',
    "app/state/preferences.cpp": '#include "app/state/preferences.h"\n#include "browser/manifests.h"\n',
    "app/main_window/views/main_window_view.cpp":
        '#include <QMainWindow>\n#include "app/main_window/main_window_model.h"\n#include "design/widgets/drag_handle.h"\n',
    "app/main_window/main_window_model.cpp": '#include "tools/batch_model.h"\n#include "app/state/navigation.h"\n',
    "app/main_window/views/presets_menu.cpp": '#include "app/settings/views/name_sheet.h"\n',
    "tests/app/settings/views/presets_end_to_end_test.cpp": '#include "app/main_window/views/presets_menu.h"\n',
    "platform/accessibility/live_accessibility.cpp":
        "#include <X11/Xlib.h>\n#include <atspi/atspi-constants.h>\n#include <dbus/dbus.h>\n",
    "engines/picture/picture_thumbnail.cpp": "#include <glib.h>\n#include <vips/vips8>\n",
    "bench/accessibility/main.cpp": "#include <atspi/atspi.h>\n",
    "tests/app/shell/desktop_live_test.cpp": "#include <X11/Xlib.h>\n#include <gio/gio.h>\n",
    "app/shell/main_window_graph.cpp": '#include <QStringList>\n#include "app/main_window/views/main_window_view.h"\n',
    "app/shell/window_manager.cpp": '#include "app/state/preferences.h"\n#include "app/onboarding/onboarding_flow.h"\n',
    "design/widgets/drag_handle.cpp": "#include <QDrag>\n#include \"design/tokens.h\"\n",
    "platform/main_executor/main_executor.cpp": "#include <QCoreApplication>\n",
    "platform/clipboard/qt_clipboard.cpp": "#include <QClipboard>\n",
    "tests/platform/clipboard/qt_clipboard_test.cpp": "#include <QMimeData>\n",
    "tests/app/shell/app_program_test.cpp": "#include <QImage>\n",
    "tests/bar/model/bar_view_model_test.cpp": '#include "tests/support/fake_renderer.h"\n#include "bar/model/bar_view_model.h"\n',
    "tests/bar/views/bar_window_test.cpp": "#include <QTest>\n",
    "tests/app/settings/views/settings_pages_test.cpp": "#include <QTest>\n#include \"app/settings/views/settings_section_view.h\"\n",
    "helper/main.cpp": '#include "browser/helper_relay.h"\n',
}


class LayerGuardTest(unittest.TestCase):
    def test_good_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            plant_named(root)
            plant(root, GOOD)
            self.assertEqual(guard(root), (0, []))

    def test_planted_bad_includes_are_each_reported(self):
        bad = {
            "bar/model/bar_planning.cpp": "#include <QWidget>\n",
            "rules/verdict_checker.cpp": '#include "core/recipe.h"\n#include "engines/picture/image_engine.h"\n',
            "engines/pdf/pdf_engine.cpp": '#include "rules/accept_list.h"\n',
            "results/preview_renderer.cpp": '#include "bar/model/bar_view_model.h"\n',
            "core/recipe.cpp": '#include "results/ready_file.h"\n',
            "tools/batch_model.cpp": '#include "app/shell/app.h"\n',
            "app/settings/settings_model.cpp": "#include <QSettings>\n",
            "platform/paths/paths.cpp": "#include <QStandardPaths>\n",
            "helper/main.cpp": "#include <QCoreApplication>\n",
            "tests/engines/zip/zip_engine_test.cpp": "#include <QTemporaryDir>\n",
            "widgets/button.cpp": "#include <QPushButton>\n",
            # Inside app/: a page reaching up into the shell's object graph, state reaching up
            # into a page, Qt in the shared state and outside a page's views/.
            "app/settings/views/general_page.cpp": '#include "app/shell/main_window_graph.h"\n',
            "app/onboarding/onboarding_view_model.cpp": '#include "app/shell/app_environment.h"\n',
            "app/state/pause_controller.cpp": '#include "app/main_window/main_window_model.h"\n',
            "app/state/preferences.h": "#include <QSettings>\n",
            "app/main_window/tools_model.cpp": "#include <QString>\n",
            "design/widgets/unlisted_widget.cpp": "#include <QLabel>\n",
            "platform/clipboard/clipboard_helpers.cpp": "#include <QClipboard>\n",
            "tests/app/state/preferences_test.cpp": "#include <QSignalSpy>\n",
        }
        with tempfile.TemporaryDirectory() as root:
            plant_named(root)
            plant(root, {**GOOD, **bad})
            status, lines = guard(root)
        self.assertEqual(status, 1)
        self.assertEqual(sorted(line.split(":")[0] for line in lines), sorted(bad))
        self.assertIn('rules/verdict_checker.cpp:2: rules/ may not include "engines/picture/image_engine.h" (engines/)',
                      lines)
        self.assertIn("bar/model/bar_planning.cpp:1: Qt header <QWidget> outside the views and Qt bindings", lines)
        self.assertIn('app/settings/views/general_page.cpp:1: app/settings/ may not include '
                      '"app/shell/main_window_graph.h" (app/shell/)', lines)
        self.assertIn("app/state/preferences.h:1: Qt header <QSettings> outside the views and Qt bindings", lines)

    def planted_problems(self, bad):
        """The guard's lines for the good tree with the bad files planted in it."""
        with tempfile.TemporaryDirectory() as root:
            plant_named(root)
            plant(root, {**GOOD, **bad})
            status, lines = guard(root)
        self.assertEqual(status, 1)
        self.assertEqual(sorted({line.split(":")[0] for line in lines}), sorted(bad))
        return lines

    def test_an_include_through_dot_dot_is_refused(self):
        lines = self.planted_problems({
            # A page reaching the shell, and core reaching up, both hidden behind "..".
            "app/main_window/views/tool_screen.cpp": '#include "../../shell/app_environment.h"\n',
            "core/recipe.cpp": '#include "core/../results/ready_file.h"\n',
            "tests/support/fake_panels.h": '#include "../../app/shell/app_environment.h"\n',
            "engines/zip/zip_engine.cpp": "#include <../QtWidgets/QWidget>\n",
        })
        self.assertIn('core/recipe.cpp:1: "core/../results/ready_file.h" goes through ".."; '
                      "name it from the repository's root", lines)

    def test_a_page_includes_another_only_through_the_named_headers(self):
        lines = self.planted_problems({
            "app/settings/views/presets_page.cpp": '#include "app/main_window/views/presets_menu.h"\n',
            "app/main_window/tools_model.cpp": '#include "app/onboarding/onboarding_flow.h"\n',
            # A shared header, but not shared with this page.
            "app/onboarding/views/welcome_window.cpp": '#include "app/settings/views/name_sheet.h"\n',
        })
        self.assertIn('app/settings/views/presets_page.cpp:1: app/settings/ may not include '
                      '"app/main_window/views/presets_menu.h" (app/main_window/)', lines)

    def test_shared_page_headers_that_lead_round_in_a_cycle_are_reported(self):
        with shared_pages(PLANTED_SHARED):
            self.assertIsNone(LAYERS.page_cycle())
            LAYERS.PAGE_SHARED["app/main_window/views/presets_menu.h"] = {"app/onboarding"}
            self.assertIsNone(LAYERS.page_cycle())
            LAYERS.PAGE_SHARED["app/onboarding/views/welcome_window.h"] = {"app/settings"}
            self.assertEqual(LAYERS.page_cycle(),
                             ["app/main_window", "app/settings", "app/onboarding", "app/main_window"])

    def test_native_libraries_appear_only_in_the_files_named_for_them(self):
        lines = self.planted_problems({
            "app/main_window/views/main_window_view.cpp": "#include <QMainWindow>\n#include <X11/Xlib.h>\n",
            # Named, but for GLib alone.
            "engines/picture/picture_thumbnail.cpp": "#include <glib.h>\n#include <X11/Xlib.h>\n",
            "other_dialogs/dialog_watcher.cpp": "#include <atspi/atspi.h>\n",
            "platform/paths/paths.cpp": "#include <gio/gio.h>\n#include <glib-object.h>\n",
            "platform/process/process_facts.cpp": "#include <dbus/dbus.h>\n",
            "bench/pdf/pdf_bench.cpp": "#include <glib.h>\n",
        })
        self.assertIn("app/main_window/views/main_window_view.cpp:2: X11 header <X11/Xlib.h> outside the files "
                      "named for it", lines)
        self.assertIn("platform/paths/paths.cpp:2: GLib header <glib-object.h> outside the files named for it", lines)
        self.assertEqual(len(lines), 7)

    def test_a_named_folder_or_file_that_does_not_exist_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            plant_named(root)
            plant(root, GOOD)
            os.remove(os.path.join(root, "platform/window_system/qt_x11_window_system.cpp"))
            os.rmdir(os.path.join(root, "app/onboarding"))
            status, lines = guard(root)
        self.assertEqual(status, 1)
        self.assertEqual(sorted(lines), [
            "app/onboarding/: a layer of scripts/check-layers that does not exist",
            "platform/window_system/qt_x11_window_system.cpp: named by scripts/check-layers but does not exist",
        ])


if __name__ == "__main__":
    unittest.main()
