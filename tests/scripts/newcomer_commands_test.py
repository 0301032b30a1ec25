#!/usr/bin/env python3
"""The two commands a newcomer runs: scripts/test runs every stage, times it and lists every
failure; install-deps shows apt's progress as it comes and says why it failed; scripts/run
configures once; a second configure rewrites no generated file the build reads."""
import os
import re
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

# dpkg as it answers for the packages listed in $INSTALLED ($ALL_INSTALLED: every package;
# $ALL_BUT: every package but that one).
FAKE_DPKG_QUERY = r"""
shift 2
status=0
for p in "$@"; do
  if [ -n "${ALL_INSTALLED:-}" ] || { [ -n "${ALL_BUT:-}" ] && [ "$p" != "$ALL_BUT" ]; } ||
     grep -qxF "$p" "$INSTALLED" 2>/dev/null; then echo "$p ii "
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
"""
# apt-get as it writes to a pipe with -q: an update, then an install of the packages asked for
# (each needing nothing more), which lists them in $INSTALLED as they are set up. $FAIL_UPDATE makes
# the update fail, $FAIL_FETCH the download of that package; with $WAIT_FOR it goes on after its
# first download only once that file exists. While another program holds the package manager
# ($LOCKED_UPDATES: that many updates are refused for its lock; $LOCKED_INSTALL: the install waits
# for dpkg's lock a while), it says so as apt does.
FAKE_APT_GET = r"""
echo "apt-get $*" >> "$CALLS"
if [ "$1" = update ] || [ "${2:-}" = update ]; then
  refused=$(grep -c update "$CALLS")
  if [ "$refused" -le "${LOCKED_UPDATES:-0}" ]; then
    echo "Reading package lists..."
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi
  if [ -n "${FAIL_UPDATE:-}" ]; then
    printf 'Err:1 http://deb.debian.org/debian bookworm InRelease\n  Temporary failure resolving\n'
    echo "E: Some index files failed to download. They have been ignored, or old ones used instead." >&2
    exit 100
  fi
  printf 'Hit:1 http://deb.debian.org/debian bookworm InRelease\nReading package lists...\n'
  exit 0
fi
packages=()
for a in "$@"; do case "$a" in install|-*|*=*) ;; *) packages+=("$a") ;; esac; done
if [ -n "${LOCKED_INSTALL:-}" ]; then
  for t in 1 2 3; do
    echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4243 (apt-get)..." >&2
  done
fi
printf 'Reading package lists...\nThe following NEW packages will be installed:\n  %s\n' "${packages[*]}"
echo "0 upgraded, ${#packages[@]} newly installed, 0 to remove and 3 not upgraded."
echo "Need to get 123 MB of archives."
i=0
for p in "${packages[@]}"; do
  i=$((i + 1))
  echo "Get:$i http://deb.debian.org/debian bookworm/main amd64 $p amd64 1.0-1 [${i}0 kB]"
  if [ $i = 1 ] && [ -n "${WAIT_FOR:-}" ]; then
    for t in $(seq 300); do [ -e "$WAIT_FOR" ] && break; sleep 0.1; done
    [ -e "$WAIT_FOR" ] || { echo "E: nobody saw the first download" >&2; exit 100; }
  fi
  if [ "$p" = "${FAIL_FETCH:-}" ]; then
    printf 'Err:%s http://deb.debian.org/debian bookworm/main amd64 %s amd64 1.0-1\n  404  Not Found\n' $i "$p"
    echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/${p}_1.0-1_amd64.deb  404  Not Found" >&2
    echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2
    exit 100
  fi
done
echo "debconf: delaying package configuration, since apt-utils is not installed" >&2
echo "Fetched 123 MB in 9s (13.7 MB/s)"
for p in "${packages[@]}"; do
  printf 'Selecting previously unselected package %s.\nPreparing to unpack .../%s_1.0-1_amd64.deb ...\n' "$p" "$p"
  echo "Unpacking $p (1.0-1) ..."
done
for p in "${packages[@]}"; do echo "Setting up $p (1.0-1) ..."; echo "$p" >> "$INSTALLED"; done
echo "Processing triggers for man-db (2.11.2-2) ..."
"""


class Sandbox:
    """A copy of one script in a folder of its own, with stand-ins for everything it calls."""

    def __init__(self, script):
        self.dir = tempfile.mkdtemp(prefix="newcomer-")
        self.calls = os.path.join(self.dir, "calls.log")
        os.makedirs(os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(self.dir, "scripts", script))
        for name, fake in [("install-deps", 'echo "install-deps" >> "$CALLS"\n[ -z "${FAIL_DEPS:-}" ]\n'),
                           ("check-format", 'echo "check-format" >> "$CALLS"\n[ -z "${FAIL_FORMAT:-}" ]\n')]:
            if name != script:
                write_program(os.path.join(self.dir, "scripts", name), fake)
        write_program(os.path.join(self.dir, "tools", "cmake"), FAKE_CMAKE)
        write_program(os.path.join(self.dir, "tools", "ctest"), FAKE_CTEST)
        write_program(os.path.join(self.dir, "tools", "dpkg-query"), FAKE_DPKG_QUERY)
        write_program(os.path.join(self.dir, "tools", "apt-get"), FAKE_APT_GET)
        write_program(os.path.join(self.dir, "tools", "sudo"), 'exec "$@"\n')
        write_program(os.path.join(self.dir, "build", "bin", "vandrel"), 'echo "vandrel $*" >> "$CALLS"\n')
        with open(os.path.join(self.dir, "CMakePresets.json"), "w", encoding="utf-8") as out:
            out.write("{}\n")

    def environment(self, **failures):
        env = dict(os.environ, CALLS=self.calls, DISPLAY=":99", INSTALLED=os.path.join(self.dir, "installed"),
                   PATH=os.path.join(self.dir, "tools") + os.pathsep + os.environ["PATH"])
        env.pop("VANDREL_SKIP_SANITIZERS", None)
        env.update(failures)
        return env

    def run(self, script, **failures):
        return subprocess.run([os.path.join(self.dir, "scripts", script)], env=self.environment(**failures),
                              capture_output=True, text=True, timeout=120)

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
            ({"FAIL_BUILD": "build"}, ["the default build", "the default tests: not run, the default build failed"]),
            ({"FAIL_TESTS": "build"}, ["the default tests: engines_test bar_views_test"]),
            ({"FAIL_CONFIGURE": "asan", "FAIL_FORMAT": "1"},
             ["the asan build", "the asan tests: not run, the asan build failed", "the formatting"]),
            ({"FAIL_TESTS": "build", "FAIL_BUILD": "build-asan", "FAIL_FORMAT": "1"},
             ["the default tests: engines_test bar_views_test", "the asan build",
              "the asan tests: not run, the asan build failed", "the formatting"]),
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
                failures_listed = result.stdout[result.stdout.find("scripts/test: failed:"):]
                self.assertEqual(re.findall(r"^  - (.*)$", failures_listed, re.M) if listed else [], listed)
                if not listed:
                    self.assertIn("every stage passed", result.stdout)

    def test_a_failed_install_is_listed_and_leaves_the_builds_out(self):
        result = self.box.run("test", FAIL_DEPS="1")
        calls = self.box.called()
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(calls, ["install-deps", "check-format"])
        for line in ["the dependencies: scripts/install-deps failed (see above)",
                     "the default build: not run, the packages it needs are not installed",
                     "the default tests: not run, the default build did not run",
                     "the asan build: not run, the packages it needs are not installed",
                     "the asan tests: not run, the asan build did not run"]:
            self.assertIn("  - " + line + "\n", result.stdout)

    def test_every_stage_has_its_heading_and_the_end_gives_each_ones_time(self):
        for failures, stages in [
            ({}, ["dependencies", "default build", "default tests", "asan build", "asan tests", "formatting"]),
            ({"FAIL_DEPS": "1", "FAIL_FORMAT": "1"},
             ["dependencies", "default build", "default tests", "asan build", "asan tests", "formatting"]),
            ({"FAIL_BUILD": "build"},
             ["dependencies", "default build", "default tests", "asan build", "asan tests", "formatting"]),
        ]:
            with self.subTest(failures=failures):
                out = self.box.run("test", **failures).stdout
                self.assertEqual(re.findall(r"^== (.*)$", out, re.M), stages)
                end = out[out.index("scripts/test: times"):]
                for stage in stages:
                    self.assertRegex(end, r"\n  " + stage + r" +(\d+:\d\d:\d\d|not run)\n")
                self.assertRegex(end, r"\n  total +\d+:\d\d:\d\d\n")

    def test_tests_are_not_run_where_their_build_failed_and_are_listed_so(self):
        out = self.box.run("test", FAIL_BUILD="build").stdout
        self.assertFalse(any(call.startswith("ctest --test-dir build ") for call in self.box.called()))
        self.assertTrue(any(call.startswith("ctest --test-dir build-asan ") for call in self.box.called()))
        self.assertIn("== default tests\nnot run: the default build failed\n", out)
        self.assertRegex(out[out.index("scripts/test: times"):], r"\n  default tests +not run\n")


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox("install-deps")
        self.addCleanup(self.box.close)

    def test_nothing_missing_asks_apt_nothing(self):
        result = self.box.run("install-deps", ALL_INSTALLED="1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.box.called(), [])
        self.assertIn("every package the project needs is installed", result.stdout)

    def test_an_install_shows_each_download_as_it_comes_and_the_setting_up(self):
        go = os.path.join(self.box.dir, "go")
        run = subprocess.Popen([os.path.join(self.box.dir, "scripts", "install-deps")],
                               env=self.box.environment(WAIT_FOR=go), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        seen = []
        # apt waits after its first download until that line has come through: a line held back
        # in a buffer would leave the terminal silent while apt works.
        for line in run.stdout:
            seen.append(line)
            if line.startswith("  1 of "):
                break
        open(go, "w").close()
        out, err = run.communicate(timeout=120)
        out = "".join(seen) + out
        self.assertEqual(run.returncode, 0, out + err)
        self.assertEqual([call.split()[1] for call in self.box.called()], ["update", "install"])
        total = int(re.search(r"^0 upgraded, (\d+) newly installed", out, re.M).group(1))
        self.assertGreater(total, 20)
        downloads = re.findall(r"^  (\d+) of (\d+): (\S+) 1\.0-1 \[\d+ kB\]$", out, re.M)
        self.assertEqual([int(n) for n, _, _ in downloads], list(range(1, total + 1)))
        self.assertIn("cmake", [name for _, _, name in downloads])
        self.assertIn(f"  set up {total} of {total}\n", out)
        for chatter in ["Unpacking", "Preparing to unpack", "Selecting previously", "debconf:"]:
            self.assertNotIn(chatter, out + err)
        with open(os.path.join(self.box.dir, "build", "install-deps.log"), encoding="utf-8") as log:
            self.assertIn("Unpacking cmake (1.0-1) ...", log.read())
        self.assertIn("every package the project needs is installed", out)

    def test_a_failure_says_what_apt_said_and_what_is_missing(self):
        for failure, said, calls in [
            ({"FAIL_UPDATE": "1"}, "E: Some index files failed to download.", 1),
            ({"FAIL_FETCH": "cmake"}, "E: Failed to fetch http://deb.debian.org/debian/pool/main/cmake_1.0-1", 2),
        ]:
            with self.subTest(failure=failure):
                for stale in (self.box.calls, os.path.join(self.box.dir, "installed")):
                    if os.path.exists(stale):
                        os.remove(stale)
                result = self.box.run("install-deps", **failure)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(len(self.box.called()), calls)
                # Shown once, as it came: the summary of the failure repeats no line.
                self.assertEqual((result.stdout + result.stderr).count(said), 1, result.stdout + result.stderr)
                missing = re.search(r"^install-deps: still missing: (.*)$", result.stderr, re.M)
                self.assertTrue(missing, result.stderr)
                self.assertIn("cmake", missing.group(1).split())


    def test_one_package_is_one_package_and_upgrades_are_foretold(self):
        result = self.box.run("install-deps", ALL_BUT="cmake")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("install-deps: installing 1 package and what it needs: cmake\n", result.stdout)
        self.assertIn("packages already installed may be upgraded", result.stdout)

    def test_another_program_using_the_package_manager_is_waited_for_and_said_once(self):
        # The pause between two tries of the update passes at once.
        write_program(os.path.join(self.box.dir, "tools", "sleep"), 'echo "sleep $*" >> "$CALLS"\n')
        result = self.box.run("install-deps", LOCKED_UPDATES="3", LOCKED_INSTALL="1")
        out = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, out)
        calls = self.box.called()
        self.assertEqual([call.split()[1] for call in calls if call.startswith("apt-get")],
                         ["update"] * 4 + ["install"])
        self.assertEqual(len([call for call in calls if call.startswith("sleep ")]), 3)
        install = next(call for call in calls if call.startswith("apt-get install"))
        self.assertRegex(install, r" -o DPkg::Lock::Timeout=\d+ ")
        self.assertEqual(re.findall(r"^install-deps: another program.*$", out, re.M),
                         ["install-deps: another program (unattended-upgr, process 4242) is using the package "
                          "manager: waiting for it to finish"])
        for chatter in ["Could not get lock", "Waiting for cache lock", "Unable to lock"]:
            self.assertNotIn(chatter, out)
        # Each refused try reads the package lists first: only the update that went through says so.
        self.assertEqual(re.findall(r"^  Reading package lists\.\.\.$", out, re.M), ["  Reading package lists..."], out)
        self.assertIn("every package the project needs is installed", out)

    def test_a_lock_held_past_the_wait_fails_and_says_who_holds_it(self):
        # Tried again before the wait runs out (the pause between tries takes a second here; how many
        # tries fit in the wait's 3 s depends on how quickly each try runs on a busy machine).
        write_program(os.path.join(self.box.dir, "tools", "sleep"), 'echo "sleep $*" >> "$CALLS"\nexec /bin/sleep 1\n')
        result = self.box.run("install-deps", LOCKED_UPDATES="99", VANDREL_APT_LOCK_WAIT="3")
        out = result.stdout + result.stderr
        self.assertEqual(result.returncode, 1, out)
        self.assertGreaterEqual(len([call for call in self.box.called() if call.startswith("apt-get update")]), 2)
        self.assertEqual(out.count("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242"), 1,
                         out)
        self.assertRegex(out, r"\ninstall-deps: gave up waiting for the package manager after \d+ s "
                              r"\(VANDREL_APT_LOCK_WAIT=3\)\n")
        # What the tries said again and again is said once, or not at all.
        lines = [line for line in out.splitlines() if line.strip()]
        self.assertEqual(len(lines), len(set(lines)), out)
        self.assertNotIn("Reading package lists", out)
        self.assertIn("install-deps: still missing:", result.stderr)


@unittest.skipUnless(shutil.which("git-clang-format-14") and shutil.which("clang-format-14"),
                     "clang-format-14 is not installed")
class CheckFormatTest(unittest.TestCase):
    """scripts/check-format in a repository of its own, on main, on a branch and in the histories
    a clone can have."""

    formatted = "int a;\n"
    unformatted = "int  b;\n"

    def setUp(self):
        self.repo = tempfile.mkdtemp(prefix="check-format-")
        self.addCleanup(shutil.rmtree, self.repo, True)
        os.makedirs(os.path.join(self.repo, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "check-format"), os.path.join(self.repo, "scripts"))
        shutil.copy(os.path.join(ROOT, ".clang-format"), self.repo)
        self.git("init", "-q", "-b", "main")
        self.commit({"old.cpp": self.unformatted}, "code from before the formatting was pinned")

    def git(self, *arguments):
        subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *arguments], cwd=self.repo,
                       check=True, capture_output=True)

    def write(self, files):
        for name, text in files.items():
            with open(os.path.join(self.repo, name), "w", encoding="utf-8") as out:
                out.write(text)

    def commit(self, files, message):
        self.write(files)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)

    def check(self):
        result = subprocess.run([os.path.join(self.repo, "scripts", "check-format")], cwd=self.repo,
                                capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def test_on_main_every_file_is_checked(self):
        status, said = self.check()
        self.assertEqual(status, 1, said)
        self.assertIn("old.cpp", said)

    def test_on_a_branch_only_its_changed_lines_are_checked(self):
        self.git("checkout", "-q", "-b", "work")
        self.commit({"new.cpp": self.formatted}, "formatted")
        self.assertEqual(self.check()[0], 0)
        self.write({"new.cpp": self.formatted + self.unformatted})
        status, said = self.check()
        self.assertEqual(status, 1, said)
        self.assertIn("+int b;", said)
        self.assertNotIn("old.cpp", said)
        self.write({"new.cpp": self.formatted, "untracked.cpp": self.unformatted})
        self.assertEqual(self.check()[0], 0, "files git does not track are not checked")

    def test_without_main_nothing_is_checked(self):
        self.git("checkout", "-q", "-b", "work")
        self.git("branch", "-D", "main")
        status, said = self.check()
        self.assertEqual(status, 0, said)
        self.assertIn("nothing checked", said)

    def test_a_history_sharing_no_commit_with_main_has_every_file_checked(self):
        self.git("checkout", "-q", "--orphan", "lone")
        self.git("rm", "-q", "-f", "old.cpp")
        self.commit({"new.cpp": self.formatted}, "a history of its own")
        status, said = self.check()
        self.assertEqual(status, 0, said)
        self.assertIn("every file is checked", said)
        self.commit({"other.cpp": self.unformatted}, "not formatted")
        status, said = self.check()
        self.assertEqual(status, 1, said)
        self.assertIn("other.cpp", said)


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
