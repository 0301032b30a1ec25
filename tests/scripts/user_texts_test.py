#!/usr/bin/env python3
"""The layers free of Qt keep their user texts in their components' *_texts files.

Two marks of a user text are plain to see in the source: a pattern with a named
placeholder ("{who} takes {formats}"), and a sentence glued from pieces (a
literal that starts with a capital and ends in a space before a "+"). Neither
may appear outside a texts file. Log lines and other program words start in
lower case and hold no placeholders, so they are never taken for user texts.
"""
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# The layers free of Qt, whose texts are fixed English strings; views/ folders hold Qt views.
QT_FREE = ["core", "rules", "engines", "results", "tools", "bar/model", "app", "platform", "browser",
           "other_dialogs"]
# The texts component itself, which builds sentences from the patterns it is given.
TEXTS_COMPONENT = "platform/texts/"

# Files whose texts are known to be on their way into a texts file; each must still hold one.
PENDING = set()

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER = re.compile(r"\{[a-z][A-Za-z]{2,}\}")
GLUED = re.compile(r'"[A-Z][^"\n]* "\)?\s*\+')


def is_texts_file(relative):
    return os.path.basename(relative).split(".")[0].endswith("_texts") or relative.startswith(TEXTS_COMPONENT)


def source_files(root):
    for top in QT_FREE:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(name for name in subfolders if name != "views")
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def user_texts_outside(root):
    """'path:line: text' for every placeholder pattern or glued sentence outside a texts file."""
    found = []
    for relative in source_files(root):
        if is_texts_file(relative):
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                code = line.split("//", 1)[0] if not line.lstrip().startswith("//") else ""
                texts = [text for text in LITERAL.findall(code) if PLACEHOLDER.search(text)]
                texts += [match.group(0) for match in GLUED.finditer(code)]
                found += [f"{relative}:{number}: {text}" for text in texts]
    return found


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class UserTextsTest(unittest.TestCase):
    def test_no_user_text_of_the_qt_free_layers_is_outside_a_texts_file(self):
        found = user_texts_outside(ROOT)
        outside = [line for line in found if line.split(":")[0] not in PENDING]
        self.assertEqual(outside, [])
        for path in sorted(PENDING):
            self.assertTrue(any(line.startswith(path + ":") for line in found),
                            f"{path} holds no user text any more: take it off PENDING")

    def test_planted_patterns_and_glued_sentences_are_found(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "rules/suggestion_engine.cpp": 'return texts::format("{who} takes {formats}", values);\n',
                "engines/file_failure.cpp": 'return "Couldn\'t prepare " + name + ".";\n',
                "app/shell/other_apps_route.cpp": 'auto notice = std::string("Saves this as ") + format;\n',
                # Where they belong, in a comment, in a view or as a log line, they are not.
                "rules/rule_texts.h": 'inline constexpr std::string_view takes = "{who} takes {formats}";\n',
                "tools/tool_row.cpp": '// "{name}, done"\nlogger.error("presets file damaged: " + why);\n',
                "app/main_window/views/tool_screen.cpp": 'label("{count} files");\n',
                "platform/accessibility/live_accessibility.cpp": 'open_container(&rule, "{ss}", &dict);\n',
            })
            found = user_texts_outside(root)
        self.assertEqual(sorted(found), [
            'app/shell/other_apps_route.cpp:1: "Saves this as ") +',
            "engines/file_failure.cpp:1: \"Couldn't prepare \" +",
            "rules/suggestion_engine.cpp:1: {who} takes {formats}",
        ])


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        print("\n".join(user_texts_outside(sys.argv.pop(1))))
        sys.exit(0)
    unittest.main()
