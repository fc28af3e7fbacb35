# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the staged tree of the .deb, before it is packed: what Debian's policy asks of
# a package and nothing else does. The man pages, the README and the changelog gzipped (-9n: the
# same bytes on every build), the copyright file beside them, and the programs without the
# compiler's .comment and .note sections, as Debian's own packages are stripped.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}${CPACK_VORLANE_BIN_DIR}")
  message(FATAL_ERROR "no staged programs in ${root}${CPACK_VORLANE_BIN_DIR}")
endif()

function(gzip_into source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
endfunction()

set(doc "${root}${CPACK_VORLANE_DOC_DIR}")
gzip_into("${doc}/README.md" "${doc}/README.md.gz")
file(REMOVE "${doc}/README.md")
gzip_into("${CPACK_VORLANE_DEB_CHANGELOG}" "${doc}/changelog.Debian.gz")
file(COPY_FILE "${CPACK_VORLANE_DEB_COPYRIGHT}" "${doc}/copyright")

file(GLOB pages "${root}${CPACK_VORLANE_MAN_DIR}/man1/*.1")
foreach(page IN LISTS pages)
  gzip_into("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

file(GLOB programs "${root}${CPACK_VORLANE_BIN_DIR}/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VORLANE_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program}: ${failed}")
  endif()
endforeach()
