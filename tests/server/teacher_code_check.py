#!/usr/bin/env python3
"""The single-class teacher's code lasts: kept beside the class code, taken again at the next
start and by every server of the class, renewed only on purpose.

  teacher_code_check.py PROGRAM

On the data folder's database: made owner-only at the first start and printed; the same code
after a restart; --new-teacher-code renews it and the old one stops signing in; a renewal
whose start is refused changes nothing; a kept file this server's user may not read is left
as it is, the stored code still signs in, and the start says where the code is kept.
Then on a private PostgreSQL (postgres_server.sh; status 77, a visible skip, when it is not
installed): two servers of one class on one database and score folder print the same code
and both take it; a third started with --new-teacher-code ends the old code on both at once;
a fourth that does not find the file where another machine keeps it leaves the code alone.
Loopback only; every wait is bounded.
"""
import http.client
import os
import re
import subprocess
import sys
import tempfile
import time

import district_check


def fail(message, extra=""):
    district_check.fail(message, extra)


class Server(district_check.Server):
    """One `talmiro serve`, started; `teacher` is the code it printed, if any."""

    def __init__(self, program, environment, log_path, arguments, port=None):
        super().__init__(program, environment, log_path, arguments, port)
        deadline = time.monotonic() + 30
        while "Ctrl+C stops the server." not in self.log():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                fail("a server did not start", self.log())
            time.sleep(0.05)
        found = re.search(r"teacher's code: ([a-z0-9]+)", self.log())
        self.teacher = found.group(1) if found else None

    def signs_in(self, code):
        """True for a session, False for a refused code; a braked try waits and tries again."""
        deadline = time.monotonic() + 20
        while True:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
            try:
                connection.request("POST", "/report/sign-in", "code=" + code,
                                   {"Content-Type": "application/x-www-form-urlencoded"})
                status = connection.getresponse().status
            finally:
                connection.close()
            if status == 303:
                return True
            if status == 403:
                # The brake's wait after a wrong code, before the next check of this address.
                time.sleep(1.1)
                return False
            if status != 429 or time.monotonic() > deadline:
                fail("sign-in on port %d: %d" % (self.port, status), self.log())
            time.sleep(0.5)


def kept_code(path):
    with open(path) as f:
        return f.read().strip()


def make_unreadable(path):
    """As a server on another machine sees the file, made there by another user."""
    if os.geteuid() == 0:
        os.chown(path, 65534, 65534)
    else:
        os.chmod(path, 0)


def check_one_machine(program, environment, work, web):
    scores = os.path.join(work, "scores")
    os.mkdir(scores)
    kept = os.path.join(scores, ".talmiro", "teacher.code")
    arguments = ["--web-root=" + web, "--scores=" + scores]

    first = Server(program, environment, os.path.join(work, "first.log"), arguments)
    if not first.teacher or kept_code(kept) != first.teacher:
        fail("the printed teacher's code is not the kept one", first.log())
    if os.stat(kept).st_mode & 0o777 != 0o600:
        fail("the kept teacher's code may be read by others: %o" % os.stat(kept).st_mode)
    if "The teacher's code is kept in " + kept not in first.log():
        fail("the start does not say where the teacher's code is kept", first.log())
    if not first.signs_in(first.teacher):
        fail("the printed code does not sign in")
    first.stop()

    again = Server(program, environment, os.path.join(work, "again.log"), arguments)
    if again.teacher != first.teacher or not again.signs_in(first.teacher):
        fail("a restart changed the teacher's code: %s, then %s" % (first.teacher,
                                                                    again.teacher))
    again.stop()

    renewed = Server(program, environment, os.path.join(work, "renewed.log"),
                     arguments + ["--new-teacher-code"])
    if renewed.teacher in (None, first.teacher) or kept_code(kept) != renewed.teacher:
        fail("--new-teacher-code kept no new code", renewed.log())
    if renewed.signs_in(first.teacher):
        fail("the old teacher's code still signs in after its renewal")
    if not renewed.signs_in(renewed.teacher):
        fail("the renewed code does not sign in")

    # A renewal whose start is refused (the port is taken) keeps the code as it was.
    refused = subprocess.run([program, "serve", "--port=%d" % renewed.port, "--bind=127.0.0.1",
                              "--new-teacher-code"] + arguments, env=environment,
                             capture_output=True, text=True, timeout=60)
    if refused.returncode == 0 or kept_code(kept) != renewed.teacher:
        fail("a refused start renewed the teacher's code", refused.stdout + refused.stderr)
    renewed.stop()

    make_unreadable(kept)
    foreign = Server(program, environment, os.path.join(work, "foreign.log"), arguments)
    lines = [line for line in foreign.log().splitlines() if kept in line]
    if foreign.teacher or len(lines) != 1 or "cannot read" not in lines[0]:
        fail("a kept code this user may not read: not one line saying where it is",
             foreign.log())
    if not foreign.signs_in(renewed.teacher):
        fail("a server that cannot read the kept code replaced it", foreign.log())
    foreign.stop()


def check_two_servers(program, environment, work, web):
    pg = district_check.Postgres(work)
    try:
        url = pg.create("teachercode")
        scores = os.path.join(work, "shared-scores")
        os.mkdir(scores)
        arguments = ["--web-root=" + web, "--scores=" + scores, "--database=" + url]
        one = Server(program, environment, os.path.join(work, "one.log"), arguments)
        two = Server(program, environment, os.path.join(work, "two.log"), arguments)
        if not one.teacher or two.teacher != one.teacher:
            fail("two servers of one class print different teacher's codes: %s, %s" % (
                one.teacher, two.teacher))
        if not one.signs_in(one.teacher) or not two.signs_in(one.teacher):
            fail("a server of the class does not take the teacher's code")
        # Renewed by a third server of the class: the two running ones end the old code at once.
        three = Server(program, environment, os.path.join(work, "three.log"),
                       arguments + ["--new-teacher-code"])
        if three.teacher in (None, one.teacher):
            fail("--new-teacher-code on a third server kept no new code", three.log())
        for server in (one, two):
            if server.signs_in(one.teacher):
                fail("the old code still signs in on port %d after the renewal" % server.port)
            if not server.signs_in(three.teacher):
                fail("the renewed code does not sign in on port %d" % server.port)
        # A server of the class on a machine that keeps an export folder of its own, where the
        # file is not: it leaves the code that the machine which made it holds.
        kept = os.path.join(scores, ".talmiro", "teacher.code")
        os.rename(kept, kept + ".elsewhere")
        elsewhere = "room-12-server:/srv/talmiro/room-12/.talmiro/teacher.code"
        pg.query(url, "UPDATE teacher_code_places SET place = '%s'" % elsewhere)
        four = Server(program, environment, os.path.join(work, "four.log"), arguments)
        lines = [line for line in four.log().splitlines() if elsewhere in line]
        if four.teacher or len(lines) != 1 or os.path.exists(kept):
            fail("a server that does not see the kept code made another", four.log())
        if not four.signs_in(three.teacher) or not one.signs_in(three.teacher):
            fail("a server that does not see the kept code replaced it", four.log())
        for server in (one, two, three, four):
            server.stop()
    finally:
        pg.stop()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="talmiro-teacher-code-")
    os.chmod(work, 0o755)
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg"))
    try:
        web = district_check.lesson_folder(work)
        check_one_machine(program, environment, work, web)
        print("one machine: the teacher's code kept across starts, renewed on purpose, and "
              "left alone where it cannot be read")
        environment["PGPASSFILE"] = os.path.join(work, "pg", "pgpass")
        check_two_servers(program, environment, work, web)
    finally:
        subprocess.run(["rm", "-rf", work], check=False)
    print("two servers on PostgreSQL: one teacher's code, renewed on both at once")
    print("PASS")


if __name__ == "__main__":
    main()
