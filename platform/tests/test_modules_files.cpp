// Dynamic libraries, module names, file attributes and system messages: the
// loader calls the engine makes to find and open its plug-ins.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32_api.h"

namespace {

// Builds the string from the returned length, so a failed lookup, which returns 0, gives an empty
// string and the uninitialised buffer is not read.
std::string _message(DWORD code) {
  char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof(text),
                     nullptr);
  return std::string(text, length);
}

std::string _moduleFileName(HMODULE module) {
  char path[PATH_MAX];
  const DWORD length = GetModuleFileNameA(module, path, sizeof(path));
  return std::string(path, length);
}

// A fresh folder, removed with what it holds at the end of the test.
class FilesAndLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qn_modules_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + m_folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string write(const char* name, const std::string& bytes) {
    const std::string path = m_folder + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string m_folder;
};

TEST(DynamicLibraries, LoadResolveAndFail) {
  HMODULE libc = LoadLibraryA("libc.so.6");
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(GetProcAddress(libc, "strlen"), nullptr);
  // A missing symbol and a missing library set different codes, ERROR_PROC_NOT_FOUND here and
  // ERROR_MOD_NOT_FOUND below.
  EXPECT_EQ(GetProcAddress(libc, "no_such_function_here"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(libc));
  EXPECT_EQ(LoadLibraryA("no_such_library.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(ModuleNames, ProgramAndLoadedLibraryByHandleAndByAddress) {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the comparisons below build their strings from
  // selfLength.
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof(self));
  ASSERT_GT(selfLength, 0);
  EXPECT_EQ(_moduleFileName(nullptr), std::string(self, selfLength));
  EXPECT_EQ(_moduleFileName(GetModuleHandleA(nullptr)), std::string(self, selfLength));

  // Code of the program (the layer is linked into it here) names the program.
  HMODULE program = nullptr;
  // UNCHANGED_REFCOUNT takes no reference, so no FreeLibrary follows for this handle.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&_moduleFileName), &program));
  EXPECT_EQ(program, GetModuleHandleA(nullptr));

  char full[PATH_MAX];
  // The module name is expected with links and relative parts resolved, so the build's path goes
  // through realpath before the comparison.
  ASSERT_NE(realpath(QN_GLPROBE_PATH, full), nullptr);
  HMODULE probe = LoadLibraryA(QN_GLPROBE_PATH);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(_moduleFileName(probe), full);
  EXPECT_EQ(GetModuleHandleA(QN_GLPROBE_PATH), probe);

  // By an address inside it, taking a reference of its own: the library
  // stays loaded after the first FreeLibrary and goes with the second.
  const FARPROC inside = GetProcAddress(probe, "probeGLString");
  ASSERT_NE(inside, nullptr);
  HMODULE byAddress = nullptr;
  // Without UNCHANGED_REFCOUNT this adds a reference: the count is 2 here, 1 after
  // FreeLibrary(probe) and 0 after FreeLibrary(byAddress), when the lookup by name finds nothing.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(inside), &byAddress));
  EXPECT_EQ(byAddress, probe);
  EXPECT_TRUE(FreeLibrary(probe));
  EXPECT_EQ(GetModuleHandleA(QN_GLPROBE_PATH), probe) << "the reference taken by address keeps it";
  EXPECT_TRUE(FreeLibrary(byAddress));
  EXPECT_EQ(GetModuleHandleA(QN_GLPROBE_PATH), nullptr);

  HMODULE libc = nullptr;
  // libc is already loaded in the process, so it is found by name without a load, and with no
  // reference taken there is nothing to free.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "libc.so.6", &libc));
  EXPECT_EQ(libc, GetModuleHandleA("libc.so.6"));
  EXPECT_NE(_moduleFileName(libc).find("libc.so.6"), std::string::npos) << _moduleFileName(libc);
}

TEST(ModuleNames, RefusalsAndShortBuffers) {
  // Starts as a non-null value so that the null check below shows that the failed call cleared it.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExA(0, "no_such_library.so", &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  int onTheStack = 0;
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&onTheStack),
                                  &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << "no module holds the stack";
  // Pinning a module and leaving its count unchanged contradict each other, so the pair is refused
  // as a bad parameter.
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  nullptr, &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetModuleHandleExA(0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The '#' fill shows how far a call writes. With a size of 5, four characters and a terminating
  // zero fill path[0] to path[4], the return value is the full 5, and path[5] must still be '#'. A
  // program at /usr/bin/x would leave "/usr".
  char path[8];
  std::memset(path, '#', sizeof(path));
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), path, sizeof(path)), 0u)
      << "a value that is no handle is refused, not read";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u) << "cut, as on Windows";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(path), _moduleFileName(nullptr).substr(0, 4));
  EXPECT_EQ(path[5], '#');
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, 0), 0u);
}

// The loader's own text for a failed load is kept per thread and for the last failure only, and is
// returned for that failure's code. The steps below therefore depend on their order: another
// LoadLibraryA on this thread, failing or not, replaces or drops the text that the next check
// reads.
TEST_F(FilesAndLibraries, LoadFailuresHaveACodeAndTheLoadersAccount) {
  // In the third entry the literal is split after \x7f because the E of ELF would otherwise be
  // read as another hex digit. Its 7 bytes and 57 zeros make 64, the size of a full 64-bit ELF
  // header, and the fifth byte, 1, marks the file as 32-bit.
  struct Case {
    const char* name;
    std::string bytes;
    DWORD code;
  } cases[] = {
      {"text.so", "not a shared library\n", ERROR_BAD_EXE_FORMAT},
      {"empty.so", "", ERROR_BAD_EXE_FORMAT},
      // An ELF header of the other word size.
      {"elf32.so", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(57, '\0'), ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.bytes);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.code);
    // Read before the next case loads its file, as that failure brings a text of its own.
    const std::string message = _message(c.code);
    EXPECT_NE(message.find(path), std::string::npos) << "dlerror names the file: " << message;
    EXPECT_EQ(message.substr(message.size() - 2), "\r\n");
  }
  const std::string missing = m_folder + "/missing.so";
  EXPECT_EQ(LoadLibraryA(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(_message(ERROR_MOD_NOT_FOUND).find(missing), std::string::npos);
  EXPECT_EQ(_message(ERROR_BAD_EXE_FORMAT), "The file is not a library or program for this system.\r\n")
      << "only the last failure's code tells its account";

  // Another thread's failure is its own.
  const std::string text = m_folder + "/" + cases[0].name;
  std::thread other([&] {
    EXPECT_EQ(LoadLibraryA(text.c_str()), nullptr);
    EXPECT_NE(_message(ERROR_BAD_EXE_FORMAT).find(text), std::string::npos);
  });
  // Joining first makes sure the other thread's failure has happened before this thread checks
  // that its own text is unchanged.
  other.join();
  EXPECT_NE(_message(ERROR_MOD_NOT_FOUND).find(missing), std::string::npos);
  EXPECT_EQ(_message(ERROR_BAD_EXE_FORMAT).find(text), std::string::npos);

  // A load that succeeds leaves no account behind.
  HMODULE libc = LoadLibraryA("libc.so.6");
  ASSERT_NE(libc, nullptr);
  FreeLibrary(libc);
  EXPECT_EQ(_message(ERROR_MOD_NOT_FOUND), "The module was not found.\r\n");
}

TEST(SystemMessages, TextsAndRefusals) {
  for (DWORD code : {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_PARAMETER, ERROR_INVALID_PIXEL_FORMAT,
                     ERROR_CLASS_ALREADY_EXISTS, ERROR_INVALID_OPERATION}) {
    const std::string message = _message(code);
    // Has to stop the test on failure: with fewer than three characters, size() - 3 would wrap
    // round and substr would throw.
    ASSERT_GT(message.size(), 3u) << code;
    EXPECT_EQ(message.substr(message.size() - 3), ".\r\n") << code;
  }
  // Eight bytes are too few for the file-not-found text, which is refused with a length of 0 and
  // not cut, unlike the module name above. The unknown code 99999 fails earlier, for want of any
  // text.
  char text[8];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, sizeof(text), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, text, sizeof(text), nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Only the system's messages are served here; a caller's own format string is refused as a bad
  // parameter.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "text", 0, 0, text, sizeof(text), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Attributes come from what Linux offers: mode 0444 has no write bit and reads as read-only, and a
// leading dot reads as hidden. Among the failures, a missing last part under an existing folder is
// ERROR_FILE_NOT_FOUND, while a missing folder, a plain file used as a folder or an empty path is
// ERROR_PATH_NOT_FOUND. The name of 5000 letters is over the Linux limits of 255 for a name and
// 4096 for a path.
TEST_F(FilesAndLibraries, FileAttributes) {
  const std::string plain = write("plain.qnp", "x");
  const std::string locked = write("locked.qnp", "x");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  const std::string hidden = write(".hidden", "x");
  const std::string folder = m_folder + "/folder.qnp";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Case {
    std::string path;
    DWORD attributes;
    DWORD error;  // when INVALID_FILE_ATTRIBUTES
  } cases[] = {
      {plain, FILE_ATTRIBUTE_NORMAL, 0},
      {locked, FILE_ATTRIBUTE_READONLY, 0},
      {hidden, FILE_ATTRIBUTE_HIDDEN, 0},
      {folder, FILE_ATTRIBUTE_DIRECTORY, 0},
      {m_folder + "/missing.qnp", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {m_folder + "/no_folder/missing.qnp", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {plain + "/under_a_file", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {m_folder + "/" + std::string(5000, 'n'), INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters so that a failure in the 5000-letter case does not flood the output.
    SCOPED_TRACE(c.path.substr(0, 80));
    // Cleared so that a code left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes);
    if (c.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ErrorMode, IsKeptAndTheOldModeReturned) {
  const UINT original = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
  // Puts back the mode found at the start, so later tests in this process do not run with the
  // changed one, and checks that the replaced mode is returned.
  EXPECT_EQ(SetErrorMode(original), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
  EXPECT_EQ(GetErrorMode(), original);
}

}  // namespace
