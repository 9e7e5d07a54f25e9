#!/usr/bin/env python3
"""Two games in the client's real window on Xvfb (tools/run --play-games 2): before the first
deal the sign-in panel opens from its button; during the games a robot's "#微笑" line shows its
emoticon in a bubble, an xdotool click on "语音" opens the phrase menu above it, and the exchange
button opens the exchange panel with the web view's stand-in (the signed page address drawn
inside); after each game the side bar's score board holds one row more. Every screenshot is
checked against the one before it (the region that must change, and its colours); they stay in
RUNS_DIR as artefacts, with the run folder.

play_games_x11_test.py BUILD_DIR RUNS_DIR
"""

import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from x11_session import TOOLS, XvfbSession, read_logs, wait_until  # noqa: E402

W, H = 1024, 768
SMILE = "#微笑"
SAID = re.compile(r'table 3 game \d+ seat (\d) user -?\d+ says "([^"]*)"')
RESULT = re.compile(r"table 3 game (\d+) result:")
# The hall's sign reply (type 14) to a sign request: the page's address was signed.
SIGNED = re.compile(r'"event":"sent","type":14,.*"ok":true')
# Pictures of the generated skin (tools/skin/manifest.py).
SIGN_W, SIGN_H = 600, 300
EXCHANGE_W, EXCHANGE_H = 580, 460
MENU_W, MENU_H = 200, 11 * 20 + 62
SIDE_W = 250
ROW_H = 18
TOTALS = (0x96, 0x4B, 0x0F)
# The web view stand-in's button colour (host/WebView.cpp).
STAND_IN_BUTTON = (0xD8, 0xD8, 0xE8)
# The exchange panel's face.
PANEL_FACE = (0xF0, 0xF0, 0xF0)


class Failure(Exception):
    pass


def smile_colour():
    """The face colour the skin draws the emoticon's sprites in (tools/skin/make_skin.py seeds
    it from the code's SHA-256)."""
    seed = int.from_bytes(hashlib.sha256(("face" + SMILE[1:]).encode("utf-8")).digest()[:8], "little")
    rnd = random.Random(seed)
    return rnd.randrange(200, 256), rnd.randrange(170, 230), rnd.randrange(0, 90)


def count_colour(rows, box, colour, slack=6):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if all(abs(a - b) <= slack for a, b in zip(rows[y][x], colour)))


def changed_share(rows, before, box):
    x0, y0, x1, y1 = box
    changed = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                  if sum(abs(a - b) for a, b in zip(rows[y][x], before[y][x])) > 48)
    return changed / ((x1 - x0) * (y1 - y0))


def distinct_colours(rows, box):
    x0, y0, x1, y1 = box
    return len({rows[y][x] for y in range(y0, y1) for x in range(x0, x1)})


def board_rows(rows, before, box):
    """Rows of the score board's list (18 px each, from the box's top) that differ from the
    board before the games."""
    x0, y0, x1, y1 = box
    filled = 0
    for top in range(y0, y1 - ROW_H + 1, ROW_H):
        band = (x0, top + 2, x1, top + ROW_H - 2)
        if changed_share(rows, before, band) > 0.02:
            filled += 1
    return filled


class PlayGames:
    def __init__(self, build, runs):
        self.build, self.runs = build, runs
        self.folder = os.path.join(runs, "run")
        self.hold = os.path.join(runs, "hold")
        self.x = XvfbSession(W, H)
        self.run = None
        self.L, self.T, self.R, self.B = self.x.table_area()

    def server(self):
        return read_logs(self.folder, "TableServer")

    def client(self):
        return read_logs(self.folder, "Game")

    def shot(self, name):
        return self.x.shoot(os.path.join(self.runs, name))

    def start(self):
        for path in (self.hold,):
            if os.path.exists(path):
                os.remove(path)
        self.out = open(os.path.join(self.runs, "run.out"), "w")
        # The robots sit down late enough to open the sign-in panel before the first deal.
        self.run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", self.build,
                                     "--folder", self.folder, "--play-games", "2", "--hold-file", self.hold,
                                     "--server-set", "RobotWaitMs=6000", "--server-set", "LogRequests=1",
                                     # Fewer lines, the emoticon among them: a bubble stays a while.
                                     "--server-set", "RobotChatTurns=6", "--server-set",
                                     f"RobotChatLines={SMILE}|单|双"],
                                    env=self.x.env, stdout=self.out, stderr=subprocess.STDOUT)
        time.sleep(1.0)  # the earlier run's folder is gone once the server wrote its port
        if not wait_until(lambda: "user 1001 sits at table 3" in self.server(), 60):
            raise Failure("the client did not sit down")
        time.sleep(1.5)  # the window drawn with the sign-in state

    def sign_in(self):
        before = self.shot("before-sign-in.png")
        self.x.click(self.R - 37, self.T + 35)
        cx, cy = (self.L + self.R) // 2, (self.T + self.B) // 2
        box = (cx - SIGN_W // 2 + 30, cy - SIGN_H // 2 + 30, cx + SIGN_W // 2 - 30, cy + SIGN_H // 2 - 30)
        panel = wait_until(lambda: (lambda r: r if changed_share(r, before, box) > 0.7 else None)(
            self.shot("sign-in.png")), 5, 0.3)
        if not panel:
            raise Failure("the sign-in button opened no panel over the middle of the table")
        if distinct_colours(panel, box) < 20:
            raise Failure("the sign-in panel is a flat box: no days, rewards or text drawn")
        # Its button again folds it away (the table under it may have moved on meanwhile).
        self.x.click(self.R - 37, self.T + 35)
        if not wait_until(lambda: changed_share(self.shot("sign-in-closed.png"), panel, box) > 0.7, 5, 0.3):
            raise Failure("the sign-in button did not close its panel")

    def bubble(self):
        """The bubble shows for five seconds of the game's clock (well under a second at the
        run's pace): the screen is grabbed raw, several times a second, until a robot's line
        shows the emoticon."""
        said = lambda: [m for m in SAID.findall(self.server()) if m[1] == SMILE]
        if not wait_until(lambda: "table 3 game 1" in self.server(), 30):
            raise Failure("the first game did not start")
        colour = smile_colour()
        area = (self.L, self.T, self.R, self.B)
        baseline = self.x.count_raw(self.x.grab_raw(), area, colour)
        end = time.monotonic() + 45
        while time.monotonic() < end:
            raw = self.x.grab_raw()
            if self.x.count_raw(raw, area, colour) >= baseline + 120:
                self.x.save_raw(raw, os.path.join(self.runs, "bubble.png"))
                return
            time.sleep(0.05)
        raise Failure(f"no emoticon of {SMILE}'s colour {colour} in a bubble after {len(said())} such lines")

    def phrase_menu(self):
        bx, by = self.R - 37, self.B - 100
        before = self.shot("before-phrase-menu.png")
        self.x.click(bx, by)
        # Right above the button: the menu's right and bottom edges lie at the button's.
        box = (bx - MENU_W + 40, by - MENU_H + 10, bx - 10, by - 40)
        menu = wait_until(lambda: (lambda r: r if changed_share(r, before, box) > 0.6 else None)(
            self.shot("phrase-menu.png")), 5, 0.3)
        if not menu:
            raise Failure("the click on 语音 opened no menu above it")
        # A white sheet with the eleven phrases written in grey.
        white = count_colour(menu, box, (254, 254, 254), 2)
        area = (box[2] - box[0]) * (box[3] - box[1])
        if white < 0.5 * area or distinct_colours(menu, box) < 8:
            raise Failure("the phrase menu is not the white sheet of phrases")
        self.x.click(bx, by)
        time.sleep(0.5)

    def exchange_button(self):
        """A point of the exchange button (60 x 30, centred 33 left of the table's right edge and
        40 below its top) that the sign-in button (60 x 30 at 37 and 35) does not cover: the two
        lie almost on each other, and the sign-in button takes the clicks they share."""
        return self.R - 33 + 28, self.T + 40 + 13

    def exchange(self):
        if not wait_until(lambda: "request 400003 from" in self.server(), 30):
            raise Failure("the client asked for no exchange tickets")
        time.sleep(0.5)
        before = self.shot("before-exchange.png")
        signs = len(SIGNED.findall(read_logs(self.folder, "hallsim")))
        self.x.click(*self.exchange_button())
        # The panel's place: its top-left 290 left of the window's middle and 301 above it; the
        # page's stand-in inside it at (5, 30), 570 x 426.
        left, top = W // 2 - 290, H // 2 - 301
        box = (left + 40, top + 40, left + EXCHANGE_W - 40, top + EXCHANGE_H - 40)
        page = (left + 5, top + 30, left + 575, top + 456)
        # The stand-in (its "open in browser" button, the signed address above it) comes with the
        # page, a moment after the panel.
        panel = wait_until(lambda: (lambda r: r if changed_share(r, before, box) > 0.7 and count_colour(
            r, page, STAND_IN_BUTTON, 4) >= 200 else None)(self.shot("exchange.png")), 6, 0.3)
        if not panel:
            panel = self.shot("exchange.png")
            if changed_share(panel, before, box) <= 0.7:
                raise Failure("the exchange button opened no panel")
            raise Failure("the exchange panel shows no page stand-in (its open-in-browser button)")
        address = (page[0] + 6, page[1] + 4, page[2] - 6, page[1] + 22)
        if sum(1 for y in range(address[1], address[3]) for x in range(address[0], address[2])
               if sum(panel[y][x]) < 300) < 40:
            raise Failure("the exchange page's stand-in shows no address")
        if not wait_until(lambda: len(SIGNED.findall(read_logs(self.folder, "hallsim"))) > signs, 5):
            raise Failure("the exchange page's address was not signed by the hall")
        # The button toggles: a second press closes it, the panel's face and the stand-in go.
        self.x.click(*self.exchange_button())
        if not wait_until(lambda: (lambda r: count_colour(r, page, STAND_IN_BUTTON, 4) < 50 and count_colour(
                r, box, PANEL_FACE, 2) < 0.2 * (box[2] - box[0]) * (box[3] - box[1]))(
                    self.shot("exchange-closed.png")), 5, 0.3):
            raise Failure("the exchange button did not close its panel")

    def watch_results(self):
        """Shoots the side bar a moment after each of the two games' results, whatever the
        other steps are doing (the table goes on with the next game on its own)."""
        self.board_shots = {}

        def watch():
            for game in (1, 2):
                if not wait_until(lambda: any(int(g) >= game for g in RESULT.findall(self.server())), 150, 0.1):
                    return
                time.sleep(0.8)
                self.board_shots[game] = self.shot(f"score-board-{game}.png")

        self.watcher = threading.Thread(target=watch, daemon=True)
        self.watcher.start()

    def score_board(self, before_games):
        totals = self.totals_top(before_games)
        if totals is None:
            raise Failure("no score board in the side bar (its totals row)")
        self.watcher.join(timeout=160)
        if sorted(self.board_shots) != [1, 2]:
            raise Failure(f"the games did not end: side bar shots after {sorted(self.board_shots)}")
        # The list's five rows above the totals.
        side = (self.x.width - SIDE_W, totals - 5 * ROW_H, self.x.width - 4 - 16, totals)
        counts = [board_rows(self.board_shots[game], before_games, side) for game in (1, 2)]
        if counts != [1, 2]:
            raise Failure(f"the score board's rows after the games: {counts}, not [1, 2]")

    def totals_top(self, rows):
        """The top of the board's totals row: its "累计" is the side bar's only text in the
        totals colour (0x0F4B96, red 0x96)."""
        x0, x1 = self.x.width - SIDE_W, self.x.width - SIDE_W + 60
        for y in range(self.T, self.B):
            hits = sum(1 for x in range(x0, x1) if all(abs(a - b) <= 40 for a, b in zip(rows[y][x], TOTALS)))
            if hits >= 3:
                return y - 4
        return None

    def finish(self):
        open(self.hold, "w").close()
        code = self.run.wait(timeout=60)
        self.out.close()
        summary = open(os.path.join(self.runs, "run.out")).read()
        if code != 0:
            raise Failure(f"tools/run answered {code}:\n{summary}")
        voices = re.search(r"voices: (\d+) throw and (\d+) pass clips .* (\d+) quick phrases, (\d+) heard", summary)
        if not voices or int(voices.group(1)) == 0 or int(voices.group(4)) == 0:
            raise Failure(f"the run heard no throws or no phrases in the speaker's voice:\n{summary}")

    def close(self):
        if self.run and self.run.poll() is None:
            self.run.terminate()
            try:
                self.run.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.run.kill()
        self.x.close()


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in TOOLS:
        if not shutil.which(tool):
            print(f"{tool} missing (tools/packages.txt)")
            return 1
    shutil.rmtree(runs, ignore_errors=True)
    os.makedirs(runs)
    test = PlayGames(build, runs)
    try:
        test.start()
        before_games = test.shot("table.png")
        test.watch_results()
        test.sign_in()
        test.bubble()
        test.phrase_menu()
        test.exchange()
        test.score_board(before_games)
        test.finish()
    except Failure as failure:
        print(f"FAILED {failure}; screenshots and the run in {runs}")
        return 1
    finally:
        test.close()
    print(f"two games: sign-in and exchange panels, an emoticon bubble, the phrase menu and the score board "
          f"filling game by game; screenshots in {runs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
