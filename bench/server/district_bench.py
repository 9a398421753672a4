#!/usr/bin/env python3
"""Uploads at once spread over three `talmiro serve` on one PostgreSQL, beside one on SQLite.

  district_bench.py PROGRAM [UPLOADS [ROUNDS]]

Starts a durable private PostgreSQL (every commit synced, tests/server/storage/
postgres_server.sh start FOLDER durable), three servers on one database of it and one score
folder, and one server on a SQLite data folder of its own, all on loopback. Each round releases
UPLOADS uploads (default 3,000) of different students at the same instant, one thread and one
connection each: spread over the three, then all to the one. Prints, per setting, the median
and 99th percentile of an upload's time from its request to its answer, the throughput (uploads
answered 2xx over the time from the release to the last answer), and the uploads lost (not
answered 2xx, or answered but not stored once with their bytes), with the load average. The
students are talmiro_upload_clients (beside PROGRAM in bench/, or CLIENTS_PROGRAM) in
CLIENT_PROCESSES processes of their own (default 4), each upload with a thread and a
connection of its own; PYTHON_CLIENTS=1 sends them from threads of this Python process instead,
whose own share of the time is then in the figures.
"""
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "server"))
import district_check as d  # noqa: E402


def burst(servers, files):
    times = [None] * len(files)
    statuses = {}
    answered = {}
    lock = threading.Lock()
    go = threading.Event()

    def send(n):
        name, body = files[n]
        go.wait(30)
        begin = time.monotonic()
        try:
            # As behind the district's proxy: each student's own address.
            server = servers[n % len(servers)]
            status = server.request("POST", "/api/scores?class=" + server.code, body,
                                    {"Content-Type": "application/octet-stream",
                                     "X-Forwarded-For": "10.%d.%d.%d" % (
                                         n >> 16 & 255, n >> 8 & 255, n & 255)},
                                    timeout=120)[0]
        except Exception as error:  # noqa: BLE001 - a failed connection is a lost upload
            status = type(error).__name__
        times[n] = time.monotonic() - begin
        with lock:
            statuses[status] = statuses.get(status, 0) + 1
            if status == 201:
                answered[name] = body

    threads = [threading.Thread(target=send, args=(n,), daemon=True) for n in range(len(files))]
    for thread in threads:
        thread.start()
    time.sleep(0.5)
    load = os.getloadavg()[0]
    release = time.monotonic()
    go.set()
    for thread in threads:
        thread.join(120)
    wall = time.monotonic() - release
    done = sorted(t for t in times if t is not None)
    return answered, done, wall, load, statuses


def burst_from_clients(clients, processes, servers, files):
    """The same burst sent by the client program, in processes of its own."""
    with tempfile.TemporaryDirectory(prefix="talmiro-uploads-") as folder:
        for n, (_, body) in enumerate(files):
            with open(os.path.join(folder, str(n)), "wb") as out:
                out.write(body if isinstance(body, bytes) else body.encode("latin-1"))
        command = [clients, "--files=" + folder, "--processes=%d" % processes, "--forwarded-for"]
        command += ["--to=http://127.0.0.1:%d/api/scores?class=%s" % (server.port, server.code)
                    for server in servers]
        load = os.getloadavg()[0]
        release = time.monotonic()
        out = subprocess.run(command, check=True, stdout=subprocess.PIPE, timeout=600).stdout
    times, statuses, answered = [], {}, {}
    last = 0.0
    for line in out.decode().splitlines():
        parts = line.split()
        if len(parts) != 3 or not parts[0].isdigit():
            continue
        n, status, milliseconds = int(parts[0]), int(parts[1]), float(parts[2])
        times.append(milliseconds / 1000)
        last = max(last, milliseconds / 1000)
        statuses[status] = statuses.get(status, 0) + 1
        if status == 201:
            name, body = files[n]
            answered[name] = body
    # Throughput over the uploads' own time: the release is inside the client program.
    wall = last if last > 0 else time.monotonic() - release
    return answered, sorted(times), wall, load, statuses


def percentile(values, p):
    return values[min(len(values) - 1, int(len(values) * p))] if values else float("nan")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    program = os.path.abspath(sys.argv[1])
    uploads = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    clients = os.environ.get("CLIENTS_PROGRAM") or os.path.join(
        os.path.dirname(program), "bench", "talmiro_upload_clients")
    processes = int(os.environ.get("CLIENT_PROCESSES", "4"))
    python_clients = os.environ.get("PYTHON_CLIENTS") == "1"
    if not python_clients and not os.access(clients, os.X_OK):
        print("no client program at %s (build it, or PYTHON_CLIENTS=1)" % clients)
        sys.exit(2)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    work = tempfile.mkdtemp(prefix="talmiro-district-bench-")
    os.chmod(work, 0o755)
    pg = d.Postgres(work, durable=True)
    environment = dict(os.environ, PGPASSFILE=pg.pgpass, XDG_DATA_HOME=os.path.join(work, "xdg"))
    servers = []
    try:
        web = d.lesson_folder(work)
        url = pg.create("bench")
        pg_scores = os.path.join(work, "pg-scores")
        sqlite_scores = os.path.join(work, "sqlite-scores")
        os.mkdir(pg_scores)
        os.mkdir(sqlite_scores)
        three = [d.Server(program, environment, os.path.join(work, "pg%d.log" % n),
                          ["--web-root=" + web, "--scores=" + pg_scores, "--database=" + url,
                           "--trusted-proxy=127.0.0.1"])
                 for n in range(3)]
        one = d.Server(program, environment, os.path.join(work, "sqlite.log"),
                       ["--web-root=" + web, "--scores=" + sqlite_scores,
                        "--data=" + os.path.join(work, "data"), "--trusted-proxy=127.0.0.1"])
        servers = three + [one]
        for server in servers:
            server.wait_ready()
        print("%d uploads at once, %d round(s), on %d cores; clients: %s" % (
            uploads, rounds, os.cpu_count(),
            "threads of this Python process" if python_clients
            else "%d processes of their own" % processes))
        for number in range(rounds):
            prefix = "R" + chr(ord("A") + number)
            for label, group in (("three servers, one PostgreSQL", three),
                                 ("one server, SQLite", [one])):
                files = [d.score_file(d.student(prefix, n), "OPE", n % 50)
                         for n in range(uploads)]
                answered, done, wall, load, statuses = (
                    burst(group, files) if python_clients
                    else burst_from_clients(clients, processes, group, files))
                lost = uploads - len(answered)
                if group is three:
                    kept = d.stored(pg, url)
                    lost += sum(1 for name, body in answered.items() if kept.get(name) != body)
                print("%-32s median %7.1f ms  p99 %7.1f ms  %6.0f uploads/s  lost %d  "
                      "(load %.1f) %s" % (label, percentile(done, 0.5) * 1000,
                                          percentile(done, 0.99) * 1000, len(answered) / wall,
                                          lost, load, statuses))
                # Whether a limit of the servers' own (not their speed) refused any of them.
                for line in sorted({line.split(": ", 1)[-1][:120]
                                    for server in group for line in server.log().splitlines()
                                    if "closed" in line or "refused" in line}):
                    print("    server log: " + line)
    finally:
        for server in servers:
            server.stop()
        pg.stop()
        os.system("rm -rf '%s'" % work)


if __name__ == "__main__":
    main()
