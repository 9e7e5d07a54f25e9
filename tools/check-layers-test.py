#!/usr/bin/env python3
"""tools/check-layers on small trees of its own: each case adds one source and expects the
checker to pass it or to name it (file:line and the offending include)."""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "check-layers")
failures = 0

base = {
    "host/Window.h": "#pragma once\n#include <SDL.h>\n",
    "util/KvxLog.h": "#pragma once\n#include \"host/Window.h\"\n#include <zlib.h>\n",
    "engine/core/GameCore.h": "#pragma once\n#include \"host/Window.h\"\n",
    "engine/objects/LmObject.h": "#pragma once\n#include \"engine/core/GameCore.h\"\n",
    "tests/engine/core/FakeModule.h": "#pragma once\n#include \"engine/core/GameCore.h\"\n",
    "tests/support/Peer.h": "#pragma once\n#include <sys/socket.h>\n",
}

# (file, text, expected fault text or None for a clean pass)
cases = [
    ("engine/objects/Ok.cpp", '#include "engine/core/GameCore.h"\n#include <vector>\n', None),
    ("engine/core/Up.cpp", '#include "engine/objects/LmObject.h"\n', "engine/core/Up.cpp:1"),
    ("engine/core/Util.cpp", '#include "util/KvxLog.h"\n', "may not include util/"),
    ("rules/Sdl.cpp", "#include <SDL.h>\n", "may not include sdl headers"),
    ("engine/objects/Zlib.cpp", "#include <zlib.h>\n", "may not include zlib headers"),
    ("engine/core/Zlib.cpp", "#include <zlib.h>\n", None),
    ("util/Thread.cpp", "\n\n#include <pthread.h>\n", "util/Thread.cpp:3"),
    ("frame/core/App.cpp", '#include "engine/objects/LmObject.h"\n#include "util/KvxLog.h"\n', None),
    ("server/Table.cpp", '#include "engine/core/GameCore.h"\n', "server/ may not include engine/core/"),
    ("tests/engine/objects/T.cpp", '#include "tests/engine/core/FakeModule.h"\n', None),
    ("tests/host/T.cpp", '#include "tests/engine/core/FakeModule.h"\n', "may not include tests/engine/core/"),
    ("bench/bench_x/B.cpp", '#include "tests/engine/core/FakeModule.h"\n', "bench/ may not include tests"),
    ("bench/bench_x/S.cpp", '#include "tests/support/Peer.h"\n#include <zlib.h>\n', None),
    ("newfolder/X.cpp", "int x;\n", "not in tools/layers.txt"),
]

for path, text, expected in cases:
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "tools"))
        shutil.copy(os.path.join(here, "layers.txt"), os.path.join(root, "tools", "layers.txt"))
        for name, body in list(base.items()) + [(path, text)]:
            full = os.path.join(root, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(body)
        r = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        if expected is None:
            ok = r.returncode == 0 and "0 faults" in r.stdout
        else:
            ok = r.returncode == 1 and expected in r.stdout and "1 faults" in r.stdout
        if not ok:
            failures += 1
            print("FAIL:", path, "expected", expected, "got", r.returncode, r.stdout, r.stderr)

print("check-layers cases:", "all passed" if failures == 0 else "%d failed" % failures)
sys.exit(1 if failures else 0)
