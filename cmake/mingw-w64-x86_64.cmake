# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for
# std::thread and std::mutex); programs run under Wine where CMake needs to run them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TL7R_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TL7R_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TL7R_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TL7R_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TL7R_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and winpthreads linked in: an .exe that runs with no DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(TL7R_WINE NAMES wine wine64)
if(TL7R_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TL7R_WINE})
endif()
