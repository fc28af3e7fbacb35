# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` (and by cpack): the systemd user unit, its ExecStart naming the
# program where this install puts it. The prefix is the install's own (`--prefix`, or the one the
# build was configured with), not the configure step's, so one build installs a working unit into
# /usr, /usr/local or ~/.local alike; DESTDIR stages the files without changing the paths inside.
#   vorlane_unit_template: the unit's .in file; vorlane_unit_bindir: CMAKE_INSTALL_BINDIR;
#   vorlane_unit_scratch: a folder of the build's where the unit is written before it is installed
if(IS_ABSOLUTE "${vorlane_unit_bindir}")
  set(CMAKE_INSTALL_FULL_BINDIR "${vorlane_unit_bindir}")
else()
  set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${vorlane_unit_bindir}")
endif()
# A name of this install's own: two installs at once never write the same file.
string(RANDOM LENGTH 16 vorlane_unit_tag)
set(vorlane_unit_file "${vorlane_unit_scratch}/vorlane-rigctl.service.${vorlane_unit_tag}")
configure_file("${vorlane_unit_template}" "${vorlane_unit_file}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${vorlane_unit_file}" RENAME vorlane-rigctl.service)
file(REMOVE "${vorlane_unit_file}")
