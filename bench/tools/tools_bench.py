"""Times PKZIP, PKUNZIP and SCAN against Info-ZIP's zip and unzip and ClamAV's
clamscan.
Prints figures only; never fails on a slow machine."""
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time
import zipfile

TOOLS = os.environ.get("VOR_TOOLS", "build")
SIGNATURES = os.environ["VOR_TEST_SIGNATURES"]
EICAR = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"


def timed(args, runs=1, stdin_path=None, env=None, cwd=None):
    full = dict(os.environ)
    full.update(env or {})
    times = []
    for _ in range(runs):
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        start = time.perf_counter()
        r = subprocess.run(args, stdin=stdin, capture_output=True, env=full, cwd=cwd)
        times.append(time.perf_counter() - start)
        if r.returncode not in (0, 1):
            print("  (%s exited %d: %s)" % (os.path.basename(args[0]), r.returncode,
                                            (r.stdout + r.stderr).decode(errors="replace").strip()[:200]))
        if stdin_path:
            stdin.close()
    return statistics.median(times)


def row(what, ours, theirs, their_name):
    print("  %-44s %9.1f ms   %-9s %9.1f ms" % (what, ours * 1000, their_name, theirs * 1000))


def bench_stamp(work):
    print("Stamp and comment a 200 MB archive (one run each):")
    data = os.path.join(work, "data.bin")
    with open(data, "wb") as f:
        for _ in range(200):
            f.write(os.urandom(1 << 20))
    subprocess.run(["zip", "-q", "-0", "BIG.ZIP", "data.bin"], cwd=work, check=True)
    os.remove(data)
    shutil.copy(os.path.join(work, "BIG.ZIP"), os.path.join(work, "INFO.ZIP"))
    open(os.path.join(work, "VOR.PRO"), "wb").close()
    comment = os.path.join(work, "COMMENT.TXT")
    with open(comment, "wb") as f:
        f.write(b"\x1b[1;33m\xc9\xcd\xbb Welcome \xc9\xcd\xbb\x1b[0m\r\n" * 40)
    pkzip = os.path.join(TOOLS, "PKZIP")
    ours_a = timed([pkzip, "-!a", "BIG.ZIP", "VOR.PRO"], cwd=work)
    theirs_a = timed(["zip", "-q", "INFO.ZIP", "VOR.PRO"], cwd=work)
    ours_z = timed([pkzip, "-z", "BIG.ZIP"], stdin_path=comment, cwd=work)
    theirs_z = timed(["zip", "-q", "-z", "INFO.ZIP"], stdin_path=comment, cwd=work)
    row("PKZIP -!a (add the null file)", ours_a, theirs_a, "zip")
    row("PKZIP -z (set the comment)", ours_z, theirs_z, "zip -z")
    row("both", ours_a + ours_z, theirs_a + theirs_z, "zip")
    for name in ("BIG.ZIP", "INFO.ZIP"):
        os.remove(os.path.join(work, name))


def small_directory(work):
    d = os.path.join(work, "SMALL")
    os.mkdir(d)
    for i in range(10):
        with open(os.path.join(d, "PROG%d.EXE" % i), "wb") as f:
            f.write(b"MZ" + os.urandom(20000))
    for i in range(5):
        with open(os.path.join(d, "TEXT%d.TXT" % i), "wb") as f:
            f.write(b"just some text\r\n" * 500)
    with open(os.path.join(d, "EICAR.COM"), "wb") as f:
        f.write(EICAR)
    return d


def million_hashes(work):
    path = os.path.join(work, "million.hdb")
    rnd = random.Random(7)
    with open(path, "w") as f:
        for i in range(1_000_000):
            f.write("%032x:%d:Vor.Bench.%d\n" % (rnd.getrandbits(128), rnd.randint(100, 100000), i))
        f.write("44d88612fea8a8f36de82e1278abb02f:68:Vor-Test-EICAR\n")
    return path


def start_clamd(work, db):
    base = tempfile.mkdtemp(prefix="clamd-", dir=work)
    dbdir = os.path.join(base, "db")
    os.mkdir(dbdir)
    shutil.copy(db, dbdir)
    sock = os.path.join(base, "clamd.sock")
    conf = os.path.join(base, "clamd.conf")
    with open(conf, "w") as f:
        f.write("LocalSocket %s\nDatabaseDirectory %s\nForeground yes\nLogFile %s\nPidFile %s\n"
                "TemporaryDirectory %s\nOfficialDatabaseOnly no\n" % (sock, dbdir, os.path.join(base, "log"),
                                                                       os.path.join(base, "pid"), base))
    start = time.perf_counter()
    proc = subprocess.Popen(["clamd", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while proc.poll() is None and time.perf_counter() - start < 300:
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(sock)
            s.sendall(b"zPING\0")
            if s.recv(16).startswith(b"PONG"):
                s.close()
                return proc, sock, time.perf_counter() - start
            s.close()
        except OSError:
            pass
        time.sleep(0.05)
    proc.kill()
    proc.wait()
    return None, None, 0


def bench_scan(work):
    directory = small_directory(work)
    dos_directory, drive = "C:\\SMALL", {"VOR_DRIVE_C": work}
    scan = os.path.join(TOOLS, "SCAN")
    sets = [("test signature file", SIGNATURES), ("1,000,000 hash signatures", million_hashes(work))]
    for label, db in sets:
        print("SCAN of a small directory (16 files, /A), %s:" % label)
        runs = 5 if label.startswith("test") else 3
        ours = timed([scan, dos_directory, "/NOPAUSE", "/A"], runs=runs,
                     env={"VOR_SCAN_DB": db, "VOR_CLAMD_SOCKET": "", **drive})
        theirs = timed(["clamscan", "--no-summary", "-d", db, directory], runs=runs)
        row("SCAN, signatures loaded in the process", ours, theirs, "clamscan")
        proc, sock, loaded = start_clamd(work, db)
        if not proc:
            print("  clamd did not start; no daemon figures")
            continue
        try:
            daemon = timed([scan, dos_directory, "/NOPAUSE", "/A"], runs=20, env={"VOR_CLAMD_SOCKET": sock, **drive})
            clamdscan = None
            if shutil.which("clamdscan"):
                conf = os.path.join(os.path.dirname(sock), "clamd.conf")
                clamdscan = timed(["clamdscan", "-c", conf, "--fdpass", "--no-summary", directory], runs=20)
            row("SCAN with the daemon (median of 20)", daemon, clamdscan or 0, "clamdscan")
            print("  (the daemon took %.1f s to load the signatures once)" % loaded)
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def bench_unzip_clashes(work, count=100_000, rounds=3):
    """PKUNZIP where every name clashes after the 8.3 cut: half of them on
    one 8.3 name, half in pairs (CL000123A and CL000123B) whose numbered
    names share their cut bases."""
    print("PKUNZIP on {:,} names that clash after the 8.3 cut (medians of {} interleaved runs):".format(count, rounds))
    archive = os.path.join(work, "CLASH.ZIP")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(count):
            name = "Long File Name %06d.exe" % i if i % 2 else "Cl%06d%s.exe" % (i // 4, "ab"[i // 2 % 2])
            z.writestr(name, b"entry %d\r\n" % i)
    pkunzip = os.path.join(TOOLS, "PKUNZIP")
    steps = {"ours": [pkunzip, "-dq", "CLASH.ZIP", "OUTCLASH"], "unzip": ["unzip", "-qo", "CLASH.ZIP", "-d", "OUTCLASH"]}
    times = {k: [] for k in steps}
    for r in range(rounds):
        for k in (("ours", "unzip") if r % 2 == 0 else ("unzip", "ours")):
            shutil.rmtree(os.path.join(work, "OUTCLASH"), ignore_errors=True)
            os.sync()
            times[k].append(timed(steps[k], cwd=work))
    shutil.rmtree(os.path.join(work, "OUTCLASH"), ignore_errors=True)
    os.remove(archive)
    ours, theirs = statistics.median(times["ours"]), statistics.median(times["unzip"])
    print("  %-40s %6.2f   (%9.1f ms against %9.1f ms for unzip)" % ("PKUNZIP / unzip", ours / theirs, ours * 1000,
                                                                  theirs * 1000))


def main():
    work = tempfile.mkdtemp(prefix="vor-bench-tools-")
    try:
        bench_stamp(work)
        bench_scan(work)
        bench_unzip_clashes(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
