#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The .deb that cpack makes of the Linux build: its fields, its files, and lintian's verdict,
its informational and pedantic tags included: the only one allowed is that of a first upload
that closes no bug report, which a package built outside an archive always has.

    python3 deb_test.py CPACK BUILD_DIR

Skipped (status 77) where dpkg-deb, dpkg-shlibdeps or lintian is missing; `./dev` installs them.
Lintian runs once, on the one package built into a temporary folder.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from installed_tree import DEB_TREE, PROGRAMS  # noqa: E402

SKIP = 77


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def check(condition, what):
    if not condition:
        sys.exit("FAIL: " + what)


def main():
    cpack, build = sys.argv[1], pathlib.Path(sys.argv[2])
    missing = [tool for tool in ("dpkg-deb", "dpkg-shlibdeps", "lintian") if not shutil.which(tool)]
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIP

    out = pathlib.Path(tempfile.mkdtemp(prefix="vorlane-deb-"))
    try:
        run([cpack, "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out)])
        debs = list(out.glob("*.deb"))
        check(len(debs) == 1, f"one .deb, not {debs}")
        deb = str(debs[0])
        arch = run(["dpkg", "--print-architecture"]).strip()
        check(debs[0].name == f"vorlane_1.2-1_{arch}.deb", debs[0].name)

        fields = dict(re.findall(r"(?m)^([A-Za-z-]+): (.*)$", run(["dpkg-deb", "-f", deb])))
        for name, value in (("Package", "vorlane"), ("Version", "1.2-1"), ("Section", "hamradio"),
                            ("Priority", "optional"), ("Architecture", arch)):
            check(fields.get(name) == value, f"{name}: {fields.get(name)!r}, not {value!r}")
        # shlibdeps found what the programs link: Qt's widgets, libdbus, the C++ library.
        for library in ("libqt6widgets6", "libdbus-1-3", "libstdc++6", "libc6"):
            check(re.search(rf"(^|, ){re.escape(library)} \(>= ", fields.get("Depends", "")),
                  f"Depends names {library}: {fields.get('Depends')}")
        # The bridge's unit needs the user manager's bus: that alternative comes first.
        recommends = [r.strip() for r in fields.get("Recommends", "").split(",")]
        check(recommends[:1] == ["dbus-user-session | dbus-x11"], f"Recommends: {recommends}")
        for recommended in ("fonts-dejavu-extra", "extra-xdg-menus"):
            check(recommended in recommends, f"Recommends {recommended}: {recommends}")

        listing = run(["dpkg-deb", "-c", deb]).splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            check(owner == "root/root", line)
            if not mode.startswith("d"):
                files[path.removeprefix("./usr/")] = mode
        check(set(files) == DEB_TREE, f"files: {sorted(set(files) ^ DEB_TREE)} differ")
        for path, mode in files.items():
            executable = path in {f"bin/{p}" for p in PROGRAMS}
            check(mode == ("-rwxr-xr-x" if executable else "-rw-r--r--"), f"{mode} {path}")

        unit = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True).stdout
        check(b"ExecStart=/usr/bin/vorlane-rigctl $VORLANE_RIGCTL_ARGS" in unit,
              "the unit starts the packaged program")

        report = subprocess.run(["lintian", "-I", "--pedantic", "--fail-on", "error",
                                 "--no-tag-display-limit", deb], capture_output=True, text=True)
        print(report.stdout, end="")
        tags = [line for line in report.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
        check(report.returncode == 0, f"lintian failed ({report.returncode}): {report.stderr}")
        check([tag.split()[2] for tag in tags] == ["initial-upload-closes-no-bugs"],
              "lintian: " + "; ".join(tags))
        print(f"{debs[0].name}: {len(files)} files, lintian quiet but for the first upload")
        return 0
    finally:
        shutil.rmtree(out)


if __name__ == "__main__":
    sys.exit(main())
