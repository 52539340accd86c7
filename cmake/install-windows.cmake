# What the Windows zip holds (cpack -G ZIP in the build directory): tally.exe, the README, the
# manual as text and the example board, all at the top of one folder.
install(TARGETS tally RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(DIRECTORY images DESTINATION .)  # the README's pictures
install(DIRECTORY examples/board/ DESTINATION examples/board)

# The manual page as plain text with DOS line ends, where mandoc can make it.
find_program(TALLY_MANDOC mandoc)
if(TALLY_MANDOC)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/TALLY.TXT
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${TALLY_MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/doc/tally.1
            -DOUTPUT=${PROJECT_BINARY_DIR}/TALLY.TXT -P ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/tally.1 ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake)
  add_custom_target(manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/TALLY.TXT)
  install(FILES ${PROJECT_BINARY_DIR}/TALLY.TXT DESTINATION .)
else()
  message(WARNING "mandoc is not installed: the zip will have no TALLY.TXT")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-windows)
set(CPACK_STRIP_FILES ON)
include(CPack)
