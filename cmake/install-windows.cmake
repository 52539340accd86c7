# What the Windows zip holds (cpack -G ZIP in the build directory): tally.exe, the README, the
# manual as text and the example board, at the top of the zip itself.
install(TARGETS tally tally-watch RUNTIME DESTINATION .)
# The README for Windows sysops, as plain text with DOS line ends, for Notepad.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.TXT ${PROJECT_BINARY_DIR}/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.TXT DESTINATION .)
# The board's own files only: its display directory empty, as a new board has it.
install(DIRECTORY examples/board/ DESTINATION examples/board PATTERN .keep EXCLUDE)
install(DIRECTORY examples/board-history/ DESTINATION examples/board-history PATTERN .keep EXCLUDE)

# The manual page as plain text with DOS line ends: tally.exe --help sends the sysop to it, so
# the zip never goes without it (scripts/ensure-tools installs mandoc).
find_program(TALLY_MANDOC mandoc REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/TALLY.TXT
  COMMAND ${CMAKE_COMMAND} -DMANDOC=${TALLY_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/doc/tally.1
          -DOUTPUT=${PROJECT_BINARY_DIR}/TALLY.TXT -P ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/tally.1 ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake)
add_custom_target(manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/TALLY.TXT)
install(FILES ${PROJECT_BINARY_DIR}/TALLY.TXT DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tally)
# A zip for each processor: the 32-bit program runs on 32-bit and 64-bit Windows 7 and later.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-windows-x86)
else()
  set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-windows)
endif()
set(CPACK_STRIP_FILES ON)
# No folder around it all: unpacked into C:\TALLY, as README.TXT says, TALLY.EXE is
# C:\TALLY\TALLY.EXE.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
