# SPDX-License-Identifier: GPL-3.0-or-later
"""The files an install puts under its prefix, and those the .deb holds, for the install and
package tests."""

ICON = "org.vorlane.Vorlane"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PROGRAMS = ("vorlane", "vorlane-monitor", "vorlane-rigctl")

# What `cmake --install` puts under its prefix: plain files, nothing of one distribution's own.
TREE = {
    *(f"bin/{program}" for program in PROGRAMS),
    *(f"share/man/man1/{program}.1" for program in PROGRAMS),
    f"share/applications/{ICON}.desktop",
    f"share/metainfo/{ICON}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{ICON}.svg",
    *(f"share/icons/hicolor/{n}x{n}/apps/{ICON}.png" for n in ICON_SIZES),
    "share/dbus-1/interfaces/org.vorlane.Panel1.xml",
    "lib/systemd/user/vorlane-rigctl.service",
    "share/doc/vorlane/README.md",
}

# The .deb's files under /usr: the man pages and the README gzipped, Debian's changelog and
# copyright added.
DEB_TREE = (TREE - {f"share/man/man1/{program}.1" for program in PROGRAMS}
            - {"share/doc/vorlane/README.md"}) | {
    *(f"share/man/man1/{program}.1.gz" for program in PROGRAMS),
    "share/doc/vorlane/README.md.gz",
    "share/doc/vorlane/copyright",
    "share/doc/vorlane/changelog.Debian.gz",
}
