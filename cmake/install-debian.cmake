# Install rules and the Debian package (cpack -G DEB in the build directory).
include(GNUInstallDirs)
# The directories an install makes are 0755 whatever the umask, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The manual page and the changelog are installed compressed, as Debian ships them; -n keeps the
# name and time out, so the same sources give the same bytes.
function(tally_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
tally_gzip(${PROJECT_SOURCE_DIR}/doc/tally.1 ${PROJECT_BINARY_DIR}/tally.1.gz)
tally_gzip(${PROJECT_SOURCE_DIR}/doc/tally-watch.1 ${PROJECT_BINARY_DIR}/tally-watch.1.gz)
tally_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/tally.1.gz
                  ${PROJECT_BINARY_DIR}/tally-watch.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

# tally-watch, for boards inside a DOS emulator: a watcher that runs tally when the board's
# batch asks.
install(TARGETS tally tally-watch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/tally.1.gz ${PROJECT_BINARY_DIR}/tally-watch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Its systemd units, one pair for each board: they name the programs where this install puts
# them, which only the install knows (the package installs under /usr). Each install makes them
# in a directory of its own, so that two installs of one build at once (a package and a test)
# never take each other's.
foreach(unit tally-watch@.path tally-watch@.service)
  install(CODE "
    set(TALLY_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    string(RANDOM LENGTH 16 tally_units)
    set(tally_units \"${PROJECT_BINARY_DIR}/units/\${tally_units}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/contrib/${unit}.in\" \"\${tally_units}/${unit}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         FILES \"\${tally_units}/${unit}\")
    file(REMOVE_RECURSE \"\${tally_units}\")")
endforeach()
install(FILES README.md packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY images DESTINATION ${CMAKE_INSTALL_DOCDIR})  # the README's pictures
# and the notes it links to, where it links to them
install(FILES doc/performance.md doc/developing.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
install(DIRECTORY examples/board/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY examples/board-history/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples-history
        PATTERN .keep EXCLUDE)  # lintian spares an empty file under examples/ alone
# The lintian overrides are the package's alone: CPack adds them to what it packages.
set(CPACK_TALLY_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-only.cmake)

# A Debian package from the same install rules: cpack -G DEB in the build directory.
set(TALLY_PACKAGE_CONTACT "TALLY maintainers <tally@example.org>" CACHE STRING
    "Maintainer of the Debian package: a name and a mail address")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_CONTACT "${TALLY_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "last ten callers list and display screens for Marigold bulletin boards")
# CPack puts the summary above it as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A Marigold-family bulletin-board system runs tally once after every call.
It puts the caller who has just hung up at the head of a ten-line list and
writes that list as two screens of 20 lines by 79 columns, framed in IBM PC
block characters, for the board to show its callers: an ANSI colour one and
a plain one. On a fatal condition it paints an error screen on the console
and adds a dated entry to its error log.
.
Every file is DOS text in code page 437. The list and the screens are always
either the old ones or complete new ones, whatever happens to a run.")
set(CPACK_PACKAGE_FILE_NAME tally)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_STRIP_FILES ON)
# Whatever tally is linked as, the watcher is always a dynamic program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The commit's time, or in an archive made from it (git archive gives its files that time) the
# changelog's.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE TALLY_SOURCE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE git_failed)
if(git_failed OR NOT TALLY_SOURCE_TIME)
  file(TIMESTAMP ${PROJECT_SOURCE_DIR}/packaging/changelog TALLY_SOURCE_TIME "%s" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/package-time.cmake.in
               ${PROJECT_BINARY_DIR}/package-time.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package-time.cmake)
include(CPack)
