// Program resources. A Windows program carries its shaders, menus, dialogs
// and icons inside the executable; here each program registers its data
// blocks at static initialisation and the usual lookup calls find them by
// id and type. Blocks are never copied: the registered pointer must stay
// valid for the life of the process (static arrays do).
#pragma once

#include "platform/win32_types.h"

typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

// Resource types, as integer resources the way Windows spells them.
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Registers (or replaces) the block of resource `id` and `type`. `type` is
// either an integer resource (RT_RCDATA ...) or a type name string.
QN_WIN32_API void qnPlatformRegisterResource(int id, const char* type, const void* data,
                                             unsigned long size);

// `module` is ignored: every registered resource belongs to the program.
// `name` must be an integer resource (MAKEINTRESOURCEA); a named resource is
// looked up by its decimal text ("#1000") too.
QN_WIN32_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
QN_WIN32_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resInfo);
QN_WIN32_API LPVOID WINAPI LockResource(HGLOBAL resData);
QN_WIN32_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resInfo);
