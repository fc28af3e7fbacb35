#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`cmake --install` into a temporary prefix, and the installed panel on a real X server (Xvfb).

    python3 install_test.py CMAKE BUILD_DIR SOURCE_DIR

The tree: the three programs and nothing of the tests, the desktop entry and the metainfo (each
through its validator), the icons at their sizes (and the same bytes as the script draws), the
man pages as written (man_test.py checks them), the systemd user unit (through systemd-analyze).
A validator that is not installed skips its test.

The panel: the installed one run from its read-only prefix with a HOME of the test's own keeps
its position in ~/.config/vorlane/Vorlane.ini; a copy in a writable folder keeps it beside
itself; a settings file it cannot write is said once on stderr and left as it was. Root may
write anywhere, so when the test runs as root the panel runs as the user nobody, for whom the
read-only folders are read-only. Every process started is ended by its pid.

The prefixes: one build installed under ~/.local, another folder, and /usr/local staged with
DESTDIR; each unit starts its own install's program, each panel (its folder writable or not)
keeps its settings in ~/.config/vorlane/. The unit in a real systemd user manager of the test's
own (root only: it needs a mount namespace): a mistake in the options fails once, unrestarted.
"""

import os
import pathlib
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.dom.minidom

CMAKE, BUILD_DIR, SOURCE_DIR = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
del sys.argv[1:4]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from processes import Process, XvfbCase, close_window, end, panel_env  # noqa: E402

TIMEOUT = 15
AS_ROOT = os.geteuid() == 0
sys.path.insert(0, str(SOURCE_DIR / "packaging"))
from installed_tree import ICON, ICON_SIZES, PROGRAMS, TREE  # noqa: E402


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def install(prefix):
    done = run([str(CMAKE), "--install", str(BUILD_DIR), "--prefix", str(prefix)])
    assert done.returncode == 0, done.stdout + done.stderr


def needs(tool):
    return unittest.skipUnless(shutil.which(tool), tool + " is not installed")


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-install-"))
        install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def test_the_tree_holds_the_programs_and_their_files_and_nothing_else(self):
        tree = {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if not p.is_dir()}
        self.assertEqual(tree, TREE)
        for program in PROGRAMS:
            self.assertTrue(os.access(self.prefix / "bin" / program, os.X_OK), program)
            version = run([str(self.prefix / "bin" / program), "--version"])
            if program != "vorlane-rigctl":  # its command line is its own
                self.assertEqual((version.returncode, version.stdout), (0, f"{program} 1.2\n"))

    @needs("desktop-file-validate")
    def test_the_desktop_entry_validates_and_names_the_icon_and_the_program(self):
        entry = self.prefix / f"share/applications/{ICON}.desktop"
        done = run(["desktop-file-validate", str(entry)])
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        lines = entry.read_text().splitlines()
        for line in ("Exec=vorlane", f"Icon={ICON}", "Type=Application", "Terminal=false"):
            self.assertIn(line, lines)
        self.assertIn("HamRadio", next(line for line in lines if line.startswith("Categories=")))

    @needs("appstreamcli")
    def test_the_metainfo_validates_and_launches_the_desktop_entry(self):
        metainfo = self.prefix / f"share/metainfo/{ICON}.metainfo.xml"
        done = run(["appstreamcli", "validate", "--no-net", "--strict", str(metainfo)])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotRegex(done.stdout, r"(?m)^[EW]:", "errors or warnings")
        dom = xml.dom.minidom.parse(str(metainfo))
        launchable = dom.getElementsByTagName("launchable")[0].firstChild.data
        self.assertEqual(launchable, f"{ICON}.desktop")
        screenshot = dom.getElementsByTagName("image")[0]
        self.assertTrue(screenshot.firstChild.data.endswith("/panel-linux.png"))
        with open(SOURCE_DIR / "docs/panel-linux.png", "rb") as png:
            width, height = struct.unpack(">II", png.read(24)[16:24])
        self.assertEqual((screenshot.getAttribute("width"), screenshot.getAttribute("height")),
                         (str(width), str(height)))

    def test_each_icon_has_its_size_and_the_bytes_the_script_draws(self):
        drawn = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-icon-"))
        try:
            shutil.copy2(SOURCE_DIR / "assets/make_icon.py", drawn)
            run([sys.executable, str(drawn / "make_icon.py")], check=True)
            for size in ICON_SIZES:
                installed = self.prefix / f"share/icons/hicolor/{size}x{size}/apps/{ICON}.png"
                data = installed.read_bytes()
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", data[16:24]), (size, size))
                self.assertEqual(data, (drawn / f"hicolor/{size}x{size}/{ICON}.png").read_bytes(),
                                 f"{size}: the committed icon is not what make_icon.py draws")
            svg = self.prefix / f"share/icons/hicolor/scalable/apps/{ICON}.svg"
            self.assertEqual(svg.read_bytes(), (drawn / f"{ICON}.svg").read_bytes())
            xml.dom.minidom.parse(str(svg))
            self.assertEqual((SOURCE_DIR / "assets/vorlane.ico").read_bytes(),
                             (drawn / "vorlane.ico").read_bytes())
        finally:
            shutil.rmtree(drawn)

    def test_the_man_pages_are_installed_as_written(self):
        for program in PROGRAMS:
            page = f"{program}.1"
            self.assertEqual((self.prefix / "share/man/man1" / page).read_bytes(),
                             (SOURCE_DIR / "packaging/linux/man" / page).read_bytes(), page)

    @needs("systemd-analyze")
    def test_the_user_unit_verifies_and_reads_its_arguments_from_a_file(self):
        unit = self.prefix / "lib/systemd/user/vorlane-rigctl.service"
        lines = unit.read_text().splitlines()
        self.assertIn("EnvironmentFile=-%E/vorlane/vorlane-rigctl.env", lines)
        self.assertIn("WantedBy=default.target", lines)
        # The user manager's own bus, where the panel's commands are: without it, no start.
        self.assertIn("Requires=dbus.socket", lines)
        self.assertIn("After=dbus.socket", lines)
        # A bus gone is worth a restart; a mistake in the options is not.
        self.assertIn("Restart=on-failure", lines)
        self.assertIn("RestartPreventExitStatus=2", lines)
        # The unit names the program of this install, and verifies as installed.
        self.assertIn(f"ExecStart={self.prefix}/bin/vorlane-rigctl $VORLANE_RIGCTL_ARGS", lines)
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-unit-"))
        try:
            runtime = scratch / "runtime"
            runtime.mkdir(mode=0o700)
            done = run(["systemd-analyze", "--user", "verify", "--man=no", str(unit)],
                       env=dict(os.environ, XDG_RUNTIME_DIR=str(runtime)))
            self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        finally:
            shutil.rmtree(scratch)


class Prefixes(unittest.TestCase):
    """One build installed under several prefixes: each unit starts the program of its own
    install, and each installed panel, though the user may write its folder (~/.local/bin),
    keeps its settings in the user's configuration folder."""

    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-prefixes-"))
        self.home = self.scratch / "home"
        self.home.mkdir()

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_each_prefix_gets_a_unit_and_a_panel_of_its_own(self):
        local = self.home / ".local"
        staged = self.scratch / "staged"
        # (prefix given, DESTDIR, where the files land, the folder the unit and panel name)
        cases = [(local, None, local, local),
                 (self.scratch / "opt", None, self.scratch / "opt", self.scratch / "opt"),
                 (pathlib.Path("/usr/local"), staged, staged / "usr/local", pathlib.Path("/usr/local"))]
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "QT_", "DISPLAY", "WAYLAND"))}
        env["HOME"] = str(self.home)
        for prefix, destdir, tree, named in cases:
            with self.subTest(prefix=str(prefix), destdir=str(destdir)):
                done = run([str(CMAKE), "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                           env=dict(os.environ, DESTDIR=str(destdir)) if destdir else None)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                unit = (tree / "lib/systemd/user/vorlane-rigctl.service").read_text()
                self.assertIn(f"\nExecStart={named}/bin/vorlane-rigctl $VORLANE_RIGCTL_ARGS\n",
                              unit)
                if destdir:
                    continue  # staged: not yet where it runs
                helped = run([str(tree / "bin/vorlane"), "--help"], env=env)
                self.assertEqual(helped.returncode, 0, helped.stderr)
                self.assertIn(f"\nSettings file: {self.home}/.config/vorlane/Vorlane.ini\n",
                              helped.stdout)
                # A Vorlane.ini beside it, as a portable copy has, still wins.
                (tree / "bin/Vorlane.ini").write_text("[User]\nCallSign=BESIDE\n")
                helped = run([str(tree / "bin/vorlane"), "--help"], env=env)
                self.assertIn(f"\nSettings file: {tree}/bin/Vorlane.ini\n", helped.stdout)


def can_run_user_manager():
    """A user manager of the test's own needs a mount namespace in which /run says that systemd
    runs: root may make one (unshare), other users here may not."""
    return (AS_ROOT and shutil.which("unshare") and shutil.which("systemctl")
            and pathlib.Path("/lib/systemd/systemd").is_file()
            and run(["unshare", "-m", "mount", "-t", "tmpfs", "tmpfs", "/run"]).returncode == 0)


@unittest.skipUnless(can_run_user_manager(), "a systemd user manager cannot run here (needs root "
                     "for a mount namespace)")
class UserManager(unittest.TestCase):
    """The installed unit in a real systemd user manager of the test's own, in a mount namespace
    whose /run is a tmpfs of its own, with the test's own runtime, configuration and data
    folders; the manager is ended by its pid."""

    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-manager-"))
        install(self.scratch / "prefix")
        runtime = self.scratch / "runtime"
        runtime.mkdir(mode=0o700)
        self.config = self.scratch / "config"
        units = self.config / "systemd/user"
        (units / "vorlane-rigctl.service.d").mkdir(parents=True)
        shutil.copy2(self.scratch / "prefix/lib/systemd/user/vorlane-rigctl.service", units)
        # What the journal would hold, in a file: this manager has no journal of its own.
        self.log = self.scratch / "bridge.log"
        (units / "vorlane-rigctl.service.d/log.conf").write_text(
            f"[Service]\nStandardOutput=append:{self.log}\nStandardError=append:{self.log}\n")
        (self.scratch / "home").mkdir()
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(self.config),
                        XDG_DATA_HOME=str(self.scratch / "data"), HOME=str(self.scratch / "home"))
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.manager = subprocess.Popen(
            ["unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /run && "
             "mkdir -p /run/systemd/system && exec /lib/systemd/systemd --user"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + TIMEOUT
        while not (runtime / "systemd/private").is_socket():
            if self.manager.poll() is not None:  # a machine without what it needs (cgroups)
                shutil.rmtree(self.scratch)
                self.skipTest(f"systemd --user cannot run here (status {self.manager.returncode})")
            self.assertLess(time.monotonic(), deadline, "the user manager did not start")
            time.sleep(0.05)

    def tearDown(self):
        end(self.manager)
        shutil.rmtree(self.scratch)

    def systemctl(self, *args):
        return run(["systemctl", "--user", *args], env=self.env)

    def test_a_mistake_in_the_options_fails_once_and_is_not_restarted(self):
        (self.config / "vorlane").mkdir()
        (self.config / "vorlane/vorlane-rigctl.env").write_text("VORLANE_RIGCTL_ARGS=--port 99999\n")
        self.systemctl("start", "vorlane-rigctl")
        # Restarted, the unit would stay "activating" (auto-restart) and never fail.
        deadline = time.monotonic() + TIMEOUT
        while True:
            shown = self.systemctl("show", "-p", "ActiveState,Result,ExecMainStatus,NRestarts",
                                   "vorlane-rigctl").stdout
            state = dict(line.split("=", 1) for line in shown.splitlines())
            if state.get("ActiveState") == "failed" or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(state, {"ActiveState": "failed", "Result": "exit-code",
                                 "ExecMainStatus": "2", "NRestarts": "0"})
        said = [line for line in self.log.read_text().splitlines() if "99999" in line]
        self.assertEqual(said, ["vorlane-rigctl: bad value '99999' for option '--port': "
                                "not a port number from 1 to 65535"])


class InstalledPanel(XvfbCase):
    def setUp(self):
        self.started = []
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-installed-"))
        self.scratch.chmod(0o755)  # for nobody to reach what lies inside
        self.home = self.user_folder("home")
        runtime = self.user_folder("runtime")
        runtime.chmod(0o700)
        self.env = panel_env(self.display, {key: value for key, value in os.environ.items()
                                            if not key.startswith(("XDG_", "DBUS_", "QT_"))})
        self.env.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(runtime))

    def tearDown(self):
        for process in reversed(self.started):
            process.end()
        for path in self.scratch.rglob("*"):
            if path.is_dir() and not path.is_symlink():
                path.chmod(0o755)
        shutil.rmtree(self.scratch)

    def user_folder(self, name):
        """A folder the panel's user may write."""
        folder = self.scratch / name
        folder.mkdir()
        if AS_ROOT:
            shutil.chown(folder, "nobody", "nogroup")
        return folder

    def as_user(self, args):
        return (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + args
                if AS_ROOT else args)

    def installed(self):
        """The panel installed into a prefix that nobody may write."""
        prefix = self.scratch / "prefix"
        install(prefix)
        for path in prefix.rglob("*"):
            path.chmod(path.stat().st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
        return prefix / "bin" / "vorlane"

    def run_and_close(self, program, *args):
        """Starts the panel, closes its window as a window manager does; its stderr lines."""
        panel = Process(self.as_user([str(program), *args]), self.started, env=self.env)
        deadline = time.monotonic() + TIMEOUT
        window = None
        while window is None and time.monotonic() < deadline:
            found = run(["xdotool", "search", "--onlyvisible", "--name", "^Vorlanes$"],
                        env=self.env).stdout.split()
            window = int(found[0]) if found else None
            self.assertIsNone(panel.popen.poll(), "vorlane ended: " + "\n".join(panel.stderr))
            time.sleep(0.05)
        self.assertIsNotNone(window, "no window titled Vorlanes")
        close_window(self.display, window)
        self.assertEqual(panel.popen.wait(timeout=TIMEOUT), 0, panel.stderr)
        for reader in panel.readers:
            reader.join(timeout=TIMEOUT)
        return panel.stderr

    def help_names(self, program, *args):
        done = run(self.as_user([str(program), *args, "--help"]), env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return next(line for line in done.stdout.splitlines() if line.startswith("Settings file: "))

    def test_the_installed_panel_keeps_its_position_in_the_users_config_folder(self):
        program = self.installed()
        config = self.home / ".config" / "vorlane" / "Vorlane.ini"
        self.assertEqual(self.help_names(program), f"Settings file: {config}")
        self.assertFalse((self.home / ".config").exists(), "made before the first write")

        errors = self.run_and_close(program)
        self.assertEqual([line for line in errors if "not kept" in line], [])
        self.assertEqual(config.read_text(), "[LastData]\nFormLeft=1065\nFormTop=2430\n")
        self.assertFalse((program.parent / "Vorlane.ini").exists())

        # $XDG_CONFIG_HOME, where set, takes the place of ~/.config.
        elsewhere = self.user_folder("xdg")
        self.env["XDG_CONFIG_HOME"] = str(elsewhere)
        self.run_and_close(program)
        self.assertTrue((elsewhere / "vorlane" / "Vorlane.ini").is_file())

    def test_a_copy_in_a_writable_folder_keeps_its_position_beside_itself(self):
        folder = self.user_folder("portable")
        shutil.copy2(self.installed(), folder / "vorlane")
        self.assertEqual(self.help_names(folder / "vorlane"),
                         f"Settings file: {folder / 'Vorlane.ini'}")
        self.run_and_close(folder / "vorlane")
        self.assertEqual((folder / "Vorlane.ini").read_text(),
                         "[LastData]\nFormLeft=1065\nFormTop=2430\n")
        self.assertFalse((self.home / ".config").exists())

    def test_a_file_beside_the_installed_panel_is_still_used(self):
        prefix = self.scratch / "prefix"
        install(prefix)
        (prefix / "bin" / "Vorlane.ini").write_text("[User]\nCallSign=BESIDE\n")
        self.installed()
        self.assertEqual(self.help_names(prefix / "bin" / "vorlane"),
                         f"Settings file: {prefix / 'bin' / 'Vorlane.ini'}")

    def test_a_position_that_cannot_be_written_is_said_once_and_the_file_stays(self):
        program = self.installed()
        folder = self.scratch / "read-only"
        folder.mkdir()
        ini = folder / "Vorlane.ini"
        ini.write_text("[User]\nCallSign=RO1\n")
        ini.chmod(0o444)
        folder.chmod(0o555)
        errors = self.run_and_close(program, f"--settings={ini}")
        said = [line for line in errors if "not kept" in line]
        self.assertEqual(said, [f"vorlane: the window's position is not kept: cannot write {ini} "
                                "(the file is read-only); the file is left as it was"])
        self.assertEqual(ini.read_text(), "[User]\nCallSign=RO1\n")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["Vorlane.ini"])


if __name__ == "__main__":
    unittest.main()
