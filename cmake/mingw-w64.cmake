# Cross-compiles for 64-bit Windows with MinGW-w64 (posix thread model). The third-party
# libraries come from KAVRI_DEPS_PREFIX, built by scripts/windows-build; nothing from the host's
# /usr is ever searched, so no Linux header or library can leak into the Windows build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kavri_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kavri_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kavri_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kavri_mingw}-windres)
set(CMAKE_AR ${kavri_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kavri_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compile projects get their own copy of this file but not the cache: pass the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVRI_DEPS_PREFIX)
if(NOT KAVRI_DEPS_PREFIX AND DEFINED ENV{KAVRI_DEPS_PREFIX})
    set(KAVRI_DEPS_PREFIX "$ENV{KAVRI_DEPS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${kavri_mingw} ${KAVRI_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KAVRI_DEPS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${KAVRI_DEPS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# One self-contained .exe: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
