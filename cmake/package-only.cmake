# Run by CPack between its install into the staging directory and the package: what only the
# Debian package carries, and an install from the source has no use for. Copied, not installed,
# as an install would put DESTDIR, the staging directory, in front once more; and given the
# modes an install gives, whatever the umask and the checkout's modes.
set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
file(MAKE_DIRECTORY "${share}/lintian/overrides")
file(CHMOD "${share}/lintian" "${share}/lintian/overrides"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
file(COPY_FILE "${CPACK_TALLY_LINTIAN_OVERRIDES}" "${share}/lintian/overrides/tally")
file(CHMOD "${share}/lintian/overrides/tally" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
