#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows installer under Wine: made by cpack, installed, run, uninstalled.

    installer_test.py SESSION_DIR CPACK BUILD_DIR

Runs in the Wine session that windows/tools/wine/session started in SESSION_DIR. cpack makes
vorlane-1.2-setup.exe from the Windows build; it installs silently (/S) into Program Files with a
Start menu entry (and no desktop shortcut, which is left off unless chosen) and an entry in Apps
and Features whose values have their types; every .exe carries its version resource; the
installed panel keeps its position in %APPDATA%\\Vorlane\\Vorlane.ini, a copy of it in a folder of
its own beside itself; the silent uninstall leaves nothing but the settings. An install over a
running panel and an uninstall under it close the panel first (it writes the place it was moved
to) and then replace or remove every file; a program file that another program holds open stops
both before they change anything, with status 2 and its name on standard error (through the
pages: a Retry/Cancel box that names it). The pages are gone through by installer_pages.exe.
Skipped (77) without makensis. Every process started here is ended by its pid.
"""

import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SESSION_DIR, CPACK, BUILD_DIR = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
del sys.argv[1:4]
BIN = BUILD_DIR / "bin"
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "linux" / "tests" / "support"))
from processes import close_window, end, find_window, free_port  # noqa: E402

TIMEOUT = 60
PROGRAMS = ["vorlane.exe", "vorlane-monitor.exe", "vorlane-rigctl.exe"]
INSTALLED = r"C:\Program Files\Vorlane"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlane"
SETTINGS = "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n"
MOVED = (400, 400)  # pixels, where the panel is dragged to; 6000 twips at 96 DPI


def version_resource(path):
    """The fixed file version (major, minor) and the strings of a PE file's version resource;
    None where it has none. The resource directory is walked as the loader does: type 16
    (RT_VERSION), its first name, its first language."""
    data = pathlib.Path(path).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    wide = struct.unpack_from("<H", data, pe + 24)[0] == 0x20B
    rsrc_rva = struct.unpack_from("<I", data, pe + 24 + (112 if wide else 96) + 2 * 8)[0]
    for i in range(sections):
        _, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, pe + 24 + optional_size
                                                         + 40 * i)
        if rva <= rsrc_rva < rva + max(size, raw_size):
            break
    else:
        return None
    base = raw + rsrc_rva - rva

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        return [struct.unpack_from("<II", data, base + offset + 16 + 8 * n)
                for n in range(named + ids)]

    versions = [target for name, target in entries(0) if name == 16]
    if not versions:
        return None
    level = versions[0]
    for _ in range(2):  # the name, then the language
        level = entries(level & 0x7FFFFFFF)[0][1]
    data_rva, data_size = struct.unpack_from("<II", data, base + level)
    block = data[raw + data_rva - rva:raw + data_rva - rva + data_size]
    fixed = block.index(b"\xbd\x04\xef\xfe")
    major_minor = struct.unpack_from("<I", block, fixed + 8)[0]
    text = block.decode("utf-16-le", errors="replace")
    strings = dict(re.findall(r"(CompanyName|FileDescription|FileVersion|ProductName|"
                              r"ProductVersion|OriginalFilename)\x00+([^\x00]+)", text))
    return (major_minor >> 16, major_minor & 0xFFFF), strings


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
        """The key's values as {name: (type, data)}; None where there is no such key."""
        status, out = self.wine("reg", "query", key)
        if status != 0:
            return None
        values = (line.split(None, 2) for line in out.splitlines() if line.startswith("    "))
        return {value[0]: (value[1], value[2] if len(value) > 2 else "") for value in values}

    def install(self):
        """A fresh silent install; the folder it made."""
        folder = self.unix(INSTALLED)
        shutil.rmtree(folder, ignore_errors=True)  # what a failed run may have left
        self.assertEqual(self.setup_status(), (0, ""))
        return folder

    def setup_status(self, *args):
        """The silent installer's status and what it said on standard error."""
        return self.silent(str(self.setup), *args)

    def silent(self, program, *args):
        with tempfile.TemporaryFile("w+b", dir=self.scratch) as errors:
            status = subprocess.run(["wine", program, "/S", *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=errors, timeout=TIMEOUT).returncode
            errors.seek(0)
            said = errors.read().decode(errors="replace").replace("\r\n", "\n")
        # Wine's own lines (fixme:, err:) are not the installer's.
        return status, "".join(line for line in said.splitlines(keepends=True)
                               if line.startswith(("Vorlane setup: ", "Vorlane uninstall: ")))

    def uninstalled(self, folder, menu):
        """Waits for the uninstaller, which runs on from a copy of itself: the folder, the Start
        menu entry and the entry in Apps and Features go one after another, in its own order."""
        deadline = time.monotonic() + TIMEOUT
        while (folder.exists() or menu.exists()) and time.monotonic() < deadline:
            time.sleep(0.1)
        while self.registry(UNINSTALL_KEY) is not None and time.monotonic() < deadline:
            time.sleep(0.1)

    def start(self, program):
        """The program started under Wine, and its window."""
        output = open(self.scratch / f"output-{len(self.started)}", "w")
        popen = subprocess.Popen(["wine", program], env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=output, stderr=subprocess.STDOUT)
        output.close()
        self.started.append(popen)
        window = find_window(popen, self.env, timeout=TIMEOUT)
        self.assertIsNotNone(window, f"no window; {program} ended with {popen.poll()}")
        return popen, window

    def pages(self, *buttons):
        """Goes through the installer's pages (installer_pages.exe, with these buttons, or the
        defaults); its status and what it printed. The pictures land in scratch/pictures."""
        pictures = self.scratch / "pictures"
        pictures.mkdir(exist_ok=True)
        return self.wine(str(BIN / "installer_pages.exe"), "Z:" + str(self.setup),
                         "Z:" + str(pictures), *buttons)

    def panel_window(self, wait=True):
        """The window of a panel that another program started; None when there is none and
        `wait` is false."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vorlanes$"],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found or not wait:
                return int(found[0]) if found else None
            self.assertLess(time.monotonic(), deadline, "no panel window")
            time.sleep(0.05)

    def start_moved(self, program):
        """The panel started and moved to MOVED, as its user drags it."""
        popen, window = self.start(program)
        subprocess.run(["xdotool", "windowmove", "--sync", str(window), *map(str, MOVED)],
                       env=self.env, check=True, timeout=TIMEOUT)
        return popen

    def assertMoved(self, settings):
        """The settings hold the place the panel was moved to: its client area at MOVED, so the
        window's frame a few pixels above and to the left."""
        text = settings.read_bytes().decode()
        place = re.fullmatch(r"\[LastData\]\r\nFormLeft=(\d+)\r\nFormTop=(\d+)\r\n", text)
        self.assertIsNotNone(place, text)
        for twips, pixels in zip(map(int, place.groups()), MOVED):
            self.assertLess(abs(twips - pixels * 15), 40 * 15, f"the panel's place was lost: {text}")

    def hold(self, windows_path):
        """The file held open by another Windows program until the test ends."""
        popen = subprocess.Popen(["wine", str(BIN / "hold_file.exe"), windows_path], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        self.started.append(popen)
        self.assertEqual(popen.stdout.readline().strip(), "held")
        return popen

    def settings_file(self, program):
        """The settings file that `program --help` names."""
        status, out = self.wine(program, "--help")
        self.assertEqual(status, 0, out)
        return next(line for line in out.splitlines()
                    if line.startswith("Settings file: ")).removeprefix("Settings file: ")

    def run_and_close(self, program):
        popen, window = self.start(program)
        close_window(self.display, window)
        self.assertEqual(popen.wait(timeout=TIMEOUT), 0)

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
        self.assertEqual(entry.get("DisplayName"), ("REG_SZ", "Vorlane 1.2"))
        self.assertEqual(entry.get("UninstallString"), ("REG_SZ", f'"{INSTALLED}\\Uninstall.exe"'))
        self.assertEqual(entry.get("DisplayIcon"), ("REG_SZ", f"{INSTALLED}\\vorlane.exe"))
        # Each value of the type that Apps and Features reads it as.
        for name, value in (("NoModify", ("REG_DWORD", "0x1")), ("NoRepair", ("REG_DWORD", "0x1")),
                            ("InstallLocation", ("REG_SZ", INSTALLED)),
                            ("QuietUninstallString", ("REG_SZ", f'"{INSTALLED}\\Uninstall.exe" /S'))):
            self.assertEqual(entry.get(name), value, name)
        kind, size = entry.get("EstimatedSize", (None, "0"))
        on_disk = sum(p.stat().st_size for p in folder.iterdir()) / 1024
        self.assertEqual(kind, "REG_DWORD")
        self.assertLess(abs(int(size, 16) - on_disk), 8, f"{int(size, 16)} KB, not {on_disk:.0f}")
        # The desktop shortcut is a choice, left off.
        self.assertEqual(list((self.drive_c / "users").glob("*/Desktop/*.lnk")), [])
        # Every program, the uninstaller and the installer carry their version.
        for program in [*(folder / name for name in PROGRAMS), folder / "Uninstall.exe", self.setup]:
            found = version_resource(program)
            self.assertIsNotNone(found, f"{program.name}: no version resource")
            fixed, strings = found
            self.assertEqual(fixed, (1, 2), program.name)
            self.assertEqual((strings.get("ProductName"), strings.get("ProductVersion")),
                             ("Vorlane", "1.2"), program.name)
            self.assertTrue(strings.get("FileDescription"), program.name)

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

        # Uninstalled: the uninstaller runs on from a copy of itself, so its end is waited for.
        self.assertEqual(self.wine(f"{INSTALLED}\\Uninstall.exe", "/S")[0], 0)
        self.uninstalled(folder, menu)
        self.assertFalse(folder.exists(), sorted(p.name for p in folder.rglob("*")))
        self.assertFalse(menu.exists())
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertEqual(settings.read_bytes().decode(), SETTINGS)
        shutil.rmtree(settings.parent)

    def test_the_pages_install_with_the_defaults_and_an_install_over_the_running_panel(self):
        # Through the pages as a user goes, with the defaults: the panel's own pictures and
        # name, the desktop shortcut a choice left off, and Run Vorlane at the end.
        folder = self.unix(INSTALLED)
        shutil.rmtree(folder, ignore_errors=True)
        for left in (self.drive_c / "users").glob("*/AppData/Roaming/Vorlane"):
            shutil.rmtree(left)
        status, out = self.pages()
        self.assertEqual(status, 0, out)
        lines = out.splitlines()
        self.assertEqual(lines[0], "title: Vorlane Setup")
        self.assertEqual(lines[-1], "status: 0")
        pages = out.split("\npage\n")[1:]
        self.assertEqual(len(pages), 5, out)  # welcome, licence, folder, components, finish
        self.assertNotIn("Nullsoft", out)
        for page in pages[1:4]:
            self.assertIn("  Static: Vorlane 1.2\n", page)  # the branding line
        self.assertIn("  item: Vorlane [checked] [fixed]\n  item: Desktop shortcut [unchecked]\n",
                      pages[3])
        self.assertIn("  Button: Run Vorlane [checked]\n", pages[4])
        for shown, drawn in (("modern-wizard.bmp", "welcome.bmp"), ("modern-header.bmp", "header.bmp")):
            self.assertEqual((self.scratch / "pictures" / shown).read_bytes(),
                             (BUILD_DIR / "packaging" / drawn).read_bytes(), shown)
        self.assertEqual(list((self.drive_c / "users").glob("*/Desktop/*.lnk")), [])
        # Run Vorlane started the installed panel: closed, it keeps its place in %APPDATA%.
        # The panel that the installer started may be shown before Wine passes on the window
        # manager's close: a close that found it still there is made again, as its user would.
        settings = self.unix(self.settings_file(f"{INSTALLED}\\vorlane.exe"))
        deadline = time.monotonic() + TIMEOUT
        closed_at = 0.0
        while (window := self.panel_window(wait=False)) is not None or not settings.is_file():
            self.assertLess(time.monotonic(), deadline,
                            "the panel did not close" if window else "the panel kept no place")
            if window and time.monotonic() - closed_at > 3:
                close_window(self.display, window)
                closed_at = time.monotonic()
            time.sleep(0.1)
        self.assertEqual(settings.read_bytes().decode(), SETTINGS)
        shutil.rmtree(settings.parent)

        # An install over the running panel closes it first, and replaces every file.
        panel = folder / "vorlane.exe"
        new = panel.read_bytes()
        with open(panel, "ab") as older:  # an older build, as the installer sees it
            older.write(b"an older vorlane.exe")
        running = self.start_moved(f"{INSTALLED}\\vorlane.exe")
        # A copy of the panel in another folder is not the installer's to close.
        portable = self.scratch / "elsewhere"
        portable.mkdir()
        shutil.copy2(BIN / "vorlane.exe", portable / "vorlane.exe")
        elsewhere, window = self.start(str(portable / "vorlane.exe"))

        self.assertEqual(self.setup_status(), (0, ""))
        self.assertEqual(running.wait(timeout=TIMEOUT), 0, "the panel was not closed")
        self.assertEqual(panel.read_bytes(), new, "vorlane.exe was not replaced")
        self.assertMoved(settings)
        shutil.rmtree(settings.parent)
        self.assertIsNone(elsewhere.poll(), "the copy elsewhere was closed")
        close_window(self.display, window)
        self.assertEqual(elsewhere.wait(timeout=TIMEOUT), 0)

    def test_a_held_program_stops_both_and_an_uninstall_closes_the_running_programs(self):
        # A program file that another program holds open stops the installer and the
        # uninstaller before they change anything, naming it.
        folder = self.install()
        before = {p.name: p.read_bytes() for p in folder.iterdir()}
        held = self.hold(f"{INSTALLED}\\vorlane-monitor.exe")
        said = "vorlane-monitor.exe is held open by another program"
        status, errors = self.setup_status()
        self.assertEqual(status, 2)
        self.assertIn(said, errors)
        self.assertTrue(errors.startswith("Vorlane setup: "), errors)
        # The uninstaller run where it stands (_?=), so that its own status is seen; the folder
        # follows unquoted, spaces and all, as the uninstaller reads it.
        status, errors = self.silent(f"{INSTALLED}\\Uninstall.exe", *f"_?={INSTALLED}".split(" "))
        self.assertEqual(status, 2)
        self.assertIn(said, errors)
        self.assertTrue(errors.startswith("Vorlane uninstall: "), errors)
        # Through the pages, the same is a Retry/Cancel box; Cancel leaves an aborted install.
        status, out = self.pages("&Next >", "I &Agree", "&Next >", "&Install", "Cancel")
        self.assertEqual(out.splitlines()[-1], "status: 2", out)
        box = out.split("\nbox\n")[1].split("\npage\n")[0]
        self.assertIn("  Button: &Retry\n  Button: Cancel\n", box)
        self.assertIn(said, box)
        self.assertIn("  Static: Installation Aborted\n", out.split("\npage\n")[-1])
        self.assertEqual({p.name: p.read_bytes() for p in folder.iterdir()}, before)
        self.assertIsNotNone(self.registry(UNINSTALL_KEY), "the entry in Apps and Features went")
        held.stdin.close()
        self.assertEqual(held.wait(timeout=TIMEOUT), 0)

        # The panel, the monitor and the bridge running: the uninstaller closes each (the panel
        # writes its place) and leaves nothing but the settings.
        settings = self.unix(self.settings_file(f"{INSTALLED}\\vorlane.exe"))
        shutil.rmtree(settings.parent, ignore_errors=True)
        running = [self.start_moved(f"{INSTALLED}\\vorlane.exe")]
        # The bridge to a port where no server listens: nothing reaches another's rig.
        for program in (["vorlane-monitor.exe"],
                        ["vorlane-rigctl.exe", "--server", f"127.0.0.1:{free_port()}"]):
            running.append(subprocess.Popen(["wine", f"{INSTALLED}\\{program[0]}", *program[1:]],
                                            env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                            text=True))
            self.started.append(running[-1])
            self.assertIn("listening", running[-1].stdout.readline())

        self.assertEqual(self.wine(f"{INSTALLED}\\Uninstall.exe", "/S")[0], 0)
        menu = self.drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlane"
        self.uninstalled(folder, menu)
        self.assertEqual([popen.wait(timeout=TIMEOUT) for popen in running], [0, 0, 0])
        self.assertFalse(folder.exists(), sorted(p.name for p in folder.rglob("*")))
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertMoved(settings)
        shutil.rmtree(settings.parent)


if __name__ == "__main__":
    if not shutil.which("makensis"):
        print("skipped: makensis is not installed (Debian's nsis)")
        sys.exit(77)
    unittest.main()
