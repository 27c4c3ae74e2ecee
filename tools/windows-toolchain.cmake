# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, posix thread model (the win32 model has no
# std::thread or std::mutex). Used for the static Qt (tools/windows-qt.sh) and for Velm (make windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELM_MINGW}-windres)
# Added to what the command line gives (make windows adds the static Qt).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the .pc files under the roots above only (the workbook's libraries, tools/windows-libs.sh),
# never the host's, whose Linux libraries a Windows program cannot link.
set(velm_pc_dirs)
foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND velm_pc_dirs ${root}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" velm_pc_dirs "${velm_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${velm_pc_dirs}")
