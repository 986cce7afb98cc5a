"""PKZIP on archives made by Info-ZIP's zip, checked with unzip and zipinfo."""
import os
import subprocess
import unittest

from tooltest import PKZIP, UNPRIVILEGED, ToolCase, run, zip_comment


class PkzipTest(ToolCase):
    def setUp(self):
        super().setUp()
        self.write("readme.txt", b"hello\r\n" * 100)
        subprocess.run(["zip", "-q", "GAME.ZIP", "readme.txt"], cwd=self.dir, check=True)
        self.write("vor.pro")

    def pkzip(self, *args, stdin=b"", **kw):
        return run([PKZIP, *args], stdin=stdin, cwd=self.dir, **kw)

    def names(self):
        out = subprocess.run(["zipinfo", "-1", self.path("GAME.ZIP")], capture_output=True, check=True).stdout
        return out.decode().split()

    def test_stamps_a_null_file_and_replaces_it_on_a_second_run(self):
        r = self.pkzip("-!a", "GAME.ZIP", "VOR.PRO")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(self.names(), ["readme.txt", "VOR.PRO"])
        # Another case of the same name is the same entry.
        self.assertEqual(self.pkzip("-!a", "game.zip", "vor.pro").returncode, 0)
        self.assertEqual(self.names(), ["readme.txt", "VOR.PRO"])
        listing = subprocess.run(["unzip", "-l", self.path("GAME.ZIP")], capture_output=True, check=True).stdout
        self.assertRegex(listing.decode(), r"\n\s+0\s.*VOR\.PRO")
        self.assertEqual(subprocess.run(["unzip", "-tq", self.path("GAME.ZIP")], capture_output=True).returncode, 0)
        self.assertEqual(self.listing(), ["GAME.ZIP", "readme.txt", "vor.pro"])

    def test_takes_dos_paths(self):
        env = {"VOR_DRIVE_C": self.dir}
        r = self.pkzip("-!a", "C:\\game", "C:\\VOR.PRO", env=env)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("VOR.PRO", self.names())
        self.assertIn(b"\r\n", r.stdout)  # DOS line ends for VOR's teletype

    def test_sets_replaces_and_removes_the_comment_byte_for_byte(self):
        # ANSI art: CR LF lines, an escape sequence, code page 437 bytes.
        art = b"\x1b[1;33m\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb1\xdb\xba Hi\r\n\xc8\xcd\xcd\xbc\x1b[0m\r\n\x1a"
        for comment in (art, b"plain\r\n", bytes(range(256)) * 255 + b"\xff" * 255, b""):
            with self.subTest(size=len(comment)):
                r = self.pkzip("-z", "GAME.ZIP", stdin=comment)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(zip_comment(self.path("GAME.ZIP")), comment)
                self.assertEqual(subprocess.run(["unzip", "-tq", self.path("GAME.ZIP")], capture_output=True).returncode, 0)
                shown = subprocess.run(["unzip", "-z", self.path("GAME.ZIP")], capture_output=True).stdout
                if comment == b"plain\r\n":
                    self.assertIn(b"plain", shown)
        self.assertEqual(self.names(), ["readme.txt"])

    def test_keeps_the_comment_when_stamping(self):
        art = b"\x1b[31m\xdb\xdb red \xdb\xdb\x1b[0m\r\n"
        self.assertEqual(self.pkzip("-z", "GAME.ZIP", stdin=art).returncode, 0)
        self.assertEqual(self.pkzip("-!a", "GAME.ZIP", "VOR.PRO").returncode, 0)
        self.assertEqual(zip_comment(self.path("GAME.ZIP")), art)

    def test_a_comment_on_an_empty_archive_keeps_the_archive(self):
        self.write("EMPTY.ZIP", b"PK\x05\x06" + bytes(18))
        self.assertEqual(self.pkzip("-z", "EMPTY.ZIP", stdin=b"art\r\n").returncode, 0)
        self.assertEqual(self.read("EMPTY.ZIP"), b"PK\x05\x06" + bytes(16) + b"\x05\x00art\r\n")
        self.assertEqual(self.pkzip("-z", "EMPTY.ZIP").returncode, 0)
        self.assertEqual(self.read("EMPTY.ZIP"), b"PK\x05\x06" + bytes(18))

    def test_a_comment_too_long_is_refused(self):
        before = self.read("GAME.ZIP")
        self.assertNotEqual(self.pkzip("-z", "GAME.ZIP", stdin=b"x" * 65536).returncode, 0)
        self.assertEqual(self.read("GAME.ZIP"), before)

    def test_a_linked_archive_is_updated_where_the_link_points(self):
        os.mkdir(self.path("store"))
        os.rename(self.path("GAME.ZIP"), self.path("store", "REAL.ZIP"))
        os.symlink("store/REAL.ZIP", self.path("GAME.ZIP"))
        self.assertEqual(self.pkzip("-!a", "GAME.ZIP", "VOR.PRO").returncode, 0)
        self.assertTrue(os.path.islink(self.path("GAME.ZIP")))
        self.assertIn("VOR.PRO", self.names())
        self.assertEqual(sorted(os.listdir(self.path("store"))), ["REAL.ZIP"])

    def test_a_failed_run_leaves_the_archive_byte_identical_and_nothing_behind(self):
        self.write("big.bin", os.urandom(400_000))
        os.mkdir(self.path("locked"))
        subprocess.run(["cp", self.path("GAME.ZIP"), self.path("locked", "GAME.ZIP")], check=True)
        os.chmod(self.path("locked", "GAME.ZIP"), 0o666)
        os.chmod(self.path("locked"), 0o555)
        cases = [
            ("missing file", ["-!a", "GAME.ZIP", "NOTHERE.TXT"], {}),
            ("full disk", ["-!a", "GAME.ZIP", "BIG.BIN"], {"limit": 100_000}),
            ("full disk, comment", ["-z", "GAME.ZIP"], {"limit": 100, "stdin": b"c" * 60000}),
            ("not an archive", ["-!a", "README.TXT", "VOR.PRO"], {}),
            ("write-protected directory", ["-!a", "locked/GAME.ZIP", "VOR.PRO"], {"prefix": UNPRIVILEGED}),
        ]
        for what, args, kw in cases:
            with self.subTest(what):
                target = args[1].replace("README.TXT", "readme.txt")
                before = self.read(target)
                r = self.pkzip(*args, **kw)
                self.assertNotEqual(r.returncode, 0, r.stdout)
                self.assertEqual(self.read(target), before)
                self.assertEqual(self.listing(), ["GAME.ZIP", "big.bin", "locked", "readme.txt", "vor.pro"])
                self.assertEqual(os.listdir(self.path("locked")), ["GAME.ZIP"])

    def test_a_killed_run_leaves_the_archive_and_nothing_behind(self):
        self.write("big.bin", os.urandom(30_000_000))
        before = self.read("GAME.ZIP")
        p = subprocess.Popen([PKZIP, "-!a", "GAME.ZIP", "BIG.BIN"], cwd=self.dir, stdout=subprocess.DEVNULL)
        import time
        time.sleep(0.15)
        p.kill()
        p.wait()
        if p.returncode == 0:
            self.skipTest("finished before the kill")
        self.assertEqual(self.read("GAME.ZIP"), before)
        self.assertEqual(self.listing(), ["GAME.ZIP", "big.bin", "readme.txt", "vor.pro"])


if __name__ == "__main__":
    unittest.main()
