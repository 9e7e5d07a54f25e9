#!/usr/bin/python3
"""A peer of the cross-process window transport, written from the record format alone.

Endpoints: SOCK_SEQPACKET sockets <folder>/<handle>.sock with handles 0x40000000 + n (n from 1),
claimed by an exclusive bind; a file whose connect is refused is stale and is reclaimed while
holding an flock on the folder. A class link is the symlink <folder>/class.<name> -> <handle>.sock.
Peers of another uid are refused (SO_PEERCRED).

A record is one SOCK_SEQPACKET message: a 48-byte little-endian header
  uint32 magic 0x4C4D5742, uint32 kind (1 post, 2 copydata, 3 ack), uint32 message,
  uint32 payload length, uint32 serial, uint32 time-out ms, int64 wParam, int64 lParam,
  uint64 dwData
followed by the payload (copydata only). A copydata is answered by an ack with the same serial,
wParam 1 and lParam the answer. At most 256 KiB a record.

Commands, one a line on stdin; every answer and event is one JSON line on stdout:
  export [CLASS]                    -> {"ev":"exported","handle":H}
  unexport H                        -> {"ev":"unexported","handle":H}
  set-answer V / set-stall MS       how copydata is answered (default answer: the payload's length)
  post H MSG W L [COUNT]            COUNT posts with lParam L, L+1, ... -> {"ev":"posted","ok":B}
  copydata H W DWDATA HEX MS        -> {"ev":"copydata","ok":B,"result":R,"ms":T}
  alive H                           -> {"ev":"alive","value":B}
  find CLASS                        -> {"ev":"found","handle":H}  (0 when none answers)
  raw H HEX | raw-size H N          one record of those bytes (or a valid header and zeros, N
                                    bytes in all) -> {"ev":"raw","sent":B,"closed":B}
  ping                              -> {"ev":"pong"}
  exit                              removes its endpoints and ends
Commands run one at a time: while a copydata waits for its ack, the peer serves nothing else.
Events: {"ev":"recv","kind":"post"|"copydata","to":H,"message":M,"wParam":W,"lParam":L,
"dwData":D,"payload":HEX[,"plain":HEX]} and {"ev":"bad","to":H,"why":TEXT} (connection closed).
With --any-uid the peer skips its own SO_PEERCRED check when it connects (to test the other
side's). With --key HEX, copydata payloads whose length is a multiple of 16 are also reported deciphered
(AES-128-ECB, python3-cryptography) as "plain".
"""

import argparse
import errno
import fcntl
import json
import os
import select
import socket
import struct
import sys
import time

MAGIC = 0x4C4D5742
HEADER = struct.Struct("<IIIIIIqqQ")
assert HEADER.size == 48
MAX_RECORD = 256 * 1024
BASE = 0x40000000
POST, COPYDATA, ACK = 1, 2, 3
WM_COPYDATA = 0x4A
BUFFER = 2 * MAX_RECORD


def emit(**fields):
    sys.stdout.write(json.dumps(fields, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def same_user(sock):
    creds = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    _pid, uid, _gid = struct.unpack("3i", creds)
    return uid == os.geteuid()


def new_socket():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, BUFFER)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
    return s


class Peer:
    def __init__(self, folder, key, any_uid=False):
        self.folder = folder
        self.any_uid = any_uid
        self.endpoints = {}   # handle -> (listening socket, link path or None)
        self.conns = {}       # socket -> handle
        self.out = {}         # handle -> kept connection for posts
        self.answer = None
        self.stall_ms = 0
        self.cipher = None
        self.serial = 1
        if key:
            from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
            self.cipher = Cipher(algorithms.AES(bytes.fromhex(key)), modes.ECB())

    def path(self, handle):
        return os.path.join(self.folder, "%d.sock" % handle)

    def connect(self, handle):
        s = new_socket()
        try:
            s.connect(self.path(handle))
        except OSError:
            s.close()
            return None
        if not self.any_uid and not same_user(s):
            s.close()
            return None
        return s

    # ---- endpoints ----
    def export(self, cls):
        fd = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            n = 1
            while True:
                handle = BASE + n
                n += 1
                if handle in self.endpoints:
                    continue
                s = new_socket()
                try:
                    s.bind(self.path(handle))
                except OSError as e:
                    if e.errno != errno.EADDRINUSE:
                        raise
                    probe = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                    try:
                        probe.connect(self.path(handle))
                        probe.close()
                        s.close()
                        continue  # alive
                    except ConnectionRefusedError:
                        probe.close()
                        os.unlink(self.path(handle))
                        s.bind(self.path(handle))
                    except OSError:
                        probe.close()
                        s.close()
                        continue
                s.listen(64)
                link = None
                if cls:
                    link = os.path.join(self.folder, "class." + cls)
                    tmp = link + ".new"
                    if os.path.lexists(tmp):
                        os.unlink(tmp)
                    os.symlink("%d.sock" % handle, tmp)
                    os.rename(tmp, link)
                self.endpoints[handle] = (s, link)
                return handle
        finally:
            os.close(fd)

    def unexport(self, handle):
        s, link = self.endpoints.pop(handle)
        if link and os.path.islink(link) and os.readlink(link) == "%d.sock" % handle:
            os.unlink(link)
        os.unlink(self.path(handle))
        s.close()
        for c, h in list(self.conns.items()):
            if h == handle:
                del self.conns[c]
                c.close()

    # ---- receiving ----
    def accept(self, handle, listener):
        c, _ = listener.accept()
        if not same_user(c):
            c.close()
            return
        self.conns[c] = handle

    def bad(self, c, why):
        emit(ev="bad", to=self.conns.get(c, 0), why=why)
        del self.conns[c]
        c.close()

    def read(self, c):
        handle = self.conns[c]
        try:
            data, _anc, flags, _addr = c.recvmsg(MAX_RECORD + 1)
        except OSError:
            data, flags = b"", 0
        if not data:
            del self.conns[c]
            c.close()
            return
        if len(data) > MAX_RECORD or flags & socket.MSG_TRUNC:
            return self.bad(c, "oversized")
        if len(data) < HEADER.size:
            return self.bad(c, "short")
        magic, kind, message, length, serial, _timeout, w, l, dw = HEADER.unpack_from(data)
        if magic != MAGIC or length != len(data) - HEADER.size:
            return self.bad(c, "malformed")
        payload = data[HEADER.size:]
        if kind == POST and length == 0:
            emit(ev="recv", kind="post", to=handle, message=message, wParam=w, lParam=l)
        elif kind == COPYDATA and message == WM_COPYDATA:
            event = dict(ev="recv", kind="copydata", to=handle, message=message, wParam=w, lParam=l,
                         dwData=dw, payload=payload.hex())
            if self.cipher and payload and len(payload) % 16 == 0:
                d = self.cipher.decryptor()
                event["plain"] = (d.update(payload) + d.finalize()).hex()
            emit(**event)
            if self.stall_ms:
                time.sleep(self.stall_ms / 1000.0)
            answer = len(payload) if self.answer is None else self.answer
            ack = HEADER.pack(MAGIC, ACK, 0, 0, serial, 0, 1, answer, 0)
            try:
                c.send(ack)
            except OSError:
                pass  # the sender gave up
        else:
            self.bad(c, "unknown kind %d" % kind)

    # ---- sending ----
    def send_post(self, handle, message, w, l, count):
        # One connection per target, kept, so that posts arrive in order.
        for _attempt in range(2):
            s = self.out.get(handle) or self.connect(handle)
            if not s:
                return False
            self.out[handle] = s
            try:
                for i in range(count):
                    s.send(HEADER.pack(MAGIC, POST, message, 0, 0, 0, w, l + i, 0))
                return True
            except OSError:
                del self.out[handle]
                s.close()
        return False

    def send_copydata(self, handle, w, dw, payload, timeout_ms):
        start = time.monotonic()
        s = self.connect(handle)
        if not s:
            return False, 0, start
        try:
            serial = self.serial
            self.serial += 1
            s.send(HEADER.pack(MAGIC, COPYDATA, WM_COPYDATA, len(payload), serial, timeout_ms, w, 0, dw) + payload)
            while True:
                left = timeout_ms / 1000.0 - (time.monotonic() - start)
                if left <= 0:
                    return False, 0, start
                ready, _, _ = select.select([s], [], [], left)
                if not ready:
                    continue
                data = s.recv(HEADER.size + 1)
                if len(data) != HEADER.size:
                    return False, 0, start
                magic, kind, _m, _len, got, _t, ran, answer, _dw = HEADER.unpack(data)
                if magic != MAGIC or kind != ACK or got != serial:
                    return False, 0, start
                return ran != 0, answer, start
        except OSError:
            return False, 0, start
        finally:
            s.close()

    def send_raw(self, handle, data):
        s = self.connect(handle)
        if not s:
            return False, False
        try:
            s.send(data)
        except OSError:
            s.close()
            return False, False
        ready, _, _ = select.select([s], [], [], 2.0)
        closed = False
        if ready:
            try:
                closed = s.recv(64) == b""
            except OSError:
                closed = True
        s.close()
        return True, closed

    def find(self, cls):
        try:
            target = os.readlink(os.path.join(self.folder, "class." + cls))
        except OSError:
            return 0
        try:
            handle = int(target[:-len(".sock")]) if target.endswith(".sock") else 0
        except ValueError:
            return 0
        s = self.connect(handle) if handle > BASE else None
        if not s:
            return 0
        s.close()
        return handle

    # ---- commands ----
    def command(self, line):
        words = line.split()
        if not words:
            return True
        op, args = words[0], words[1:]
        if op == "export":
            emit(ev="exported", handle=self.export(args[0] if args else None))
        elif op == "unexport":
            self.unexport(int(args[0]))
            emit(ev="unexported", handle=int(args[0]))
        elif op == "set-answer":
            self.answer = int(args[0])
            emit(ev="set")
        elif op == "set-stall":
            self.stall_ms = int(args[0])
            emit(ev="set")
        elif op == "post":
            count = int(args[4]) if len(args) > 4 else 1
            emit(ev="posted", ok=self.send_post(int(args[0]), int(args[1]), int(args[2]), int(args[3]), count))
        elif op == "copydata":
            ok, result, start = self.send_copydata(int(args[0]), int(args[1]), int(args[2]),
                                                    bytes.fromhex(args[3]) if args[3] != "-" else b"", int(args[4]))
            emit(ev="copydata", ok=ok, result=result, ms=int((time.monotonic() - start) * 1000))
        elif op == "alive":
            s = self.connect(int(args[0]))
            if s:
                s.close()
            emit(ev="alive", value=s is not None)
        elif op == "find":
            emit(ev="found", handle=self.find(args[0]))
        elif op == "raw":
            sent, closed = self.send_raw(int(args[0]), bytes.fromhex(args[1]))
            emit(ev="raw", sent=sent, closed=closed)
        elif op == "raw-size":
            n = int(args[1])
            data = HEADER.pack(MAGIC, POST, 0x400, n - HEADER.size, 0, 0, 0, 0, 0) + bytes(n - HEADER.size)
            sent, closed = self.send_raw(int(args[0]), data)
            emit(ev="raw", sent=sent, closed=closed)
        elif op == "ping":
            emit(ev="pong")
        elif op == "exit":
            for handle in list(self.endpoints):
                self.unexport(handle)
            return False
        else:
            emit(ev="error", why="unknown command " + op)
        return True

    def run(self):
        stdin = sys.stdin.buffer
        pending = b""
        while True:
            listeners = {s: h for h, (s, _l) in self.endpoints.items()}
            readable, _, _ = select.select([stdin] + list(listeners) + list(self.conns), [], [])
            for r in readable:
                if r is stdin:
                    chunk = os.read(stdin.fileno(), 65536)
                    if not chunk:
                        return
                    pending += chunk
                    while b"\n" in pending:
                        line, pending = pending.split(b"\n", 1)
                        if not self.command(line.decode()):
                            return
                elif r in listeners:
                    self.accept(listeners[r], r)
                elif r in self.conns:
                    self.read(r)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--key", default="")
    parser.add_argument("--any-uid", action="store_true", help="connect to endpoints of any user (tests of the other side's check)")
    args = parser.parse_args()
    Peer(args.folder, args.key, args.any_uid).run()


if __name__ == "__main__":
    main()
