#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows installer under Wine: made by cpack, installed, run, uninstalled.

    installer_test.py SESSION_DIR CPACK BUILD_DIR

Runs in the Wine session that windows/tools/wine/session started in SESSION_DIR. cpack makes
vorlane-1.2-setup.exe from the Windows build; it installs silently (/S) into Program Files with a
Start menu entry and an entry in Apps and Features; the installed panel keeps its position in
%APPDATA%\\Vorlane\\Vorlane.ini, a copy of it in a folder of its own beside itself; the silent
uninstall leaves nothing but the settings. Skipped (77) without makensis. Every process started
here is ended by its pid.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SESSION_DIR, CPACK, BUILD_DIR = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
del sys.argv[1:4]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "linux" / "tests" / "support"))
from processes import close_window, end, find_window  # noqa: E402

TIMEOUT = 60
PROGRAMS = ["vorlane.exe", "vorlane-monitor.exe", "vorlane-rigctl.exe"]
INSTALLED = r"C:\Program Files\Vorlane"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlane"
SETTINGS = "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n"


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = ":" + (SESSION_DIR / "display").read_text().strip()
        cls.drive_c = SESSION_DIR / "prefix" / "drive_c"
        cls.env = dict(os.environ, DISPLAY=cls.display, WINEPREFIX=str(SESSION_DIR / "prefix"),
                       WINEARCH="win64", WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-installer-"))
        made = subprocess.run([str(CPACK), "-G", "NSIS", "--config",
                               str(BUILD_DIR / "CPackConfig.cmake"), "-B", str(cls.scratch)],
                              capture_output=True, text=True)
        assert made.returncode == 0, made.stdout + made.stderr
        cls.setup = cls.scratch / "vorlane-1.2-setup.exe"
        assert cls.setup.is_file(), sorted(p.name for p in cls.scratch.iterdir())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def setUp(self):
        self.started = []

    def tearDown(self):
        for popen in reversed(self.started):
            end(popen)

    def unix(self, windows_path):
        """The file in the prefix that a C: path names."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.drive_c.joinpath(*windows_path[3:].split("\\"))

    def wine(self, *args):
        """The status and output of a Wine program. The output goes through a file: Wine's own
        background processes inherit it and may outlive the program, holding a pipe open."""
        with tempfile.TemporaryFile("w+b", dir=self.scratch) as output:
            status = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=output, stderr=subprocess.DEVNULL,
                                    timeout=TIMEOUT).returncode
            output.seek(0)
            return status, output.read().decode(errors="replace").replace("\r\n", "\n")

    def registry(self, key):
        """The key's values as {name: data}; None where there is no such key."""
        status, out = self.wine("reg", "query", key)
        if status != 0:
            return None
        values = (line.split(None, 2) for line in out.splitlines() if line.startswith("    "))
        return {value[0]: value[2] if len(value) > 2 else "" for value in values}

    def settings_file(self, program):
        """The settings file that `program --help` names."""
        status, out = self.wine(program, "--help")
        self.assertEqual(status, 0, out)
        return next(line for line in out.splitlines()
                    if line.startswith("Settings file: ")).removeprefix("Settings file: ")

    def run_and_close(self, program):
        output = open(self.scratch / f"output-{len(self.started)}", "w")
        popen = subprocess.Popen(["wine", program], env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=output, stderr=subprocess.STDOUT)
        self.started.append(popen)
        window = find_window(popen, self.env, timeout=TIMEOUT)
        self.assertIsNotNone(window, f"no window; {program} ended with {popen.poll()}")
        close_window(self.display, window)
        self.assertEqual(popen.wait(timeout=TIMEOUT), 0)
        output.close()

    def test_a_silent_install_runs_and_a_silent_uninstall_leaves_only_the_settings(self):
        folder = self.unix(INSTALLED)
        shutil.rmtree(folder, ignore_errors=True)  # what a failed run may have left

        # Installed: the three programs, the Start menu entry, the entry in Apps and Features.
        self.assertEqual(self.wine(str(self.setup), "/S")[0], 0)
        self.assertTrue(set(PROGRAMS) <= {p.name for p in folder.iterdir()},
                        sorted(p.name for p in folder.iterdir()))
        menu = self.drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlane"
        self.assertTrue((menu / "Vorlane.lnk").is_file(), list(menu.parent.rglob("*.lnk")))
        self.assertIn(b"vorlane.exe", (menu / "Vorlane.lnk").read_bytes().lower())
        entry = self.registry(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no entry in Apps and Features")
        self.assertEqual(entry.get("DisplayName"), "Vorlane 1.2")
        self.assertEqual(entry.get("UninstallString"), f'"{INSTALLED}\\Uninstall.exe"')
        self.assertEqual(entry.get("DisplayIcon"), f"{INSTALLED}\\vorlane.exe")

        # The installed panel keeps its position in the user's application data.
        installed = f"{INSTALLED}\\vorlane.exe"
        place = self.settings_file(installed)
        self.assertRegex(place, r"^C:\\users\\[^\\]+\\AppData\\Roaming\\Vorlane\\Vorlane\.ini$")
        settings = self.unix(place)
        shutil.rmtree(settings.parent, ignore_errors=True)
        self.run_and_close(installed)
        self.assertEqual(settings.read_bytes().decode(), SETTINGS)
        self.assertFalse((folder / "Vorlane.ini").exists())

        # A Vorlane.ini beside the installed program wins; a copy elsewhere keeps one beside
        # itself.
        (folder / "Vorlane.ini").write_text("[User]\r\nCallSign=BESIDE\r\n", newline="")
        self.assertEqual(self.settings_file(installed), f"{INSTALLED}\\Vorlane.ini")
        (folder / "Vorlane.ini").unlink()
        portable = self.scratch / "portable"
        portable.mkdir()
        shutil.copy2(folder / "vorlane.exe", portable / "vorlane.exe")
        self.run_and_close(str(portable / "vorlane.exe"))
        self.assertEqual((portable / "Vorlane.ini").read_bytes().decode(), SETTINGS)

        # Uninstalled: the uninstaller runs on from a copy of itself, so its end is waited for:
        # the folder, the Start menu entry and the entry in Apps and Features go one after
        # another, in the uninstaller's own order.
        self.assertEqual(self.wine(f"{INSTALLED}\\Uninstall.exe", "/S")[0], 0)
        deadline = time.monotonic() + TIMEOUT
        while (folder.exists() or menu.exists()) and time.monotonic() < deadline:
            time.sleep(0.1)
        while self.registry(UNINSTALL_KEY) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(folder.exists(), sorted(p.name for p in folder.rglob("*")))
        self.assertFalse(menu.exists())
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertEqual(settings.read_bytes().decode(), SETTINGS)
        shutil.rmtree(settings.parent)


if __name__ == "__main__":
    if not shutil.which("makensis"):
        print("skipped: makensis is not installed (Debian's nsis)")
        sys.exit(77)
    unittest.main()
