#!/usr/bin/env python3
"""Several `talmiro serve` processes on one PostgreSQL database, and a school moved onto it.

  district_check.py PROGRAM [UPLOADS]

On a private PostgreSQL (postgres_server.sh; status 77, a visible skip, when it is not
installed):
  - the command line's refusals: a URL with a password, a database nobody answers at, a
    database of a newer schema; each one line and status 2;
  - a school database made by the program on SQLite (teachers, a class with its roster,
    results) copied into PostgreSQL and back, compared row by row; a second copy into the
    same target refused;
  - three servers started at the same moment on one database and one score folder: the same
    class code on all, UPLOADS uploads (default 300) spread over them, a teacher signed in on
    one and the report of another showing every server's uploads, a file sent to two of them
    stored once;
  - a trusted proxy's X-Forwarded-For and X-Forwarded-Proto taken, anyone else's ignored;
  - one server killed with SIGKILL during UPLOADS simultaneous uploads, then the database
    restarted during uploads: afterwards every upload answered 2xx is stored exactly once, every
    503 said when to try again, and the score folder holds exactly what the database holds.
Loopback only; every wait is bounded.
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

HERE = os.path.dirname(os.path.abspath(__file__))
PG_SCRIPT = os.path.join(HERE, "storage", "postgres_server.sh")


STARTED = []  # every server started, so that a failure leaves none running


def fail(message, extra=""):
    for process in STARTED:
        if process.poll() is None:
            process.kill()
    print("FAIL: " + message)
    if extra:
        print("\n".join("  | " + line for line in extra.splitlines()))
    sys.exit(1)


def student(prefix, n):
    """A login of letters only, different for each n."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return prefix + letters[n // 676 % 26] + letters[n // 26 % 26] + letters[n % 26]


class Postgres:
    def __init__(self, work, durable=False):
        self.folder = os.path.join(work, "pg")
        environment = dict(os.environ, TALMIRO_PG_WATCH_PID=str(os.getpid()))
        started = subprocess.run(["bash", PG_SCRIPT, "start", self.folder] +
                                 (["durable"] if durable else []), env=environment,
                                 capture_output=True, text=True, timeout=180)
        if started.returncode == 77:
            print("skipped: " + started.stderr.strip())
            sys.exit(77)
        if started.returncode != 0:
            fail("PostgreSQL did not start", started.stderr)
        self.base = started.stdout.strip()
        self.pgpass = os.path.join(self.folder, "pgpass")

    def create(self, name):
        subprocess.run(["bash", PG_SCRIPT, "create", self.folder, name], check=True, timeout=60)
        return self.base + "/" + name

    def restart(self):
        subprocess.run(["bash", PG_SCRIPT, "restart", self.folder], check=True, timeout=120)

    def query(self, url, sql):
        """Rows of text, as the role talmiro sees them."""
        done = subprocess.run(["psql", "-X", "-q", "-At", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                               "-d", url, "-c", sql], env=dict(os.environ, PGPASSFILE=self.pgpass),
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            fail("psql: " + sql, done.stderr)
        return [line.split("\t") for line in done.stdout.splitlines()]

    def stop(self):
        subprocess.run(["bash", PG_SCRIPT, "stop", self.folder], timeout=120)


def lesson_folder(work):
    web = os.path.join(work, "web")
    os.makedirs(web, exist_ok=True)
    for name in ("index.html", "page.js", "talmiro.js", "talmiro.wasm"):
        with open(os.path.join(web, name), "w") as out:
            out.write(name + "\n")
    return web


class Server:
    """One `talmiro serve`, its log in a file, its class code read from that log."""

    def __init__(self, program, environment, log_path, arguments, port=None):
        self.port = port or free_port()
        self.log_path = log_path
        with open(log_path, "w") as log:
            self.process = subprocess.Popen(
                [program, "serve", "--port=%d" % self.port, "--bind=127.0.0.1"] + arguments,
                stdout=log, stderr=subprocess.STDOUT, env=environment)
        STARTED.append(self.process)

    def wait_ready(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            text = self.log()
            found = re.search(r"class=([A-Za-z0-9_-]+)", text)
            teacher = re.search(r"teacher's code: ([a-z0-9]+)", text)
            if found and teacher:
                self.code = found.group(1)
                self.teacher = teacher.group(1)
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.process.kill()
        fail("a server did not start", self.log())

    def log(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def request(self, method, path, body=None, headers=None, timeout=20):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, body, headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def upload(self, body, address=None):
        """`address`: the client's, as the school's proxy (this test) names it."""
        headers = {"Content-Type": "application/octet-stream"}
        if address:
            headers["X-Forwarded-For"] = address
        return self.request("POST", "/api/scores?class=" + self.code, body, headers)

    def sign_in(self, code, forwarded=None):
        """The session cookie, and whether it came marked Secure."""
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
        headers.update(forwarded or {})
        status, answer, _ = self.request("POST", "/report/sign-in", "code=" + code, headers)
        cookie = answer.get("Set-Cookie", "")
        if status != 303 or not cookie:
            fail("sign-in on port %d: %d" % (self.port, status), self.log())
        return cookie.split(";")[0], "; Secure" in cookie

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)


def refusal(program, environment, what, expected, arguments):
    done = subprocess.run([program, "serve"] + arguments, env=environment, capture_output=True,
                          text=True, timeout=60)
    output = done.stdout + done.stderr
    if done.returncode != 2 or len(output.splitlines()) != 1 or expected not in output:
        fail("%s: status %d" % (what, done.returncode), output)
    return output


def check_refusals(program, environment, pg):
    port = int(pg.base.rsplit(":", 1)[1])
    url = pg.create("refusals")
    shown = refusal(program, environment, "a URL with a password", "password",
                    ["--database=postgresql://talmiro:hunter22@127.0.0.1:%d/refusals" % port,
                     "--add-teacher=X"])
    if "hunter22" in shown:
        fail("the refusal repeats the password", shown)
    refusal(program, environment, "a database nobody answers at", "127.0.0.1",
            ["--database=postgresql://talmiro@127.0.0.1:%d/refusals" % free_port(),
             "--add-teacher=X"])
    refusal(program, environment, "not a PostgreSQL URL", "postgresql://",
            ["--database=mysql://talmiro@127.0.0.1/x", "--add-teacher=X"])
    refusal(program, environment, "a proxy by name", "IP addresses",
            ["--trusted-proxy=10.0.5.2,proxy.example"])
    refusal(program, environment, "both places", "not both",
            ["--database=" + url, "--data=" + os.path.join(pg.folder, "x"), "--add-teacher=X"])
    refusal(program, environment, "a backup of PostgreSQL", "pg_dump",
            ["--database=" + url, "--backup=" + os.path.join(pg.folder, "x.db")])
    done = subprocess.run([program, "serve", "--database=" + url, "--add-teacher=Ms Rossi"],
                          env=environment, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        fail("a teacher added on PostgreSQL", done.stdout + done.stderr)
    pg.query(url, "UPDATE schema_version SET version = version + 100")
    refusal(program, environment, "a database of a newer schema", "newer",
            ["--database=" + url, "--add-teacher=Y"])
    # Left as it was.
    if pg.query(url, "SELECT count(*) FROM teachers WHERE name = 'Y'") != [["0"]]:
        fail("the newer database was written to")


def multipart(field, file_name, data):
    boundary = "talmiro%016x" % random.getrandbits(64)
    body = ("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
            "Content-Type: text/csv\r\n\r\n" % (boundary, field, file_name)).encode()
    body += data + ("\r\n--%s--\r\n" % boundary).encode()
    return body, "multipart/form-data; boundary=" + boundary


def hidden_field(page, name):
    found = re.search(r'name="%s" value="([^"]*)"' % name, page)
    return found.group(1) if found else ""


def sqlite_rows(path):
    """Every table's rows, sorted, by table name (the schema's own bookkeeping left out)."""
    database = sqlite3.connect(path)
    tables = [row[0] for row in database.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")]
    rows = {}
    for table in tables:
        rows[table] = sorted(database.execute("SELECT * FROM \"%s\"" % table).fetchall(),
                             key=repr)
    database.close()
    return rows


def check_copy(program, environment, pg, work, web):
    """A school made by the program on SQLite, to PostgreSQL and back, row by row."""
    data = os.path.join(work, "school-data")
    scores = os.path.join(work, "school-scores")
    os.mkdir(scores)
    for n in range(5):
        done = subprocess.run([program, "serve", "--data=" + data,
                               "--add-teacher=Teacher %d" % n] + (["--administrator"] if n == 0
                                                                   else []),
                              env=environment, capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            fail("--add-teacher", done.stdout + done.stderr)
    server = Server(program, environment, os.path.join(work, "school.log"),
                    ["--web-root=" + web, "--scores=" + scores, "--data=" + data])
    server.wait_ready()
    # No proxy is trusted: anyone's X-Forwarded-* headers change nothing.
    cookie, secure = server.sign_in(server.teacher, {"X-Forwarded-Proto": "https",
                                                     "X-Forwarded-For": "192.0.2.7"})
    if secure or "192.0.2.7" in server.log():
        fail("the forwarded headers of a peer nobody trusts were believed", server.log())
    roster = "".join("%s,%s,OPE,ID%d\n" % (student("M", n).title(), student("M", n), n)
                     for n in range(30)).encode()
    body, content_type = multipart("roster", "class.csv", "display name,login name,section,"
                                   "external id\n".encode() + roster)
    status, _, page = server.request("POST", "/report/roster", body,
                                     {"Content-Type": content_type, "Cookie": cookie})
    page = page.decode(errors="replace")
    if status != 200:
        fail("the roster check: %d" % status, page)
    status, _, _ = server.request(
        "POST", "/report/roster/apply",
        "file=%s&roster=%s&content=%s" % (hidden_field(page, "file"), hidden_field(page, "roster"),
                                          hidden_field(page, "content")),
        {"Content-Type": "application/x-www-form-urlencoded", "Cookie": cookie})
    if status not in (200, 303):
        fail("the roster apply: %d" % status, server.log())
    for n in range(30):
        status, _, _ = server.upload(score_file(student("M", n), "OPE", n)[1])
        if status != 201:
            fail("an upload to the school: %d" % status, server.log())
    server.stop()
    before = sqlite_rows(os.path.join(data, "talmiro.db"))
    if not before.get("results") or len(before["results"]) != 30 or not before.get("teachers"):
        fail("the school holds not what was made: %r" % {t: len(r) for t, r in before.items()})

    url = pg.create("moved")
    done = subprocess.run([program, "serve", "--copy-database", "--from=" + data, "--to=" + url],
                          env=environment, capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or "results: 30 rows" not in done.stdout:
        fail("the copy into PostgreSQL: status %d" % done.returncode, done.stdout + done.stderr)
    again = subprocess.run([program, "serve", "--copy-database", "--from=" + data, "--to=" + url],
                           env=environment, capture_output=True, text=True, timeout=120)
    if again.returncode != 2 or len((again.stdout + again.stderr).splitlines()) > 2:
        fail("a second copy into a full target: status %d" % again.returncode,
             again.stdout + again.stderr)
    # A target of another schema is refused before anything is made in it.
    refusal(program, environment, "a copy into a newer schema", "schema version",
            ["--copy-database", "--from=" + data, "--to=" + pg.base + "/refusals"])
    back = os.path.join(work, "back-data")
    done = subprocess.run([program, "serve", "--copy-database", "--from=" + url, "--to=" + back],
                          env=environment, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail("the copy back: status %d" % done.returncode, done.stdout + done.stderr)
    after = sqlite_rows(os.path.join(back, "talmiro.db"))
    for table in sorted(set(before) | set(after)):
        if before.get(table) != after.get(table):
            fail("the table %s differs after the round trip (%d rows before, %d after)" % (
                table, len(before.get(table, [])), len(after.get(table, []))))
    return {t: len(r) for t, r in before.items()}


def spread_uploads(servers, files, answered, statuses, during=None):
    """Every file sent at once, each to one server in turn, from classrooms of 30 behind the
    proxy (every server counts an address's uploads for all); `during` runs meanwhile."""
    lock = threading.Lock()
    go = threading.Event()

    def send(n):
        name, body = files[n]
        go.wait(10)
        try:
            status, headers, _ = servers[n % len(servers)].upload(
                body, "10.20.%d.%d" % (n // 30 // 250, n // 30 % 250))
        except (OSError, http.client.HTTPException):
            return
        with lock:
            statuses.append((status, headers.get("Retry-After")))
            if 200 <= status < 300:
                answered[name] = body

    threads = [threading.Thread(target=send, args=(n,)) for n in range(len(files))]
    for thread in threads:
        thread.start()
    go.set()
    if during:
        during()
    for thread in threads:
        thread.join(60)


def stored(pg, url):
    rows = pg.query(url, "SELECT file_name, encode(score_file, 'hex') FROM results")
    kept = {}
    for name, hexed in rows:
        if name in kept:
            fail("%s is stored twice" % name)
        kept[name] = bytes.fromhex(hexed)
    return kept


def folder_differences(scores, kept):
    exported = {}
    for name in os.listdir(scores):
        if name.upper().endswith(".KVL"):
            with open(os.path.join(scores, name), "rb") as f:
                exported[name] = f.read()
    missing = [name for name in kept if exported.get(name) != kept[name]]
    extra = [name for name in exported if name not in kept]
    return missing, extra


def check_district(program, environment, pg, work, web, uploads):
    url = pg.create("district")
    scores = os.path.join(work, "district-scores")
    os.mkdir(scores)
    code_file = os.path.join(work, "teacher.code")
    with open(code_file, "w") as out:
        out.write("district-teacher-code\n")
    arguments = ["--web-root=" + web, "--scores=" + scores, "--database=" + url,
                 "--teacher-code-file=" + code_file, "--trusted-proxy=10.9.9.9,127.0.0.1"]
    # Started at the same moment: the schema is made once, under its lock.
    servers = [Server(program, environment, os.path.join(work, "server%d.log" % n), arguments)
               for n in range(3)]
    for server in servers:
        server.wait_ready()
    if len({server.code for server in servers}) != 1:
        fail("the servers serve different class codes: %s" % [s.code for s in servers])
    if pg.query(url, "SELECT count(*) FROM classes") != [["1"]]:
        fail("the three servers made more than one class")

    # Two servers, then three.
    answered, statuses = {}, []
    files = [score_file(student("A", n), "OPE", n % 50) for n in range(uploads // 3)]
    spread_uploads(servers[:2], files, answered, statuses)
    files = [score_file(student("B", n), "OPE", n % 50) for n in range(uploads)]
    spread_uploads(servers, files, answered, statuses)
    if len(answered) != uploads + uploads // 3:
        fail("uploads lost with every server up: %d of %d answered 2xx (%r)" % (
            len(answered), uploads + uploads // 3, sorted({s for s, _ in statuses})))

    # Signed in on the first, the report of the third, with what the second stored.
    # Behind the trusted proxy (here the test itself): its client's address, and TLS ended there.
    cookie, secure = servers[0].sign_in("district-teacher-code",
                                        {"X-Forwarded-Proto": "https",
                                         "X-Forwarded-For": "6.6.6.6, 192.0.2.7"})
    if not secure or "signed in from 192.0.2.7" not in servers[0].log():
        fail("the trusted proxy's client or its HTTPS were not taken", servers[0].log())
    status, _, page = servers[2].request("GET", "/report/", headers={"Cookie": cookie})
    if status != 200 or student("A", 1).encode() not in page:
        fail("the report on another server: %d" % status, servers[2].log())
    late_name, late = score_file("LATER", "OPE", 7)
    if servers[1].upload(late)[0] != 201:
        fail("the late upload")
    answered[late_name] = late
    # Sent again to another server (its answer lost on the way, the proxy tried the next):
    # taken, and stored once.
    if servers[2].upload(late)[0] != 201:
        fail("the same file sent again to another server")
    if pg.query(url, "SELECT count(*) FROM results WHERE file_name = '%s'" % late_name) != [["1"]]:
        fail("a file sent to two servers is stored twice")
    deadline = time.monotonic() + 20
    while b"LATER" not in servers[2].request("GET", "/report/", headers={"Cookie": cookie})[2]:
        if time.monotonic() > deadline:
            fail("the report of one server never shows another's newer upload")
        time.sleep(0.5)

    # One server killed during simultaneous uploads.
    files = [score_file(student("C", n), "OPE", n % 50) for n in range(uploads)]

    def kill_one():
        time.sleep(random.uniform(0.05, 0.4))
        os.kill(servers[1].process.pid, signal.SIGKILL)

    spread_uploads(servers, files, answered, statuses, kill_one)
    servers[1].process.wait(10)
    killed_answered = sum(1 for name, _ in files if name in answered)

    # The database restarted during uploads to the two left.
    files = [score_file(student("D", n), "OPE", n % 50) for n in range(uploads)]
    spread_uploads([servers[0], servers[2]], files, answered, statuses,
                   lambda: (time.sleep(random.uniform(0.05, 0.3)), pg.restart()))
    refused = [s for s in statuses if s[0] == 503]
    if any(not retry for _, retry in refused):
        fail("a 503 without Retry-After")
    # The servers come back by themselves.
    deadline = time.monotonic() + 30
    back_name, back = score_file("AFTER", "OPE", 9)
    while servers[0].upload(back)[0] != 201:
        if time.monotonic() > deadline:
            fail("a server never came back after the database's restart", servers[0].log())
        time.sleep(0.5)
    answered[back_name] = back

    kept = stored(pg, url)
    for name, body in answered.items():
        if kept.get(name) != body:
            fail("%s was answered 2xx but is not in the database" % name)
    # What the killed server stored but had not yet written is written by the others.
    deadline = time.monotonic() + 60
    while True:
        missing, extra = folder_differences(scores, kept)
        if not missing and not extra:
            break
        if time.monotonic() > deadline:
            fail("the score folder differs from the database: %d missing or different, %d "
                 "extra (%s)" % (len(missing), len(extra), (missing + extra)[:5]))
        time.sleep(1)
    for server in (servers[0], servers[2]):
        server.stop()
    return len(kept), killed_answered, len(refused)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    program = os.path.abspath(sys.argv[1])
    uploads = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    work = tempfile.mkdtemp(prefix="talmiro-district-")
    os.chmod(work, 0o755)
    pg = Postgres(work)
    environment = dict(os.environ, PGPASSFILE=pg.pgpass, XDG_DATA_HOME=os.path.join(work, "xdg"))
    try:
        web = lesson_folder(work)
        check_refusals(program, environment, pg)
        copied = check_copy(program, environment, pg, work, web)
        kept, killed, refused = check_district(program, environment, pg, work, web, uploads)
    finally:
        pg.stop()
    subprocess.run(["rm", "-rf", work], check=False)
    print("copied to PostgreSQL and back: %s" % ", ".join(
        "%s %d" % item for item in sorted(copied.items())))
    print("district: %d results stored once each; %d answered during the kill; %d answered 503 "
          "during the restart" % (kept, killed, refused))
    print("PASS")


if __name__ == "__main__":
    main()
