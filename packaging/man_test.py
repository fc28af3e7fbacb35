#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The man pages against the programs they describe.

    python3 man_test.py BIN_DIR MAN_DIR

Each page renders without a word from `groff -ww` or `man --warnings`, has the sections an
operator looks for, and names every option that its built program's --help prints, so that an
option added to a program and not to its page fails here. Skipped (77) without groff and man.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

BIN_DIR, MAN_DIR = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
del sys.argv[1:3]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from installed_tree import PROGRAMS  # noqa: E402

# The sections every page has, in this order; a page may have others between them.
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
            "EXAMPLES", "SEE ALSO"]
# And those of one page only.
OWN_SECTIONS = {"vorlane": ["KEYS", "BUS INTERFACE"]}
# An option as --help writes it: after a blank, a bracket, a comma or a bar.
OPTION = re.compile(r"(?:^|(?<=[\s\[(,|]))(--?[A-Za-z][A-Za-z0-9-]*)")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


class ManPages(unittest.TestCase):
    def page(self, program):
        return MAN_DIR / f"{program}.1"

    def test_each_page_renders_without_warnings(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                done = run(["groff", "-ww", "-man", "-Tutf8", "-z", str(self.page(program))])
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
                shown = run(["man", "--warnings", "-l", str(self.page(program))],
                            env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))

    def test_each_page_has_the_sections_in_order(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                headings = re.findall(r'(?m)^\.SH "?([^"\n]+)"?$', self.page(program).read_text())
                self.assertEqual([h for h in headings if h in SECTIONS], SECTIONS)
                for own in OWN_SECTIONS.get(program, []):
                    self.assertIn(own, headings)
                # No filled text line starts with a blank: man takes it for a break in the text.
                filled, stray = True, []
                for number, line in enumerate(self.page(program).read_text().splitlines(), 1):
                    filled = {".nf": False, ".fi": True}.get(line.strip(), filled)
                    if filled and line.startswith(" "):
                        stray.append(number)
                self.assertEqual(stray, [], "lines starting with a blank")

    def test_each_option_of_the_help_is_on_the_page(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                done = run([str(BIN_DIR / program), "--help"])
                self.assertEqual(done.returncode, 0, done.stderr)
                options = set(OPTION.findall(done.stdout))
                self.assertIn("--help", options)
                text = self.page(program).read_text().replace("\\-", "-")
                missing = sorted(o for o in options
                                 if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text))
                self.assertEqual(missing, [], f"in {program} --help, not on its page")


if __name__ == "__main__":
    if not (shutil.which("groff") and shutil.which("man")):
        print("skipped: groff or man is not installed")
        sys.exit(77)
    unittest.main()
