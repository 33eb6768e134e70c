// Threads, waits and the process: Win32 threads over POSIX threads.
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/platform_internal.h"
#include "platform/win32_ui.h"

using namespace qnPlatformInternal;


// ---- threads, waits and the process --------------------------------------------

namespace {

// Runs each Win32 thread as a detached POSIX thread whose state lives in a record shared by the
// handle table and the thread itself. The record's lock and condition variable carry news both
// ways: the thread announces its id and its end, and ResumeThread lifts the count it waits on
// before starting. Since nothing joins the threads, waits and exit codes are answered from the
// record, and closing a handle neither stops the thread nor frees a record in use. The table lock
// guards the map alone and is released before a wait begins. Affinity and sleep go straight to the
// kernel.
struct ThreadRecord {
  std::mutex lock;
  std::condition_variable changed;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
  bool idKnown = false;
  int suspendCount = 0;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
};

std::map<HANDLE, std::shared_ptr<ThreadRecord>>& threadHandles() {
  static std::map<HANDLE, std::shared_ptr<ThreadRecord>> table;
  return table;
}

// Returns a shared reference, so the record survives even if another thread closes the handle
// during a wait.
std::shared_ptr<ThreadRecord> findThread(HANDLE h) {
  TableGuard guard(tableLock());
  auto it = threadHandles().find(h);
  return it == threadHandles().end() ? nullptr : it->second;
}

// Null on threads that CreateThread did not start, such as the main one.
thread_local ThreadRecord* t_self = nullptr;

// Marks the thread ended however it leaves: by returning, or by ExitThread,
// whose pthread_exit unwinds through this object.
struct ThreadEndMark {
  std::shared_ptr<ThreadRecord> rec;
  // A waiter may read the exit code as soon as `done` is set, so the code has to be in the record
  // before this runs.
  ~ThreadEndMark() {
    std::lock_guard<std::mutex> guard(rec->lock);
    rec->done = true;
    rec->changed.notify_all();
  }
};

void* threadMain(void* arg) {
  std::shared_ptr<ThreadRecord> rec(*static_cast<std::shared_ptr<ThreadRecord>*>(arg));
  // The heap copy only carried the reference across pthread_create; `rec` now holds its own.
  delete static_cast<std::shared_ptr<ThreadRecord>*>(arg);
  t_self = rec.get();
  ThreadEndMark mark{rec};
  {
    std::unique_lock<std::mutex> guard(rec->lock);
    // The id is announced before the wait for resumption. In the other order CreateThread would
    // wait forever for the id of a suspended thread.
    rec->id = GetCurrentThreadId();
    rec->idKnown = true;
    rec->changed.notify_all();
    rec->changed.wait(guard, [&] { return rec->suspendCount == 0; });
  }
  DWORD code = rec->start(rec->parameter);
  {
    std::lock_guard<std::mutex> guard(rec->lock);
    rec->exitCode = code;
  }
  return nullptr;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto rec = std::make_shared<ThreadRecord>();
  rec->start = start;
  rec->parameter = parameter;
  rec->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // A request below 64 KB is raised to that, as pthreads refuses stacks under its minimum; 0 keeps
  // the default size.
  if (stackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, 65536));
  pthread_t thread;
  auto* arg = new std::shared_ptr<ThreadRecord>(rec);
  int err = pthread_create(&thread, &attr, threadMain, arg);
  pthread_attr_destroy(&attr);
  if (err) {
    // threadMain never ran, so the argument is still owned here.
    delete arg;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id is the kernel's, known only once the thread runs.
    std::unique_lock<std::mutex> guard(rec->lock);
    rec->changed.wait(guard, [&] { return rec->idKnown; });
    if (threadId) *threadId = rec->id;
  }
  HANDLE handle = reinterpret_cast<HANDLE>(newHandleValue());
  TableGuard guard(tableLock());
  threadHandles()[handle] = rec;
  return handle;
}

// Returns the count from before the call: 1 means this call let the thread start, 0 that it was
// not suspended.
DWORD WINAPI ResumeThread(HANDLE thread) {
  auto rec = findThread(thread);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> guard(rec->lock);
  int previous = rec->suspendCount;
  if (rec->suspendCount > 0 && --rec->suspendCount == 0) rec->changed.notify_all();
  return static_cast<DWORD>(previous);
}

void WINAPI ExitThread(DWORD exitCode) {
  // The inner block must release the lock before pthread_exit, because the unwinding runs
  // ThreadEndMark, which takes the same lock.
  if (t_self) {
    std::lock_guard<std::mutex> guard(t_self->lock);
    t_self->exitCode = exitCode;
  }
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto rec = findThread(thread);
  if (!rec || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(rec->lock);
  *exitCode = rec->done ? rec->exitCode : STILL_ACTIVE;
  return TRUE;
}

// A timeout of 0 just tests whether the thread has ended. The handle stays signalled afterwards,
// so later waits succeed at once.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto rec = findThread(handle);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> guard(rec->lock);
  if (milliseconds == INFINITE) {
    rec->changed.wait(guard, [&] { return rec->done; });
    return WAIT_OBJECT_0;
  }
  bool done = rec->changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [&] { return rec->done; });
  return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  TableGuard guard(tableLock());
  if (!threadHandles().erase(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL WINAPI SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  if (process != GetCurrentProcess() || !mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  // Bit n stands for CPU n, so a mask of 5 selects CPUs 0 and 2.
  for (unsigned bit = 0; bit < sizeof(mask) * 8 && bit < CPU_SETSIZE; ++bit) {
    if (mask & (static_cast<DWORD_PTR>(1) << bit)) CPU_SET(bit, &set);
  }
  // Every thread of the process, as the mask belongs to the process; threads
  // started later inherit it from their creator.
  bool any = false, failed = false;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
      // ESRCH means that the thread ended after it was listed, which does not count as a failure.
      if (sched_setaffinity(tid, sizeof(set), &set) == 0) any = true;
      else if (errno != ESRCH) failed = true;
    }
    closedir(dir);
  } else {
    // Without /proc only the calling thread can be set, which is what the 0 stands for.
    any = sched_setaffinity(0, sizeof(set), &set) == 0;
  }
  if (!any || failed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, hence the loop.
    for (;;) pause();
  }
  // 1500 ms becomes 1 second and 500000000 nanoseconds.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left back into ts, so the next round sleeps only for
  // the rest.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}
