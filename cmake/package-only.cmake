# Run by CPack between its install into the staging directory and the package: what only the
# Debian package carries, and an install from the source has no use for. Copied, not installed,
# as an install would put DESTDIR, the staging directory, in front once more.
set(overrides "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_TALLY_LINTIAN_OVERRIDES}" "${overrides}/tally")
