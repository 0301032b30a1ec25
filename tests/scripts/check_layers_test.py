#!/usr/bin/env python3
"""The layer guard refuses planted bad includes and passes the good ones."""
import os
import subprocess
import sys
import tempfile
import unittest

GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def guard(root):
    run = subprocess.run([sys.executable, GUARD, root], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


GOOD = {
    "core/recipe.h": '#include <string>\n#include "core/pixel_size.h"\n#include "platform/texts/texts.h"\n',
    "rules/rule_parser.cpp": '#include "rules/rule_parser.h"\n#include "core/recipe.h"\n',
    "engines/picture/image_engine.cpp": '#include "engines/file_engine.h"\n#include <vips/vips8>\n',
    "results/engine_calls.cpp": '#include "engines/picture/image_engine.h"\n',
    "bar/model/bar_view_model.cpp": '#include "results/engine_calls.h"\n#include "rules/verdict_checker.h"\n',
    "tools/batch_model.cpp": '#include "results/ready_file.h"\n',
    "design/theme.cpp": "#include <QPalette>\n#include <QtGui/QColor>\n",
    "bar/views/bar_window.cpp": '#include <QWidget>\n#include "bar/model/bar_view_model.h"\n#include "design/theme.h"\n',
    "app/main_window/main_window.cpp": '#include <QMainWindow>\n#include "app/main_window/main_window_model.h"\n',
    "app/main_window/main_window_model.cpp": '#include "tools/batch_model.h"\n',
    "platform/main_executor/qt_executor.cpp": "#include <QCoreApplication>\n",
    "tests/bar/model/bar_view_model_test.cpp": '#include "tests/support/fake_renderer.h"\n#include "bar/model/bar_view_model.h"\n',
    "tests/bar/views/bar_window_test.cpp": "#include <QTest>\n",
    "helper/main.cpp": '#include "browser/helper_relay.h"\n',
}


class LayerGuardTest(unittest.TestCase):
    def test_good_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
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
        }
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**GOOD, **bad})
            status, lines = guard(root)
        self.assertEqual(status, 1)
        self.assertEqual(sorted(line.split(":")[0] for line in lines), sorted(bad))
        self.assertIn('rules/verdict_checker.cpp:2: rules/ may not include "engines/picture/image_engine.h" (engines/)',
                      lines)
        self.assertIn("bar/model/bar_planning.cpp:1: Qt header <QWidget> outside the views and Qt bindings", lines)


if __name__ == "__main__":
    unittest.main()
