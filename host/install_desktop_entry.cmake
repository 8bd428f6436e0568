# Writes the desktop entry at install time: launchers need the executable's absolute path, which
# is only known once the prefix is (cmake --install --prefix DIR).
# Expects PELLORA_APPLICATION_ID, PELLORA_DESKTOP_TEMPLATE and PELLORA_DESKTOP_DIRECTORY (where
# the entry goes; the executable is always the bundle's).
set(executable "${CMAKE_INSTALL_PREFIX}/pellora")
# Quoted as the desktop entry format asks: \ " ` $ get a backslash inside the quotes, and every
# backslash is doubled once more because the value is itself an escaped string. A % is doubled,
# or launchers would take it for a field code and run another path.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${executable}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(PELLORA_DESKTOP_EXEC "\"${quoted}\"")

set(entry "$ENV{DESTDIR}${PELLORA_DESKTOP_DIRECTORY}/${PELLORA_APPLICATION_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${PELLORA_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
