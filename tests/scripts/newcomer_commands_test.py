#!/usr/bin/env python3
"""The two commands a newcomer runs: scripts/test runs every stage and lists every failure;
scripts/run configures once; a second configure rewrites no generated file the build reads."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/usr/bin/env bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


# Stand-ins for the tools the scripts call: each records its call in calls.log and fails where the
# environment asks it to. cmake --preset makes the files a configured build holds.
FAKE_CMAKE = r"""
echo "cmake $*" >> "$CALLS"
if [ "$1" = --preset ]; then
  [ "$2" = "${FAIL_CONFIGURE:-}" ] && exit 1
  dir=build; [ "$2" = asan ] && dir=build-asan
  mkdir -p "$dir" && touch "$dir/build.ninja" "$dir/CMakeCache.txt"
fi
if [ "$1" = --build ] && [ "$2" = "${FAIL_BUILD:-}" ]; then exit 1; fi
exit 0
"""
FAKE_CTEST = r"""
echo "ctest $*" >> "$CALLS"
if [ "$2" = "${FAIL_TESTS:-}" ]; then
  echo "The following tests FAILED:"
  printf '\t 12 - engines_test (Failed)\n\t 40 - bar_views_test (Timeout)\n'
  echo "Errors while running CTest"
  exit 8
fi
exit 0
"""


class Sandbox:
    """A copy of one script in a folder of its own, with stand-ins for everything it calls."""

    def __init__(self, script):
        self.dir = tempfile.mkdtemp(prefix="newcomer-")
        self.calls = os.path.join(self.dir, "calls.log")
        os.makedirs(os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(self.dir, "scripts", script))
        write_program(os.path.join(self.dir, "scripts", "install-deps"), 'echo "install-deps" >> "$CALLS"\n')
        write_program(os.path.join(self.dir, "scripts", "check-format"),
                      'echo "check-format" >> "$CALLS"\n[ -z "${FAIL_FORMAT:-}" ]\n')
        write_program(os.path.join(self.dir, "tools", "cmake"), FAKE_CMAKE)
        write_program(os.path.join(self.dir, "tools", "ctest"), FAKE_CTEST)
        write_program(os.path.join(self.dir, "build", "bin", "vandrel"), 'echo "vandrel $*" >> "$CALLS"\n')
        with open(os.path.join(self.dir, "CMakePresets.json"), "w", encoding="utf-8") as out:
            out.write("{}\n")

    def run(self, script, **failures):
        env = dict(os.environ, CALLS=self.calls, DISPLAY=":99",
                   PATH=os.path.join(self.dir, "tools") + os.pathsep + os.environ["PATH"])
        env.pop("VANDREL_SKIP_SANITIZERS", None)
        env.update(failures)
        return subprocess.run([os.path.join(self.dir, "scripts", script)], env=env, capture_output=True,
                              text=True, timeout=120)

    def called(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls, encoding="utf-8") as log:
            return [line.strip() for line in log]

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class TestScriptTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox("test")
        self.addCleanup(self.box.close)

    def test_every_stage_runs_and_every_failure_is_listed(self):
        cases = [
            # failures asked for, what the end lists
            ({}, []),
            ({"FAIL_BUILD": "build"}, ["the default build"]),
            ({"FAIL_TESTS": "build"}, ["the default tests: engines_test bar_views_test"]),
            ({"FAIL_CONFIGURE": "asan", "FAIL_FORMAT": "1"},
             ["the asan build", "the formatting of changed lines"]),
            ({"FAIL_TESTS": "build", "FAIL_BUILD": "build-asan", "FAIL_FORMAT": "1"},
             ["the default tests: engines_test bar_views_test", "the asan build",
              "the formatting of changed lines"]),
        ]
        for failures, listed in cases:
            with self.subTest(failures=failures):
                if os.path.exists(self.box.calls):
                    os.remove(self.box.calls)
                result = self.box.run("test", **failures)
                calls = self.box.called()
                self.assertIn("cmake --preset asan", calls)
                if failures.get("FAIL_CONFIGURE") != "asan":
                    self.assertTrue(any(call.startswith("cmake --build build-asan ") for call in calls))
                self.assertEqual(calls[-1], "check-format")
                self.assertEqual(result.returncode != 0, bool(listed), result.stdout + result.stderr)
                for line in listed:
                    self.assertIn("  - " + line + "\n", result.stdout)
                if not listed:
                    self.assertIn("every stage passed", result.stdout)

    def test_tests_are_not_run_where_their_build_failed(self):
        self.box.run("test", FAIL_BUILD="build")
        self.assertFalse(any(call.startswith("ctest --test-dir build ") for call in self.box.called()))
        self.assertTrue(any(call.startswith("ctest --test-dir build-asan ") for call in self.box.called()))


class RunScriptTest(unittest.TestCase):
    def test_a_second_run_builds_without_configuring_again(self):
        box = Sandbox("run")
        self.addCleanup(box.close)
        box.run("run")
        self.assertIn("cmake --preset default", box.called())
        os.remove(box.calls)
        result = box.run("run")
        calls = box.called()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("cmake --preset default", calls)
        self.assertTrue(any(call.startswith("cmake --build build ") for call in calls))
        self.assertEqual(calls[-1], "vandrel")


class ConfigureTest(unittest.TestCase):
    def test_configuring_again_rewrites_no_file_the_build_reads(self):
        build = tempfile.mkdtemp(prefix="configure-twice-")
        self.addCleanup(shutil.rmtree, build, True)
        configure = [os.environ.get("CMAKE", "cmake"), "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        subprocess.run(configure, check=True, capture_output=True, timeout=300)
        before = generated_files(build)
        self.assertTrue(any(path.endswith(".qrc") for path in before), sorted(before))
        subprocess.run(configure, check=True, capture_output=True, timeout=300)
        after = generated_files(build)
        rewritten = sorted(path for path in before if after.get(path) != before[path])
        self.assertEqual(rewritten, [])


def generated_files(build):
    """The files a configure generates for the compilers and resource compiler, by modification time."""
    found = {}
    for folder, _, names in os.walk(build):
        if "CMakeFiles" in folder.split(os.sep):
            continue
        for name in names:
            if name.endswith((".qrc", ".h", ".hpp", ".cpp", ".desktop", ".ttf", ".png")):
                path = os.path.join(folder, name)
                found[path] = os.stat(path).st_mtime_ns
    return found


if __name__ == "__main__":
    unittest.main(verbosity=2)
