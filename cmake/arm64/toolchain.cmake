# Cross build for arm64 (aarch64) Debian 12 on an amd64 Debian 12 machine: Debian's
# crossbuild-essential-arm64 compilers against the arm64 sysroot that scripts/arm64-sysroot makes.
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm64/toolchain.cmake \
#         -DPELLORA_ARM64_SYSROOT=$(scripts/arm64-sysroot)
#
# Programs that run during the build (the chime generator, the tests' discovery) run under
# qemu-user with the sysroot as their root; host tools such as glib-compile-resources come from
# the building machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The Debian architecture of the package (cmake/PelloraPackaging.cmake).
set(PELLORA_DEBIAN_ARCHITECTURE arm64)

if(NOT PELLORA_ARM64_SYSROOT)
  set(PELLORA_ARM64_SYSROOT "$ENV{PELLORA_ARM64_SYSROOT}")
endif()
if(NOT PELLORA_ARM64_SYSROOT OR NOT EXISTS "${PELLORA_ARM64_SYSROOT}/usr/lib/ld-linux-aarch64.so.1")
  message(FATAL_ERROR "No arm64 sysroot at '${PELLORA_ARM64_SYSROOT}': pass "
                      "-DPELLORA_ARM64_SYSROOT=$(scripts/arm64-sysroot), which makes one")
endif()
set(PELLORA_ARM64_SYSROOT "${PELLORA_ARM64_SYSROOT}" CACHE PATH "The arm64 sysroot (scripts/arm64-sysroot)")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELLORA_ARM64_SYSROOT)

set(CMAKE_SYSROOT "${PELLORA_ARM64_SYSROOT}")
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and CMake packages only from the sysroot; programs from the building machine.
set(CMAKE_FIND_ROOT_PATH "${PELLORA_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files and puts the sysroot before their paths.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PELLORA_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${PELLORA_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${PELLORA_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The arm64 programs that the build runs, with the sysroot's loader and libraries.
find_program(PELLORA_QEMU_AARCH64 qemu-aarch64-static)
if(NOT PELLORA_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64-static not found: run scripts/setup")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${PELLORA_QEMU_AARCH64};-L;${PELLORA_ARM64_SYSROOT}")
