// SSE code on 16-byte aligned stack data, reached from the places where
// Windows calls into a program: a window procedure (through SendMessage to a
// window of the test's own) and a thread entry point (CreateThread).
//
// 32-bit Windows enters such callbacks with the stack aligned to 4 bytes only,
// while GCC for i686 assumes 16; the i686 build says so to GCC
// (cmake/mingw-w64-i686.cmake), so every function that needs 16 bytes
// realigns the stack itself. Without that, _sseOnStack's aligned local lies
// off 16 bytes: an aligned move there (movaps, movdqa) faults, and as GCC 12
// may pick unaligned moves for it instead, the tests check the local's address
// itself. Wine may hand a callback a better aligned stack than Windows does,
// so the callbacks are also entered through a stack put off its alignment on
// purpose, as Windows may enter them.
// scripts/windows/check-stack-alignment.sh reads the realigning prologues
// from the binaries.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cstdint>
#include <string>

#include "platform/win32_api.h"

namespace {

struct SseResult {
  uintptr_t address = 1;  // where the aligned stack data lay
  float sum = 0.0f;
};

const float kExpectedSum = 1.0f + 4.0f + 9.0f + 16.0f;

// Squares four lanes held in a 16-byte aligned local through SSE loads and
// stores that may assume that alignment.
__attribute__((noinline, target("sse2"))) void _sseOnStack(SseResult* result) {
  alignas(16) float lanes[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  result->address = reinterpret_cast<uintptr_t>(lanes);
  // The empty asm makes the compiler keep the lanes in memory on both sides.
  asm volatile("" : : "r"(lanes) : "memory");
  __m128 v = _mm_load_ps(lanes);
  _mm_store_ps(lanes, _mm_mul_ps(v, v));
  asm volatile("" : : "r"(lanes) : "memory");
  result->sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

const UINT kSseMessage = WM_APP + 1;

LRESULT CALLBACK _sseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSseMessage) {
    _sseOnStack(reinterpret_cast<SseResult*>(lParam));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI _sseThreadEntry(LPVOID parameter) {
  _sseOnStack(static_cast<SseResult*>(parameter));
  return 0;
}

void _expectAlignedRun(const SseResult& result) {
  EXPECT_EQ(result.address % 16, 0u) << "the aligned stack data lay at 0x" << std::hex << result.address;
  EXPECT_EQ(result.sum, kExpectedSum);
}

class StackAlignment : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = _sseWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qnStackAlignmentTest";
    RegisterClassExA(&wc);  // a class left from an earlier test is fine
    m_window = CreateWindowExA(0, wc.lpszClassName, "stack alignment", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                               nullptr, wc.hInstance, nullptr);
    ASSERT_NE(m_window, nullptr) << "CreateWindowExA failed: " << GetLastError();
  }
  void TearDown() override {
    if (m_window) DestroyWindow(m_window);
  }
  HWND m_window = nullptr;
};

}  // namespace

#if defined(__i386__)
// Calls a __stdcall callback with the four arguments given, the stack put
// `offset` bytes off the 16-byte alignment GCC assumes at a call, as 32-bit
// Windows may enter a callback. The stack is restored from %ebp afterwards,
// so a callback of fewer arguments may be called too.
extern "C" uintptr_t qnTestCallOffStack(void* callback, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                        uintptr_t offset);
asm(R"(
  .text
  .globl _qnTestCallOffStack
_qnTestCallOffStack:
  pushl %ebp
  movl %esp, %ebp
  andl $-16, %esp
  subl 28(%ebp), %esp
  pushl 24(%ebp)
  pushl 20(%ebp)
  pushl 16(%ebp)
  pushl 12(%ebp)
  call *8(%ebp)
  movl %ebp, %esp
  popl %ebp
  ret
)");
#endif

TEST_F(StackAlignment, WindowProcedureReachedThroughSendMessage) {
  SseResult result;
  ASSERT_EQ(SendMessageA(m_window, kSseMessage, 0, reinterpret_cast<LPARAM>(&result)), 1);
  _expectAlignedRun(result);
}

TEST_F(StackAlignment, ThreadEntryPoint) {
  SseResult result;
  HANDLE thread = CreateThread(nullptr, 0, _sseThreadEntry, &result, 0, nullptr);
  ASSERT_NE(thread, nullptr) << "CreateThread failed: " << GetLastError();
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  CloseHandle(thread);
  EXPECT_EQ(code, 0u);
  _expectAlignedRun(result);
}

// Every offset a 4-byte aligned stack can have, 0 being GCC's own alignment.
TEST_F(StackAlignment, CallbacksEnteredWithTheStackOffSixteenBytes) {
#if defined(__i386__)
  for (uintptr_t offset : {0u, 4u, 8u, 12u}) {
    SCOPED_TRACE("stack off by " + std::to_string(offset) + " bytes");
    SseResult fromWindowProc;
    EXPECT_EQ(qnTestCallOffStack(reinterpret_cast<void*>(_sseWindowProc), reinterpret_cast<uintptr_t>(m_window),
                                 kSseMessage, 0, reinterpret_cast<uintptr_t>(&fromWindowProc), offset),
              1u);
    _expectAlignedRun(fromWindowProc);
    SseResult fromThreadEntry;
    EXPECT_EQ(qnTestCallOffStack(reinterpret_cast<void*>(_sseThreadEntry), reinterpret_cast<uintptr_t>(&fromThreadEntry),
                                 0, 0, 0, offset),
              0u);
    _expectAlignedRun(fromThreadEntry);
  }
#else
  GTEST_SKIP() << "x86_64 Windows enters every callback with the stack aligned to 16 bytes; the misaligned entry is "
                  "a 32-bit matter";
#endif
}
