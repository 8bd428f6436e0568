# Read by cpack (CPACK_PROJECT_CONFIG_FILE) in a cross build: CPack's DEB generator runs
# SHLIBDEPS_EXECUTABLE when it is set, with the sysroot as the wrapper's first argument.
set(SHLIBDEPS_EXECUTABLE "${CPACK_PELLORA_SHLIBDEPS}")
