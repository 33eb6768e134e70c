// Preloaded by scripts/sanitize.sh into the sanitized test programs, never
// part of a product build.
//
// LeakSanitizer names a leak's frames only at exit. By then Mesa's GLX layer
// has closed its driver (at the last display's close) and our plug-in loader
// has closed the plug-ins and, with them, FreeImage and libsquish, so the
// frames of what they leaked point into nothing (or into whatever was mapped
// there since) and no suppression can tell a system library's leak from ours.
// Before any library is closed, every library then loaded that is not one of
// ours is made resident (RTLD_NODELETE), so that it stays mapped and keeps
// its name to the end. Our own libraries (those under QN_OWN_LIBRARIES, the
// build folder) are still really closed: a plug-in that leaves memory behind
// at its unload is reported as it would be without this.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxLibraries = 512 };

struct Loaded {
  const char* names[kMaxLibraries];
  int count;
};

static int _collect(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct Loaded* loaded = data;
  const char* own = getenv("QN_OWN_LIBRARIES");
  const char* name = info->dlpi_name;
  if (!name || name[0] != '/') return 0;  // the program itself and the vDSO
  if (own && own[0] && strncmp(name, own, strlen(own)) == 0) return 0;
  if (loaded->count < kMaxLibraries) loaded->names[loaded->count++] = name;
  return 0;
}

// Once the program is leaving, the leak check has run (its exit handler
// comes after ours) or is about to, and libraries closing one another from
// their destructors must not be reopened: some have been finalised already.
static int s_exiting;

static void _leaving(void) { s_exiting = 1; }

__attribute__((constructor)) static void _watchExit(void) { atexit(_leaving); }

int dlclose(void* handle) {
  static int (*next)(void*);
  if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  if (s_exiting) return next(handle);
  // Collected first and opened after: dlopen is not to be called while
  // dl_iterate_phdr holds the loader's list.
  struct Loaded loaded = {.count = 0};
  dl_iterate_phdr(_collect, &loaded);
  for (int i = 0; i < loaded.count; ++i) dlopen(loaded.names[i], RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return next(handle);
}
