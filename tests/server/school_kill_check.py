#!/usr/bin/env python3
"""`talmiro serve` on its database killed with SIGKILL during simultaneous uploads.

  school_kill_check.py PROGRAM [TRIALS] [UPLOADS]

Each trial starts the server on a fresh data folder and score folder, sends UPLOADS score files
(default 300) of as many students at once, kills the server at a random moment, and then
checks: the database opens and passes PRAGMA integrity_check, and every upload answered 2xx is
in the database and in the score folder byte for byte; no result is stored half. Prints how
many uploads were answered before the kill, trial by trial. Loopback only; every wait bounded.
"""
import http.client
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

from check_tools import free_port, score_file


def fail(message, extra=""):
    print("FAIL: " + message)
    if extra:
        print("\n".join("  server: " + line for line in extra.splitlines()))
    sys.exit(1)


def student(n):
    """A login of letters only, different for each n."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return "K" + letters[n // 676 % 26] + letters[n // 26 % 26] + letters[n % 26]


def trial(program, number, uploads):
    work = tempfile.mkdtemp(prefix="talmiro-kill-")
    web, scores, data = (os.path.join(work, part) for part in ("web", "scores", "data"))
    for folder in (web, scores):
        os.mkdir(folder)
    for name in ("index.html", "page.js", "talmiro.js", "talmiro.wasm"):
        with open(os.path.join(web, name), "w") as out:
            out.write(name + "\n")
    port = free_port()
    log_path = os.path.join(work, "out")
    with open(log_path, "w") as log:
        server = subprocess.Popen(
            [program, "serve", "--port=%d" % port, "--bind=127.0.0.1", "--web-root=" + web,
             "--scores=" + scores, "--data=" + data],
            stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    code = None
    while time.monotonic() < deadline and code is None:
        with open(log_path) as log:
            found = re.search(r"class=([A-Za-z0-9_-]+)", log.read())
        code = found.group(1) if found else None
        time.sleep(0.02)
    if code is None:
        server.kill()
        fail("the server did not start", open(log_path).read())

    files = [score_file(student(n), "OPE", n % 50) for n in range(uploads)]
    answered = {}
    lock = threading.Lock()
    go = threading.Event()

    def send(n):
        name, body = files[n]
        go.wait(10)
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            connection.request("POST", "/api/scores?class=" + code, body,
                               {"Content-Type": "application/octet-stream"})
            status = connection.getresponse().status
            connection.close()
        except (OSError, http.client.HTTPException):
            return
        if 200 <= status < 300:
            with lock:
                answered[name] = body

    threads = [threading.Thread(target=send, args=(n,)) for n in range(uploads)]
    for thread in threads:
        thread.start()
    go.set()
    time.sleep(random.uniform(0.05, 0.6))
    os.kill(server.pid, signal.SIGKILL)
    server.wait(10)
    for thread in threads:
        thread.join(15)
    with lock:
        seen = dict(answered)

    database = sqlite3.connect(os.path.join(data, "talmiro.db"))
    check = database.execute("PRAGMA integrity_check").fetchall()
    if check != [("ok",)]:
        fail("trial %d: the database fails its check: %r" % (number, check))
    kept = {}
    for name, body in database.execute("SELECT file_name, score_file FROM results"):
        if name in kept:
            fail("trial %d: %s is stored twice" % (number, name))
        kept[name] = bytes(body)
    database.close()
    for name, body in seen.items():
        if kept.get(name) != body:
            fail("trial %d: %s was answered 2xx but is not in the database" % (number, name))
        with open(os.path.join(scores, name), "rb") as exported:
            if exported.read() != body:
                fail("trial %d: %s was answered 2xx but its file differs" % (number, name))
    sent = dict(files)
    for name, body in kept.items():
        if sent.get(name) != body:
            fail("trial %d: %s is stored half" % (number, name))
    subprocess.run(["rm", "-rf", work], check=False)
    return len(seen), len(kept)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    program = sys.argv[1]
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    uploads = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    started = time.monotonic()
    for number in range(1, trials + 1):
        seen, kept = trial(program, number, uploads)
        print("trial %d: %d of %d answered 2xx before the kill, %d in the database" %
              (number, seen, uploads, kept))
    print("%d trials in %.1f s: every answered upload kept" %
          (trials, time.monotonic() - started))


if __name__ == "__main__":
    main()
