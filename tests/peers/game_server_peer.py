#!/usr/bin/python3
"""A game-server peer for the tests, written from the wire format alone (asyncio).

The stream: a greeting block [int32 n][n bytes], then frames
  [int32 L = n + 56][52-byte segment header][int32 n][piece]
with the segment header as thirteen int32: type (1 message, 2 response), segment serial, CRC
flag, CRC-32, 0, 0, request serial, segment index (from 1), last flag, 0, response-wanted, 0, 0.
The CRC-32 (zlib's) covers the whole unit with the CRC flag and field taken as 0.

A message is [24-byte header: six int32, the id at offset 4][int32 body length][body], encoded
by two stages, each [int32 flags][int32 input length][0][0][int32 payload length][payload]:
compression (0x400, a zlib stream sync-flushed every 32768 bytes and never finished) inside,
AES-128-ECB with zero padding (0x100) outside. Pieces are at most 4000 bytes.

Requests (the message id) the peer understands:
  9001 echo: the response carries the request body, result code 10.
  9002 push: body int32 count, int32 size, int32 first id: that many notifications (ids first id,
       first id + 1 ...) of size bytes each, body byte j of notification i = (i + j) & 0xFF with the
       index i in the first four bytes when size >= 4, all in one write.
  9003 greeting: the response carries the greeting the peer received.
  9004 delay: body int32 ms: the response (code 10, empty) comes after that time.
  9005 silent: never answered.
  9006 fault: body int32 kind (see FAULTS).
  9007 big reply: body int32 size: a response body of that many bytes, byte j = j * 7 & 0xFF.
  9009 close: the peer closes the connection.
  9011 notify echo: a notification 9300 carrying the request body.
  9012 notify: body int32 id, then bytes: a notification of that id carrying those bytes.
Responses to requests that want none are not sent. The client's segments are checked (type 1,
n = L - 56, reserved words 0, segment and request serials +1 each, indexes from 1, the same
response-wanted flag in every segment of a message): a client that breaks them is dropped.
Command line:
  --port-file PATH   where the listening port is written (the peer binds 127.0.0.1:0)
  --key HEX          AES key (16 bytes); --cipher 0|256 and --zlib 0|1024 for what it sends
"""

import argparse
import asyncio
import os
import struct
import sys
import zlib

try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:  # only needed when a key is given
    Cipher = None

MAX_PIECE = 4000

FAULTS = {
    1: "bad_crc",          # a notification whose CRC field is wrong
    2: "gap",              # notification segments 1 and 3 of 3, then a good notification 9200
    3: "stale",            # a response for the previous serial, then the right response
    4: "oversize",         # a frame length of 5000
    5: "tiny",             # an L = 24 unit, then a good notification 9201
    6: "close_mid",        # half a frame, then the connection closes
    7: "bad_body_length",  # a notification whose body length passes its data, then 9202
    8: "unsolicited",      # a response with serial 999999 that nobody waits for
    9: "newer",            # a response for a serial above the request's
    10: "small_length",    # a frame length of 30
    11: "n_mismatch",      # a frame whose piece length is not L - 56
    12: "response_gap",    # response segments 1 and 3 of 3
    13: "duplicate",       # response segment 1 twice, then segment 2
    14: "interrupted",     # notification A segment 1, B segment 1 and 2 (of 3), then 9203
    15: "negative_length", # a frame length of -1
}


def i32(v):
    return struct.pack("<i", v)


class Codec:
    def __init__(self, key, cipher_flags, zlib_flags):
        self.key = key
        self.cipher_flags = cipher_flags
        self.zlib_flags = zlib_flags

    def _aes(self):
        return Cipher(algorithms.AES(self.key[:16]), modes.ECB())

    @staticmethod
    def _stage(flags, input_length, payload):
        return struct.pack("<iiii", flags, input_length, 0, 0) + i32(len(payload)) + payload

    def encode(self, message):
        inner = self._stage(0, len(message), message)
        if self.zlib_flags and message:
            c = zlib.compressobj(-1, zlib.DEFLATED, 15)
            out = b""
            for at in range(0, len(message), 32768):
                out += c.compress(message[at:at + 32768]) + c.flush(zlib.Z_SYNC_FLUSH)
            inner = self._stage(self.zlib_flags, len(message), out)
        if not self.cipher_flags:
            return self._stage(0, len(inner), inner)
        padded = inner + b"\0" * (16 - len(inner) % 16)
        enc = self._aes().encryptor()
        return self._stage(self.cipher_flags, len(inner), enc.update(padded) + enc.finalize())

    def decode(self, data):
        def take(buf):
            if len(buf) < 20:
                raise ValueError("short stage")
            flags, input_length, _, _, payload_length = struct.unpack("<iiiii", buf[:20])
            return flags, input_length, payload_length, buf[20:]

        flags, input_length, payload_length, rest = take(data)
        if flags:
            if payload_length != len(rest) or input_length > len(rest) or not flags & 0x100:
                raise ValueError("bad cipher stage")
            dec = self._aes().decryptor()
            rest = (dec.update(rest) + dec.finalize())[:input_length]
        flags, input_length, payload_length, rest = take(rest)
        if flags:
            if payload_length != len(rest) or not flags & 0x400:
                raise ValueError("bad zlib stage")
            rest = zlib.decompressobj().decompress(rest)
        return rest


def message_bytes(message_id, body):
    return struct.pack("<iiiiii", 0, message_id, 0, 0, 0, 0) + i32(len(body)) + body


def frame(seg_type, seg_serial, req_serial, index, last, wanted, piece, crc=True, n=None):
    header = struct.pack("<iiiIiiiiiiiii", seg_type, seg_serial, 0, 0, 0, 0, req_serial, index,
                         last, 0, wanted, 0, 0)
    n_value = len(piece) if n is None else n
    unit = i32(len(piece) + 56) + header + i32(n_value) + piece
    if crc:
        value = zlib.crc32(unit) & 0xFFFFFFFF
        unit = unit[:12] + i32(1) + struct.pack("<I", value) + unit[20:]
    return unit


class Connection:
    def __init__(self, args, codec, reader, writer):
        self.args = args
        self.codec = codec
        self.reader = reader
        self.writer = writer
        self.segment_serial = 0
        self.notify_serial = 0
        self.greeting = b""
        self.partial = {}
        self.client_segment = 0   # last segment serial the client sent
        self.client_request = 0   # last request serial the client sent
        self.wanted = {}

    def next_segment(self):
        self.segment_serial += 1
        return self.segment_serial

    def frames(self, seg_type, req_serial, encoded, wanted=0):
        pieces = [encoded[at:at + MAX_PIECE] for at in range(0, len(encoded), MAX_PIECE)] or [b""]
        out = []
        for index, piece in enumerate(pieces, 1):
            out.append(frame(seg_type, self.next_segment(), req_serial, index,
                             1 if index == len(pieces) else 0, wanted, piece))
        return out

    def notification(self, message_id, body):
        self.notify_serial += 1
        return b"".join(self.frames(1, self.notify_serial, self.codec.encode(message_bytes(message_id, body))))

    def response(self, serial, code, body):
        return b"".join(self.frames(2, serial, self.codec.encode(message_bytes(code, body))))

    async def send(self, data):
        self.writer.write(data)
        await self.writer.drain()

    async def run(self):
        n = struct.unpack("<i", await self.reader.readexactly(4))[0]
        if n < 0 or n > 1 << 20:
            return
        self.greeting = await self.reader.readexactly(n)
        while True:
            length = struct.unpack("<i", await self.reader.readexactly(4))[0]
            if length < 57 or length > MAX_PIECE + 56:
                print("peer: bad frame length %d" % length, file=sys.stderr)
                return
            unit_rest = await self.reader.readexactly(length)
            unit = i32(length) + unit_rest
            fields = struct.unpack("<iiiIiiiiiiiii", unit[4:56])
            seg_type, _, crc_flag, crc, _, _, serial, index, last, _, wanted = fields[:11]
            if crc_flag:
                check = unit[:12] + b"\0" * 8 + unit[20:]
                if zlib.crc32(check) & 0xFFFFFFFF != crc:
                    print("peer: bad CRC", file=sys.stderr)
                    continue
            piece_length = struct.unpack("<i", unit[56:60])[0]
            piece = unit[60:60 + piece_length]
            problem = self.check_segment(length, fields, piece_length)
            if problem:
                # A client that breaks the framing gets no answer: its test fails.
                print("peer: bad segment from the client: %s" % problem, file=sys.stderr)
                return
            parts = self.partial.setdefault(serial, [])
            parts.append(piece)
            if last:
                encoded = b"".join(self.partial.pop(serial))
                try:
                    message = self.codec.decode(encoded)
                except ValueError as error:
                    print("peer: undecodable request: %s" % error, file=sys.stderr)
                    continue
                message_id = struct.unpack("<i", message[4:8])[0]
                body_length = struct.unpack("<i", message[24:28])[0]
                body = message[28:28 + body_length]
                if await self.handle(message_id, body, serial, wanted) == "close":
                    return

    def check_segment(self, length, fields, piece_length):
        seg_type, seg_serial, _, _, r0, r1, serial, index, last, r2, wanted, r3, r4 = fields
        if seg_type != 1:
            return "type %d (the client sends type 1 only)" % seg_type
        if piece_length != length - 56 or piece_length < 1:
            return "piece length %d in a frame of %d" % (piece_length, length)
        if (r0, r1, r2, r3, r4) != (0, 0, 0, 0, 0):
            return "reserved words not 0"
        if seg_serial != self.client_segment + 1:
            return "segment serial %d after %d" % (seg_serial, self.client_segment)
        self.client_segment = seg_serial
        parts = self.partial.get(serial)
        if parts is None:
            if self.partial:
                return "serial %d starts before serial %d ended" % (serial, next(iter(self.partial)))
            if serial != self.client_request + 1 or index != 1:
                return "request serial %d index %d after serial %d" % (serial, index, self.client_request)
            self.client_request = serial
            self.wanted[serial] = wanted
        elif index != len(parts) + 1 or wanted != self.wanted[serial]:
            return "segment index %d (wanted %d) of serial %d" % (index, wanted, serial)
        if last not in (0, 1):
            return "last flag %d" % last
        if last:
            self.wanted.pop(serial, None)
        return None

    async def handle(self, message_id, body, serial, wanted):
        def arg(k, default=0):
            return struct.unpack("<i", body[4 * k:4 * k + 4])[0] if len(body) >= 4 * k + 4 else default

        reply = None
        if message_id == 9001:
            reply = (10, body)
        elif message_id == 9002:
            count, size, first = arg(0), arg(1), arg(2)
            out = []
            for i in range(count):
                data = bytes((i + j) & 0xFF for j in range(size))
                if size >= 4:
                    data = i32(i) + data[4:]
                out.append(self.notification(first + i, data))
            await self.send(b"".join(out))
            reply = (10, b"")
        elif message_id == 9003:
            reply = (10, self.greeting)
        elif message_id == 9004:
            await asyncio.sleep(arg(0) / 1000.0)
            reply = (10, b"")
        elif message_id == 9005:
            return None
        elif message_id == 9006:
            return await self.fault(arg(0), serial, wanted)
        elif message_id == 9007:
            size = arg(0)
            reply = (10, bytes((j * 7) & 0xFF for j in range(size)))
        elif message_id == 9009:
            self.writer.close()
            return "close"
        elif message_id == 9011:
            await self.send(self.notification(9300, body))
            reply = (10, b"")
        elif message_id == 9012:
            if len(body) < 4:
                reply = (10000, b"")
            else:
                await self.send(self.notification(arg(0), body[4:]))
                reply = (10, b"")
        else:
            reply = (10000, b"")
        if wanted and reply is not None:
            await self.send(self.response(serial, reply[0], reply[1]))
        return None

    async def fault(self, kind, serial, wanted):
        enc = self.codec.encode
        if kind == 1:
            unit = bytearray(self.notification(9100, b"crc"))
            unit[16] ^= 0x5A
            await self.send(bytes(unit))
        elif kind == 2:
            self.notify_serial += 1
            frames = self.frames(1, self.notify_serial, enc(message_bytes(9100, bytes(9000))))
            await self.send(frames[0] + frames[2] + self.notification(9200, b"after gap"))
        elif kind == 3:
            await self.send(self.response(serial - 1, 10, b"stale") + self.response(serial, 10, b"fresh"))
        elif kind == 4:
            await self.send(i32(5000) + bytes(5000))
        elif kind == 5:
            await self.send(i32(24) + bytes(24) + self.notification(9201, b"after tiny"))
        elif kind == 6:
            unit = self.notification(9100, bytes(3000))
            await self.send(unit[:len(unit) // 2])
            await asyncio.sleep(0.05)
            self.writer.close()
            return "close"
        elif kind == 7:
            message = struct.pack("<iiiiii", 0, 9100, 0, 0, 0, 0) + i32(100) + b"short"
            self.notify_serial += 1
            await self.send(b"".join(self.frames(1, self.notify_serial, enc(message))) +
                            self.notification(9202, b"after bad length"))
        elif kind == 8:
            await self.send(self.response(999999, 10, b"nobody"))
        elif kind == 9:
            await self.send(self.response(serial + 5, 10, b"newer"))
        elif kind == 10:
            await self.send(i32(30) + bytes(30))
        elif kind == 11:
            piece = enc(message_bytes(9100, b"n"))
            await self.send(frame(1, self.next_segment(), 1000, 1, 1, 0, piece, n=len(piece) - 1))
        elif kind == 12:
            frames = self.frames(2, serial, enc(message_bytes(10, bytes(9000))))
            await self.send(frames[0] + frames[2])
        elif kind == 13:
            frames = self.frames(2, serial, enc(message_bytes(10, bytes(range(256)) * 20)))
            await self.send(frames[0] + frames[0] + b"".join(frames[1:]))
        elif kind == 14:
            self.notify_serial += 1
            a = self.frames(1, self.notify_serial, enc(message_bytes(9100, bytes(9000))))
            self.notify_serial += 1
            b = self.frames(1, self.notify_serial, enc(message_bytes(9101, bytes(9000))))
            await self.send(a[0] + b[0] + b[1] + b[2] + self.notification(9203, b"after interruption"))
        elif kind == 15:
            await self.send(i32(-1) + bytes(8))
        return None


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--key", default="")
    parser.add_argument("--cipher", type=lambda v: int(v, 0), default=0)
    parser.add_argument("--zlib", type=lambda v: int(v, 0), default=0)
    args = parser.parse_args()
    key = bytes.fromhex(args.key) if args.key else b"\0" * 16
    if args.cipher and Cipher is None:
        print("peer: python3-cryptography is missing", file=sys.stderr)
        return 2

    async def serve(reader, writer):
        codec = Codec(key, args.cipher, args.zlib)
        try:
            await Connection(args, codec, reader, writer).run()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        sys.exit(asyncio.run(main()))
    except KeyboardInterrupt:
        pass
