# Windows i686 (PE32), the 32-bit platform the system was first made for.
set(QN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# GCC for i686 MinGW assumes that every function is entered with the stack
# aligned to 16 bytes, but 32-bit Windows only keeps 4 when it calls into a
# program: window and dialog procedures, thread entry points, DllMain,
# createPlugin, FreeImage's I/O callbacks. SSE code on stack data reached from
# there (movaps, movdqa) would fault. Telling GCC the truth about the incoming
# alignment makes every function of ours that needs 16 bytes, itself or for
# the functions it calls, realign the stack in its prologue, so no entry point
# has to be listed. -mstackrealign was the other candidate; GCC 12 then keeps
# a function's own SSE code safe without realigning (unaligned moves, and an
# alignas(16) local left unaligned), and calls on with whatever alignment it
# was given, so code built without our flags (FreeImage, the C++ runtime)
# could still be entered misaligned. scripts/windows/check-stack-alignment.sh
# reads the prologues back from the binaries.
set(CMAKE_C_FLAGS_INIT "-mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-mincoming-stack-boundary=2")
