# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack for each package it makes: the installer is named as Windows users look for it.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "vorlane-${CPACK_PACKAGE_VERSION}-setup")
endif()
