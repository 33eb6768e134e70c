// System information, display devices, the read-only registry and dynamic
// libraries. Values describe the Linux machine the program really runs on,
// dressed in the shapes Windows code expects.
#pragma once

#include <cstdarg>

#include "platform/win32_types.h"

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

typedef struct _DISPLAY_DEVICEA {
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
} DISPLAY_DEVICEA, *PDISPLAY_DEVICEA, *LPDISPLAY_DEVICEA;

static_assert(sizeof(DISPLAY_DEVICEA) == 424, "DISPLAY_DEVICEA is 424 bytes");

#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_MULTI_DRIVER 0x00000002
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004
#define DISPLAY_DEVICE_MIRRORING_DRIVER 0x00000008
#define DISPLAY_DEVICE_VGA_COMPATIBLE 0x00000010
#define DISPLAY_DEVICE_REMOVABLE 0x00000020

// Registry.
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define READ_CONTROL 0x00020000L
#define KEY_READ 0x00020019L
#define KEY_EXECUTE 0x00020019L
#define KEY_WRITE 0x00020006L
#define KEY_ALL_ACCESS 0x000F003FL

QN_WIN32_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInfo);
QN_WIN32_API BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD devNum,
                                             PDISPLAY_DEVICEA displayDevice, DWORD flags);

QN_WIN32_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD options,
                                          REGSAM samDesired, PHKEY result);
QN_WIN32_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD reserved,
                                             LPDWORD type, LPBYTE data, LPDWORD cbData);
QN_WIN32_API LSTATUS WINAPI RegCloseKey(HKEY hKey);

// Dynamic libraries over dlopen: a module handle is the dlopen handle, and
// the program's own is dlopen(NULL)'s. A failed LoadLibraryA sets
// ERROR_MOD_NOT_FOUND (no such file, or a library it needs is missing or
// incomplete) or ERROR_BAD_EXE_FORMAT (not an ELF object of this machine and
// word size); FormatMessageA then tells dlerror's account of that failure.
QN_WIN32_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
QN_WIN32_API BOOL WINAPI FreeLibrary(HMODULE module);
QN_WIN32_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);

// The full path of a module's file (null: the program's), cut to `size`
// with its NUL and ERROR_INSUFFICIENT_BUFFER when it does not fit, as on
// Windows: the result is then `size`. 0 and ERROR_MOD_NOT_FOUND for a handle
// that names no loaded module.
QN_WIN32_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// The module named `moduleName`, or with FROM_ADDRESS the one whose code or
// data holds that address (found with dladdr). It takes a reference, which
// FreeLibrary gives back, unless UNCHANGED_REFCOUNT says not to; PIN keeps
// the module loaded for the life of the process.
QN_WIN32_API BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);

// Files (stat): DIRECTORY for a folder; READONLY for a file without any
// write permission bit; HIDDEN for a name that starts with a dot, as Wine
// shows them; NORMAL when none applies. INVALID_FILE_ATTRIBUTES with
// ERROR_FILE_NOT_FOUND (the folder exists), ERROR_PATH_NOT_FOUND or
// ERROR_ACCESS_DENIED when the path leads nowhere.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080

QN_WIN32_API DWORD WINAPI GetFileAttributesA(LPCSTR fileName);

// System messages: FORMAT_MESSAGE_FROM_SYSTEM only, into the caller's
// buffer, in one language. The text of each error code the layer sets ends
// in ".\r\n" as Windows' do; the code of the calling thread's last failed
// LoadLibraryA gives dlerror's account of it, which names the file and the
// cause. 0 with ERROR_MR_MID_NOT_FOUND for an unknown code,
// ERROR_INSUFFICIENT_BUFFER when the text does not fit.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

QN_WIN32_API DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                         LPSTR buffer, DWORD size, va_list* arguments);

// The process's error mode. Linux shows no system error boxes, so the mode
// is only kept and reported back.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

QN_WIN32_API UINT WINAPI SetErrorMode(UINT mode);
QN_WIN32_API UINT WINAPI GetErrorMode(void);
