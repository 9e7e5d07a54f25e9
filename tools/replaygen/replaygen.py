#!/usr/bin/env python3
"""Writes .qzrep replay fixtures and checks replay files written by the client.

  replaygen.py --out DIR     writes the fixtures (one file per case, see FIXTURES)
  replaygen.py --check FILE  prints the header fields and the record count of a file and exits
                             0 when its records fit its image, 1 otherwise

Both layouts: the match header (172 bytes, game code at 5) and the table header (108 bytes,
"QzRep" and a NUL, game code at 6). The file is the header and the zlib stream of the rest:
table block, player blocks, records ({uint32 time, int32 id, int32 length} and the data).
"""
import argparse
import os
import struct
import sys
import zlib

# name: (header size, code at, code size, major at, minor at, count at, last at, marked at,
#        remainder at, user at, chair at, table block size, chair count at, player block size)
LAYOUTS = {
    "match": dict(header=172, code=5, code_size=11, major=16, minor=20, count=48, last=52, marked=56,
                  remainder=60, user=64, chair=68, table=252, chairs_at=12, player=180),
    "table": dict(header=108, code=6, code_size=10, major=20, minor=24, count=52, last=56, marked=60,
                  remainder=64, user=68, chair=72, table=216, chairs_at=8, player=192),
}

TABLE_IDS = [211028, 221170, 223100, 229500, 211080]
MATCH_IDS = [211150, 211040, 211160, 229500, 211080]


def record(time, nid, body):
    return struct.pack("<Iii", time, nid, len(body)) + body


def build(kind, records, game="pxjt", major=3, minor=2, chairs=4, count=None, marked=None,
          remainder=None, cut=0, tail=b""):
    """records: (time, id, body) tuples; marked: index of the record to mark (not counted)."""
    lay = LAYOUTS[kind]
    table = bytearray(lay["table"])
    struct.pack_into("<i", table, lay["chairs_at"], chairs)
    struct.pack_into("<i", table, 0, 71)  # room id
    rest = bytes(table)
    for chair in range(max(chairs, 0)):
        block = bytearray(lay["player"])
        struct.pack_into("<i", block, 0, 1000 + chair)
        name = b"player%d" % chair
        nick_at = 28 if kind == "table" else 20
        block[nick_at:nick_at + len(name)] = name
        rest += bytes(block)
    marked_at = -1
    counted = 0
    last = 0
    for i, (time, nid, body) in enumerate(records):
        if marked is not None and i == marked:
            marked_at = lay["header"] + len(rest)
        else:
            counted += 1
            last = time
        rest += record(time, nid, body)
    rest += tail
    header = bytearray(lay["header"])
    header[0:5] = b"QzRep"
    code = game.encode()
    header[lay["code"]:lay["code"] + len(code)] = code
    for key, value in (("major", major), ("minor", minor), ("count", counted if count is None else count),
                       ("marked", marked_at), ("remainder", len(rest) if remainder is None else remainder),
                       ("user", 1234), ("chair", 2)):
        struct.pack_into("<i", header, lay[key], value)
    struct.pack_into("<I", header, lay["last"], last)
    data = bytes(header) + zlib.compress(rest)
    return data[:len(data) - cut] if cut else data


def some(ids, step=100):
    return [(i * step, nid, struct.pack("<i", i + 1)) for i, nid in enumerate(ids)]


FIXTURES = {
    "table.qzrep": lambda: build("table", some(TABLE_IDS)),
    "match.qzrep": lambda: build("match", some(MATCH_IDS)),
    "empty.qzrep": lambda: build("table", []),
    "othergame.qzrep": lambda: build("table", some(TABLE_IDS), game="zjh"),
    "minor.qzrep": lambda: build("match", some(MATCH_IDS), minor=9),
    "major.qzrep": lambda: build("table", some(TABLE_IDS), major=1),
    "truncated.qzrep": lambda: build("table", some(TABLE_IDS), cut=6),
    "remainder_large.qzrep": lambda: build("table", some(TABLE_IDS), remainder=16 * 1024 * 1024 + 1),
    "remainder_negative.qzrep": lambda: build("match", some(MATCH_IDS), remainder=-1),
    "chairs9.qzrep": lambda: build("match", some(MATCH_IDS), chairs=9),
    "past_end.qzrep": lambda: build("table", some(TABLE_IDS), tail=struct.pack("<Iii", 900, 223100, 40) + b"x"),
    "count_above.qzrep": lambda: build("table", some(TABLE_IDS), count=6),
    "marked.qzrep": lambda: build("match", [(0, 211150, b"\1\0\0\0"), (0, 211040, b"\2\0\0\0"),
                                            (0, 229500, b"\x63\0\0\0"), (100, 211160, b"\3\0\0\0"),
                                            (200, 211040, b"\4\0\0\0"), (300, 211080, b"\5\0\0\0")],
                                  marked=2),
    "same_time.qzrep": lambda: build("table", [(0, 211028, b"\1\0\0\0"), (50, 223100, b"\2\0\0\0"),
                                               (50, 223100, b"\3\0\0\0"), (60, 211080, b"\4\0\0\0")]),
    "gap30s.qzrep": lambda: build("table", [(0, 211028, b"\1\0\0\0"), (0, 223100, b"\2\0\0\0"),
                                            (30000, 223100, b"\3\0\0\0"), (30010, 211080, b"\4\0\0\0")]),
}


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 16 or data[:5] != b"QzRep":
        print("error=not a replay")
        return 1
    kind = "table" if data[5] == 0 else "match"
    lay = LAYOUTS[kind]
    if len(data) < lay["header"]:
        print("error=short header")
        return 1
    word = lambda at: struct.unpack_from("<i", data, at)[0]
    code = data[lay["code"]:lay["code"] + lay["code_size"]].split(b"\0")[0].decode("latin-1")
    print("kind=%s" % kind)
    print("game=%s" % code)
    for key in ("major", "minor", "count", "marked", "remainder", "user", "chair"):
        print("%s=%d" % (key, word(lay[key])))
    print("last=%d" % struct.unpack_from("<I", data, lay["last"])[0])
    if kind == "match":
        print("title=%s" % data[72:136].split(b"\0")[0].decode("latin-1"))
        print("match=%d" % word(152))
        print("begin=%d %06d" % (word(136), word(140)))
        print("saved=%d %06d" % (word(144), word(148)))
    else:
        print("gameid=%d" % word(16))
        print("begin=%d %06d" % (word(76), word(80)))
        print("saved=%d %06d" % (word(84), word(88)))
    try:
        rest = zlib.decompress(data[lay["header"]:])
    except zlib.error as e:
        print("error=zlib: %s" % e)
        return 1
    if len(rest) != word(lay["remainder"]):
        print("error=rest of %d bytes" % len(rest))
        return 1
    chairs = struct.unpack_from("<i", rest, lay["chairs_at"])[0]
    print("chairs=%d" % chairs)
    at = lay["table"] + lay["player"] * chairs
    records, ids, marked = 0, [], False
    while at < len(rest):
        if len(rest) - at < 12:
            print("error=head cut at %d" % at)
            return 1
        time, nid, length = struct.unpack_from("<Iii", rest, at)
        if length < 0 or length > len(rest) - at - 12:
            print("error=record at %d runs past the end" % at)
            return 1
        if at + lay["header"] == word(lay["marked"]):
            marked = True
        else:
            records += 1
            ids.append(nid)
        at += 12 + length
    print("records=%d" % records)
    print("ids=%s" % ",".join(str(i) for i in ids))
    print("marked_found=%d" % marked)
    ok = records >= word(lay["count"]) >= 0 and (word(lay["marked"]) == -1 or marked)
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder for the fixtures")
    parser.add_argument("--check", help="a replay file to read back")
    args = parser.parse_args()
    if args.check:
        return check(args.check)
    if not args.out:
        parser.error("--out or --check")
    os.makedirs(args.out, exist_ok=True)
    for name, make in FIXTURES.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(make())
    print("%d fixtures in %s" % (len(FIXTURES), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
