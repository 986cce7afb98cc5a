"""SCAN with the real engine and the project's test signatures."""
import os
import shutil
import socket
import subprocess
import time
import unittest

from tooltest import EICAR, SCAN, SIGNATURES, ToolCase, run


class ScanTest(ToolCase):
    def scan(self, *args, env=None):
        full = {"VOR_SCAN_DB": SIGNATURES, "VOR_CLAMD_SOCKET": ""}
        full.update(env or {})
        return run([SCAN, *args], env=full, cwd=self.dir)

    def test_program_files_by_default_every_file_with_a(self):
        self.write("FILES/EICAR.COM", EICAR)
        self.write("FILES/EICAR.OVL", EICAR)
        self.write("FILES/EICAR.TXT", EICAR)
        self.write("FILES/CLEAN.EXE", b"MZ clean")
        self.write("FILES/SUB/DEEP.COM", EICAR)  # subdirectories are not scanned
        r = self.scan("FILES", "/NOPAUSE")
        self.assertEqual(r.returncode, 1, r.stdout)
        out = r.stdout.decode()
        self.assertRegex(out, r"EICAR\.COM is infected with Vor-Test-EICAR")
        self.assertRegex(out, r"EICAR\.OVL is infected")
        self.assertNotIn("EICAR.TXT", out)
        self.assertNotIn("DEEP", out)
        self.assertIn("3 files scanned, 2 infected", out)

        r = self.scan("FILES", "/NOPAUSE", "/A")
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stdout.decode(), r"EICAR\.TXT is infected with Vor-Test-EICAR")

    def test_a_data_file_passes_without_a(self):
        self.write("FILES/EICAR.TXT", EICAR)
        r = self.scan("FILES", "/NOPAUSE")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn(b"0 files scanned, 0 infected", r.stdout)

    def test_report_appends_the_same_lines_and_nomem_is_acknowledged(self):
        self.write("FILES/EICAR.COM", EICAR)
        env = {"VOR_DRIVE_C": self.dir}
        # As VOR joins the options: a blank on each side of each.
        args = ["C:\\FILES", "/NOPAUSE", "/A", "/NOMEM", "/REPORT", "C:\\VIRUS.RPT"]
        first = self.scan(*args, env=env)
        self.assertEqual(first.returncode, 1)
        self.assertIn(b"no memory check", first.stdout)
        self.scan(*args, env=env)
        report = self.read("VIRUS.RPT")
        line = b"C:\\FILES\\EICAR.COM is infected with Vor-Test-EICAR"
        self.assertEqual(report.count(line), 2)
        self.assertEqual(report.count(b"C:\\FILES: 1 file scanned, 1 infected.\r\n"), 2)
        for l in report.split(b"\r\n")[:-1]:
            self.assertIn(l, first.stdout)

    def test_clean_directory_exits_0(self):
        self.write("FILES/GAME.EXE", b"MZ" + bytes(1000))
        self.assertEqual(self.scan("FILES", "/NOPAUSE", "/A").returncode, 0)

    def test_exits_2_without_signatures(self):
        self.write("FILES/EICAR.COM", EICAR)
        with open(SIGNATURES, "rb") as f:
            self.write("sigs.txt", f.read())  # a signature file of unknown kind loads none
        os.mkdir(self.path("EMPTY"))
        for what, db in [("missing", self.path("nothing")), ("unknown kind", self.path("sigs.txt")),
                         ("empty directory", self.path("EMPTY"))]:
            with self.subTest(what):
                r = self.scan("FILES", "/NOPAUSE", env={"VOR_SCAN_DB": db})
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout.count(b"\r\n"), 1)
                self.assertIn(b"VOR_SCAN_DB", r.stdout)

    def test_errors_exit_2(self):
        self.assertEqual(self.scan("NOWHERE", "/NOPAUSE").returncode, 2)
        os.mkdir(self.path("FILES"))
        self.assertEqual(self.scan("FILES", "/NOPAUSE", "/BOGUS").returncode, 2)
        r = self.scan("FILES", "/NOPAUSE", env={"VOR_CLAMD_SOCKET": self.path("no.sock")})
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"VOR_CLAMD_SOCKET", r.stdout)


    @unittest.skipUnless(shutil.which("clamd"), "clamd is not installed")
    def test_asks_a_running_daemon_instead(self):
        os.mkdir(self.path("db"))
        shutil.copy(SIGNATURES, self.path("db"))
        sock, conf = self.path("clamd.sock"), self.path("clamd.conf")
        with open(conf, "w") as f:
            f.write("LocalSocket %s\nDatabaseDirectory %s\nForeground yes\nTemporaryDirectory %s\n"
                    % (sock, self.path("db"), self.dir))
        daemon = subprocess.Popen(["clamd", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(sock) and time.monotonic() < deadline and daemon.poll() is None:
                time.sleep(0.05)
            time.sleep(0.1)
            self.write("FILES/EICAR.COM", EICAR)
            self.write("FILES/CLEAN.EXE", b"MZ")
            # No signatures of its own: the daemon's are used.
            r = self.scan("FILES", "/NOPAUSE", env={"VOR_CLAMD_SOCKET": sock, "VOR_SCAN_DB": self.path("none")})
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertRegex(r.stdout.decode(), r"EICAR\.COM is infected with Vor-Test-EICAR")
            self.assertIn(b"2 files scanned, 1 infected", r.stdout)
        finally:
            daemon.terminate()
            daemon.wait(timeout=30)


if __name__ == "__main__":
    unittest.main()
