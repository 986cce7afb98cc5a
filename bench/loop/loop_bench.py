#!/usr/bin/env python3
"""Prints two figures of the real program on a pseudo-terminal of 80x25:
the time from start to the first full main screen ("Awaiting Command"
drawn), and the CPU share used over 10 seconds while it awaits a command.
Usage: loop_bench.py BUILD_DIR"""
import fcntl, os, pty, select, shutil, struct, subprocess, sys, tempfile, termios, time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
vor = os.path.join(build, "vor")
top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
work = tempfile.mkdtemp(prefix="vor-bench-")
subprocess.run([os.path.join(top, "scripts", "make-demo.sh"), work], check=True, stdout=subprocess.DEVNULL)

def start():
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ["TERM"] = "xterm-256color"
        os.execv(vor, [vor])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd

def read_until(fd, text, limit=10.0):
    seen = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
            if text in seen:
                return True
    return False

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

times = []
for _ in range(5):
    t0 = time.monotonic()
    pid, fd = start()
    ok = read_until(fd, b"Awaiting Command")
    times.append((time.monotonic() - t0) * 1000)
    if not ok:
        print("the main screen never appeared"); sys.exit(1)
    last = (pid, fd)
    if _ < 4:
        os.kill(pid, 15); os.waitpid(pid, 0); os.close(fd)

pid, fd = last
c0, t0 = cpu_seconds(pid), time.monotonic()
end = t0 + 10
while time.monotonic() < end:  # keep draining the pty while it idles
    r, _, _ = select.select([fd], [], [], 0.2)
    if r:
        os.read(fd, 65536)
share = (cpu_seconds(pid) - c0) / (time.monotonic() - t0) * 100
os.kill(pid, 15); os.waitpid(pid, 0)
shutil.rmtree(work, ignore_errors=True)
times.sort()
print(f"start to first full main screen: median {times[2]:.1f} ms (best {times[0]:.1f}, worst {times[-1]:.1f}; target 30 ms)")
print(f"CPU while awaiting a command, over 10 s: {share:.2f}% of one core (target under 1%)")
