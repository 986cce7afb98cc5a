"""SCAN's cost per archive, beyond the pauses, as the scan pass spends it:
extract each archive, SCAN each of its directories (two, and the top one
that holds them), remove the tree. Against ClamAV's own tools on the same
archives and signatures. Prints figures only; never fails on a slow machine.

VOR_SCAN_BENCH_QUICK=1 runs the smallest signature set only;
VOR_SCAN_BENCH_SETS=100000,1000000 picks the sets. A daemon's first scans
after it answers are slow (it warms up), so the rows that cost little run
ROUNDS times (VOR_SCAN_BENCH_ROUNDS, default 3) and show the median; the
engine in process, which loads the signatures on every SCAN, runs once."""
import os
import random
import shutil
import subprocess
import tempfile
import time
import zipfile

TOOLS = os.environ.get("VOR_TOOLS", "build")
SCAN = os.path.join(TOOLS, "SCAN")
PKUNZIP = os.path.join(TOOLS, "PKUNZIP")
WITH_RUN_DAEMON = os.path.join(TOOLS, "with_run_daemon")
CLAMD = shutil.which("clamd") or "/usr/sbin/clamd"
EICAR = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
ARCHIVES = 20
ROUNDS = int(os.environ.get("VOR_SCAN_BENCH_ROUNDS", "3"))


def signature_sets():
    if os.environ.get("VOR_SCAN_BENCH_QUICK"):
        return [100_000]
    chosen = os.environ.get("VOR_SCAN_BENCH_SETS")
    return [int(n) for n in chosen.split(",")] if chosen else [100_000, 1_000_000, 4_000_000]


def write_signatures(path, count):
    """Synthetic hash signatures (md5:size:name), and the test file's."""
    rng = random.Random(count)
    with open(path, "w") as f:
        for start in range(0, count, 100_000):
            f.write("".join("%032x:%d:Vor-Bench-%d\n" % (rng.getrandbits(128), 100 + i % 100_000, i)
                            for i in range(start, min(count, start + 100_000))))
        f.write("44d88612fea8a8f36de82e1278abb02f:68:Vor-Test-EICAR\n")


def write_archives(work):
    rng = random.Random(1)
    names = []
    for n in range(ARCHIVES):
        name = "ARCH%02d.ZIP" % n
        with zipfile.ZipFile(os.path.join(work, name), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("A/PROGRAM.EXE", b"MZ" + rng.randbytes(40_000))
            z.writestr("A/README.TXT", b"text " * 200)
            z.writestr("B/TOOL.COM", rng.randbytes(3_000))
            z.writestr("B/DRIVER.SYS", rng.randbytes(8_000))
            if n == 7:
                z.writestr("B/EICAR.COM", EICAR)
        names.append(name)
    return names


def run(args, env, cwd, ok=(0, 1)):
    r = subprocess.run(args, capture_output=True, env=env, cwd=cwd)
    if r.returncode not in ok:
        raise RuntimeError("%s exited %d: %s" % (" ".join(args), r.returncode,
                                                 (r.stdout + r.stderr).decode(errors="replace")[:300]))
    return r


def vor_scan_pass(work, archives, env, in_scan):
    """What the scan pass runs per archive, SCAN at the level of its tree
    walk. Adds the time spent in SCAN alone to in_scan[0]."""
    for name in archives:
        run([PKUNZIP, "-dq", name, "VRO-DIR"], env, work, ok=(0,))
        for d in ["VRO-DIR\\A", "VRO-DIR\\B", "VRO-DIR"]:
            start = time.perf_counter()
            run([SCAN, d, "/NOPAUSE"], env, work)
            in_scan[0] += time.perf_counter() - start
        shutil.rmtree(os.path.join(work, "VRO-DIR"))


def clamscan_loop(work, archives, db):
    os.mkdir(os.path.join(work, "TREE"))
    for i, name in enumerate(archives):
        run(["unzip", "-qo", name, "-d", "TREE/%02d" % i], None, work, ok=(0,))
    run(["clamscan", "-r", "--quiet", "--no-summary", "-d", db, "TREE"], None, work)
    shutil.rmtree(os.path.join(work, "TREE"))


def clamdscan_loop(work, archives, conf):
    for name in archives:
        run(["unzip", "-qo", name, "-d", "TREE"], None, work, ok=(0,))
        run(["clamdscan", "-c", conf, "--fdpass", "--quiet", "--no-summary", "TREE"], None, work)
        shutil.rmtree(os.path.join(work, "TREE"))


def timed(step, rounds=1):
    """The median of `rounds` runs of `step`."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        step()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def start_clamd(work, db_dir):
    sock, conf = os.path.join(work, "bench-clamd.sock"), os.path.join(work, "bench-clamd.conf")
    with open(conf, "w") as f:
        f.write("LocalSocket %s\nDatabaseDirectory %s\nForeground yes\nTemporaryDirectory %s\n"
                % (sock, db_dir, work))
    start = time.perf_counter()
    daemon = subprocess.Popen([CLAMD, "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(sock):
        if daemon.poll() is not None:
            raise RuntimeError("clamd did not start")
        time.sleep(0.02)
    run(["clamdscan", "-c", conf, "--ping", "60"], None, work)
    return daemon, conf, time.perf_counter() - start


def bench_set(count, top):
    work = tempfile.mkdtemp(prefix="vor-scan-bench-", dir=top)
    db_dir = os.path.join(work, "db")
    os.mkdir(db_dir)
    db = os.path.join(db_dir, "bench.hdb")
    write_signatures(db, count)
    archives = write_archives(work)
    print("%s signatures, %d archives of two directories (%d SCANs):" % (format(count, ","), ARCHIVES, 3 * ARCHIVES))
    base = dict(os.environ, VOR_SCAN_DB=db, VOR_CLAMD_SOCKET="", VOR_RUN_CLAMD="", VOR_DRIVE_C=work)
    rows = []

    os.mkdir(os.path.join(work, "EMPTY"))
    load = timed(lambda: run([SCAN, "EMPTY", "/NOPAUSE"], base, work))
    in_process = [0.0]
    rows.append(("SCAN in process", timed(lambda: vor_scan_pass(work, archives, base, in_process)), load, "each SCAN"))

    holder = subprocess.Popen([WITH_RUN_DAEMON], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=base)
    start = time.perf_counter()
    run_dir = holder.stdout.readline().decode().split()[0]
    env = dict(base, VOR_RUN_CLAMD=run_dir)
    run([SCAN, "EMPTY", "/NOPAUSE"], env, work)  # waits for the daemon to answer
    load = time.perf_counter() - start
    by_daemon = [0.0]
    rows.append(("SCAN with the run's daemon", timed(lambda: vor_scan_pass(work, archives, env, by_daemon), ROUNDS),
                 load, "once"))
    holder.stdin.close()
    holder.wait()

    rows.append(("unzip loop + one clamscan -r", timed(lambda: clamscan_loop(work, archives, db), ROUNDS), None, "in it"))

    daemon, conf, load = start_clamd(work, db_dir)
    try:
        rows.append(("unzip + clamdscan loop", timed(lambda: clamdscan_loop(work, archives, conf), ROUNDS), load, "once"))
    finally:
        daemon.terminate()
        daemon.wait()
    shutil.rmtree(work)

    reference = rows[-1][1] / ARCHIVES
    print("  %-30s %12s %10s %18s" % ("", "per archive", "vs clamdscan", "signature load"))
    for what, total, load, when in rows:
        per = total / ARCHIVES
        loaded = "%8.2f s %s" % (load, when) if load is not None else "%17s" % when
        print("  %-30s %9.1f ms %9.2fx %s" % (what, per * 1000, per / reference, loaded))
    scans = 3 * ARCHIVES
    print("  SCAN alone, per directory: %.1f ms in process, %.1f ms with the run's daemon"
          % (in_process[0] / scans * 1000, by_daemon[0] / (scans * ROUNDS) * 1000))


def main():
    top = os.environ.get("TMPDIR", "/tmp")
    for count in signature_sets():
        bench_set(count, top)


if __name__ == "__main__":
    main()
