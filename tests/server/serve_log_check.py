#!/usr/bin/env python3
"""`talmiro serve` whose log nobody takes: uploads are still answered.

  serve_log_check.py PROGRAM pipe   standard output a pipe that is full and never read
  serve_log_check.py PROGRAM tmux [SECONDS]
                                    the serving terminal stopped with Ctrl+S (a tmux pane),
                                    held for SECONDS with an upload each second (default: a
                                    short class); prints the slowest answer

Each upload must be answered within its client's timeout while the log cannot be written; once
the log is taken again it holds the lines. Loopback only; every wait is bounded.
"""
import fcntl
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from check_tools import free_port, score_file

SKIP = 77
F_SETPIPE_SZ = 1031
STUDENTS = 12


def fail(message, extra=""):
    print("FAIL: " + message)
    if extra:
        print("\n".join("  server: " + line for line in extra.splitlines()))
    sys.exit(1)


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    fail(what)


def request(port, method, path, body=None):
    """The status of one request, or None when it was not answered within 5 s."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        headers = {"Content-Type": "application/octet-stream"} if body is not None else {}
        connection.request(method, path, body=body, headers=headers)
        return connection.getresponse().status
    except (socket.timeout, TimeoutError, ConnectionError):
        return None
    finally:
        connection.close()


def login_of(i):
    """Five letters, one login per student, so that each file has a name of its own."""
    letters = ""
    for _ in range(4):
        letters += chr(ord("a") + i % 26)
        i //= 26
    return "s" + letters


def a_class_uploads(port, code, students=STUDENTS, pace=0.0):
    """Every student starts and uploads; each answer is wanted while the log is stuck. Returns
    the slowest answer in seconds."""
    slowest = 0.0
    for i in range(students):
        began = time.monotonic()
        started = request(port, "POST", "/api/started?class=" + code)
        if started != 204:
            fail("lesson start %d answered %s while the log was stuck" % (i, started))
        stored = request(port, "POST", "/api/scores?class=" + code,
                         score_file(login_of(i), "OPE", i % 100)[1])
        if stored != 201:
            fail("upload %d answered %s while the log was stuck" % (i, stored))
        slowest = max(slowest, time.monotonic() - began)
        time.sleep(pace)
    return slowest


def lesson_folder(work):
    web = os.path.join(work, "web")
    os.makedirs(web)
    for name in ("index.html", "page.js", "talmiro.js", "talmiro.wasm"):
        with open(os.path.join(web, name), "w") as out:
            out.write(name)
    os.makedirs(os.path.join(work, "scores"))
    return web


def serve_arguments(program, work, port):
    return [program, "serve", "--port=%d" % port, "--bind=127.0.0.1",
            "--web-root=" + os.path.join(work, "web"), "--scores=" + os.path.join(work, "scores"),
            "--class-code-file=" + os.path.join(work, "class.code")]


def wait_for_server(work, port, alive):
    def ready():
        if not alive():
            fail("the server ended at start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
        except OSError:
            return False
        return os.path.exists(os.path.join(work, "class.code"))
    wait_until(ready, 10, "the server did not start within 10 s")
    with open(os.path.join(work, "class.code")) as kept:
        return kept.read().strip()


def check_full_pipe(program, work):
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
    # Full before the server writes a byte, as after a while of output nobody reads.
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"#" * 4096)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(write_end, b"#")
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)

    port = free_port()
    errors = open(os.path.join(work, "errors"), "w+")
    server = subprocess.Popen(serve_arguments(program, work, port), stdout=write_end,
                              stderr=errors)
    os.close(write_end)
    try:
        code = wait_for_server(work, port, lambda: server.poll() is None)
        a_class_uploads(port, code)
        # The reader comes back: the log is there, start-up lines first.
        os.set_blocking(read_end, False)
        text = b""
        deadline = time.monotonic() + 10
        while text.count(b"received ") < STUDENTS and time.monotonic() < deadline:
            try:
                text += os.read(read_end, 65536)
            except BlockingIOError:
                time.sleep(0.05)
        log = text.lstrip(b"#").decode(errors="replace")
        if log.count("received ") != STUDENTS:
            fail("the log did not show the %d uploads once read" % STUDENTS, log)
        if not log.startswith("talmiro class server:") or "Students open:" not in log:
            fail("the start-up lines are not first in the log", log)
        server.send_signal(signal.SIGTERM)
        try:
            status = server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("SIGTERM did not stop the server within 20 s")
        if status != 0:
            fail("stopped with status %d" % status)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    print("serve log: uploads answered while standard output was a full pipe")


def check_stopped_terminal(program, work, hold_seconds):
    tmux = shutil.which("tmux")
    if not tmux:
        print("SKIP: tmux not found: the log on a terminal stopped with Ctrl+S is not checked")
        sys.exit(SKIP)
    socket_name = "talmiro-serve-log-%d" % os.getpid()
    port = free_port()

    def tmux_run(*arguments, check=True):
        return subprocess.run([tmux, "-L", socket_name] + list(arguments), check=check,
                              capture_output=True, text=True, timeout=10)

    def pane():
        return tmux_run("capture-pane", "-p", "-J", "-S", "-2000", "-t", "serve").stdout

    command = " ".join("'%s'" % a for a in serve_arguments(program, work, port))
    tmux_run("-f", "/dev/null", "new-session", "-d", "-s", "serve", "-x", "160", "-y", "50",
             command + "; echo status $?; sleep 60")
    try:
        code = wait_for_server(work, port, lambda: "status " not in pane())
        wait_until(lambda: "Ctrl+C stops the server" in pane(), 10, "no start-up lines in the pane")
        # Ctrl+S held: the terminal takes no more output until Ctrl+Q.
        tmux_run("send-keys", "-t", "serve", "C-s")
        time.sleep(0.3)
        held_since = time.monotonic()
        students = max(STUDENTS, int(hold_seconds))
        slowest = a_class_uploads(port, code, students, 1.0 if hold_seconds else 0.0)
        held = time.monotonic() - held_since
        if "received " in pane():
            fail("the pane showed output while stopped: Ctrl+S did not stop it", pane())
        tmux_run("send-keys", "-t", "serve", "C-q")
        wait_until(lambda: pane().count("received ") == students, 10,
                   "the pane did not show the %d uploads after Ctrl+Q" % students)
        tmux_run("send-keys", "-t", "serve", "C-c")
        wait_until(lambda: "status 0" in pane(), 20, "Ctrl+C did not stop the server")
    finally:
        tmux_run("kill-server", check=False)
    print("serve log: %d uploads answered while the terminal was stopped with Ctrl+S for %.1f s;"
          " the slowest start and upload took %.1f ms" % (students, held, slowest * 1000))


def main():
    program, mode = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        lesson_folder(work)
        if mode == "pipe":
            check_full_pipe(program, work)
        else:
            check_stopped_terminal(program, work, float(sys.argv[3]) if len(sys.argv) > 3 else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
