#!/usr/bin/python3
"""The room's notice server for the tests: serves /notify/game/<id>.txt on 127.0.0.1.

notice_http.py MODE [DELAY_S]   prints {"port": P} once it listens, then serves until killed.
MODE: notice  a "<NOTIFY>" text;  plain  a text without the tag;  big  a notice of 64 KiB + 1;
      short  a notice whose connection closes before its announced length;  missing  404.
DELAY_S: seconds each answer waits first.
"""

import http.server
import json
import sys
import time

MODE = sys.argv[1] if len(sys.argv) > 1 else "notice"
DELAY = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
NOTICE = "<NOTIFY>欢迎来到牌局！</NOTIFY>".encode("gbk")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        time.sleep(DELAY)
        # The client keeps the path's own leading slash after the host's: "//notify/...".
        # (http.server folds a leading "//" in self.path; the request line has it as sent.)
        sent = self.requestline.split()[1] if len(self.requestline.split()) > 1 else ""
        if not sent.startswith("//notify/game/") or MODE == "missing":
            self.send_error(404)
            return
        if MODE == "plain":
            body = "no tag here".encode("ascii")
        elif MODE == "big":
            body = b"<notify>" + b"x" * (64 * 1024 + 1 - 8)
        else:
            body = NOTICE
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body) + (100 if MODE == "short" else 0)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if MODE == "short":
            self.close_connection = True


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
