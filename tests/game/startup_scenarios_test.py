#!/usr/bin/env python3
"""pxjt's start against tableserver and hallsim: what the hall log, the server log and the
client's log show for each way the start can go.

startup_scenarios_test.py BUILD_DIR RUNS_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = None
RUNS = None


def read_logs(folder, prefix):
    text = ""
    for name in sorted(os.listdir(folder)):
        if name.startswith(prefix) and name.endswith(".log"):
            with open(os.path.join(folder, name), encoding="gbk", errors="replace") as f:
                text += f.read()
    return text


def hall_lines(folder):
    with open(os.path.join(folder, "hallsim.log"), encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def run_chain(name, extra):
    folder = os.path.join(RUNS, name)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "run"), "--headless", "--build", BUILD,
                             "--folder", folder] + extra, capture_output=True, text=True, env=env, timeout=120)
    return folder, result


def run_chain_timed(name, extra, marks):
    """run_chain, noting when each hall log line first matching a marks entry appeared."""
    folder = os.path.join(RUNS, name)
    # An earlier run's log must not be read as this one's.
    shutil.rmtree(folder, ignore_errors=True)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    process = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--headless", "--build", BUILD,
                                "--folder", folder] + extra, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=env)
    seen = {}
    log = os.path.join(folder, "hallsim.log")
    end = time.monotonic() + 120
    while process.poll() is None and time.monotonic() < end:
        if os.path.isfile(log):
            with open(log, encoding="utf-8") as f:
                for line in f:
                    for key, wanted in marks.items():
                        if key not in seen and all(f'"{k}":{v}' in line for k, v in wanted.items()):
                            seen[key] = time.monotonic()
        time.sleep(0.02)
    if process.poll() is None:
        process.kill()
    output, _ = process.communicate()
    return folder, process.returncode, output, seen


class StartupScenarios(unittest.TestCase):
    # name, tools/run options, the state report's required major and minor, client log text
    FAILURES = [
        ("connect_refused", ["--no-server"], 0, 0, "connect to 127.0.0.1"),
        # Nothing listens on port 1: the proxy's host, not the server's, is named.
        ("proxy_down", ["--proxy", "localhost:1"], 0, 0, "无法连接代理服务器【localhost】"),
        ("version_older_major", ["--server-set", "VersionMajor=4"], 4, 0, "version check failed"),
        ("version_newer_major", ["--server-set", "VersionMajor=2"], 0, 0, "version check failed"),
        ("version_older_minor", ["--server-set", "VersionMinor=7"], 0, 7, "version check failed"),
    ]

    def test_failed_starts_report_to_the_hall_and_end_the_client(self):
        for name, extra, major, minor, logged in self.FAILURES:
            with self.subTest(name):
                folder, result = run_chain(name, extra + ["--hall-timeout", "30"])
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                lines = hall_lines(folder)
                reports = [l for l in lines if l.get("kind") == "copydata" and l.get("type") == 2]
                self.assertEqual(len(reports), 1, lines)
                self.assertEqual(reports[0]["reason"], 0)
                self.assertEqual(reports[0]["requiredMajor"], major)
                self.assertEqual(reports[0]["requiredMinor"], minor)
                self.assertEqual(reports[0]["userId"], 1001)
                # The main window is never made: the hall hears of no window.
                self.assertFalse([l for l in lines if l.get("kind") == "post" and l.get("message") == 37125])
                self.assertIn({"event": "client-exit", "code": 0}, lines)
                self.assertIn(logged, read_logs(folder, "Game"))
                self.assertFalse([n for n in os.listdir(folder) if n.startswith("sanitizer")])

    # Enter data the client refuses: the wait notice shows for 2 s, then the window closes.
    BAD_ENTER = ["n9", "chair8", "short", "wrong-chair", "wrong-onlooker"]

    def test_bad_enter_data_closes_the_window_after_two_seconds(self):
        # The hall sends the enter data as the window is announced; its send returns once the
        # client handled it, so the time is taken from the announcement.
        marks = {"enter": {"kind": '"post"', "message": 37125}, "exit": {"event": '"client-exit"'}}
        for kind in self.BAD_ENTER:
            with self.subTest(kind):
                folder, code, output, seen = run_chain_timed(
                    "bad_enter_" + kind, ["--scenario", "enter " + kind, "--hall-timeout", "30"], marks)
                self.assertEqual(code, 0, output)
                lines = hall_lines(folder)
                sent = [l for l in lines if l.get("event") == "sent" and l.get("type") == 1]
                self.assertEqual(len(sent), 1, lines)
                self.assertTrue(sent[0]["ok"], lines)
                self.assertIn({"event": "client-exit", "code": 0}, lines)
                self.assertIn("enter", seen)
                self.assertIn("exit", seen)
                self.assertGreaterEqual(seen["exit"] - seen["enter"], 1.9, lines)
                # The window was made and then closed: its close reports to the hall.
                reports = [l for l in lines if l.get("kind") == "copydata" and l.get("type") == 2]
                self.assertEqual(len(reports), 1, lines)
                self.assertNotIn("sits at table", read_logs(folder, "TableServer"))
                self.assertFalse([n for n in os.listdir(folder) if n.startswith("sanitizer")])

    def test_enter_refused_while_a_result_is_pending(self):
        marks = {"enter": {"kind": '"post"', "message": 37125}, "exit": {"event": '"client-exit"'}}
        folder, code, output, seen = run_chain_timed(
            "enter_pending", ["--server-set", "PendingUsers=1001", "--hall-timeout", "30"], marks)
        self.assertEqual(code, 0, output)
        lines = hall_lines(folder)
        self.assertIn({"event": "client-exit", "code": 0}, lines)
        self.assertGreaterEqual(seen["exit"] - seen["enter"], 1.9, lines)
        self.assertIn("table refused: 进入游戏失败，请等待本局结果提交。", read_logs(folder, "Game"))
        server = read_logs(folder, "TableServer")
        self.assertIn("user 1001 enters while a result is pending", server)
        self.assertNotIn("sits at table", server)
        self.assertFalse([n for n in os.listdir(folder) if n.startswith("sanitizer")])

    def test_good_enter_data_is_not_refused(self):
        # The same path with good data: the client sits down, so the refusals above are the data's.
        folder, result = run_chain("enter_good", ["--scenario", "enter good", "--smoke"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("user 1001 sits at table 3", read_logs(folder, "TableServer"))

    def test_offline_runs_alone(self):
        folder = os.path.join(RUNS, "offline")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "run"), "--headless", "--build", BUILD,
                                 "--folder", folder, "--offline", "--smoke"],
                                capture_output=True, text=True, env=env, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("run: offline ok", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(folder, "hallsim.log")))
        self.assertFalse([n for n in os.listdir(folder) if n.startswith("TableServer")])

    def test_every_start_runs_on_the_skin_and_the_platform_root(self):
        # A table game's replay as replaygen writes it.
        fixtures = os.path.join(RUNS, "replays")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "replaygen", "replaygen.py"), "--out", fixtures],
                       check=True, timeout=60)
        replay = os.path.join(fixtures, "table.qzrep")
        # name, tools/run options, its smoke line, whether hall and server run
        starts = [
            ("skin_hall", ["--smoke"], "run: smoke ok", True),
            ("skin_offline", ["--offline", "--smoke"], "run: offline ok", False),
            ("skin_replay", ["--replay", replay, "--smoke"], "run: replay ok", False),
        ]
        for name, options, line, chain in starts:
            with self.subTest(name):
                folder, result = run_chain(name, options)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(line, result.stdout)
                client = read_logs(folder, "Game")
                self.assertNotIn("scene: package", client)
                self.assertNotIn("no TableHalo", client)
                self.assertEqual("replay mode: " in client, name == "skin_replay", client)
                # The launcher's ini names the platform root, which holds the skin's characters.
                with open(os.path.join(folder, "system", "wvtn.ini"), encoding="utf-8") as f:
                    ini = f.read()
                self.assertIn("ExePath=" + os.path.join(folder, "platform", ""), ini)
                self.assertTrue(os.path.isdir(os.path.join(folder, "platform", "Share", "Image", "Character", "0")))
                self.assertEqual(os.path.exists(os.path.join(folder, "hallsim.log")), chain)
                self.assertEqual(bool([n for n in os.listdir(folder) if n.startswith("TableServer")]), chain)

    def test_success_enters_and_the_watchdog_ends_the_client(self):
        folder, result = run_chain("success", ["--smoke"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("run: smoke ok", result.stdout)
        lines = hall_lines(folder)
        announce = [l for l in lines if l.get("kind") == "post" and l.get("message") == 37125]
        self.assertEqual(len(announce), 1, lines)
        self.assertEqual(announce[0]["lParam"], 3)  # the table number of the command line
        self.assertFalse([l for l in lines if l.get("kind") == "copydata" and l.get("type") == 2])
        server = read_logs(folder, "TableServer")
        self.assertIn("user 1001 sits at table 3 chair 0", server)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv[1])
    RUNS = os.path.abspath(sys.argv[2])
    os.makedirs(RUNS, exist_ok=True)
    unittest.main(argv=sys.argv[:1])
