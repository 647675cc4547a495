// Test support, preloaded into a program under test (LD_PRELOAD): every rename the program makes
// succeeds as usual and, with VELLOQUIN_RENAME_LOG set, is logged there as "<from>\t<to>\t<flags>";
// right after the n-th successful one (n = VELLOQUIN_STOP_AFTER_RENAME) the whole process stops
// (SIGSTOP), so that a test can kill it at exactly that point. (dlsym's object pointer is stored into
// the function pointer's bytes: ISO C has no conversion between the two.)

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_int successes;

static int stop_after(void) {
  static atomic_int target = -2;
  int t = atomic_load(&target);
  if (t == -2) {
    const char* text = getenv("VELLOQUIN_STOP_AFTER_RENAME");
    t = text != NULL ? atoi(text) : 0;
    atomic_store(&target, t);
  }
  return t;
}

static void log_rename(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  const char* path = getenv("VELLOQUIN_RENAME_LOG");
  if (path == NULL) return;
  char line[8192];
  char from_dir[4096] = "";
  char to_dir[4096] = "";
  char link[64];
  if (from[0] != '/' && from_folder >= 0) {
    snprintf(link, sizeof link, "/proc/self/fd/%d", from_folder);
    ssize_t n = readlink(link, from_dir, sizeof from_dir - 2);
    if (n > 0) from_dir[n] = '/', from_dir[n + 1] = '\0';
  }
  if (to[0] != '/' && to_folder >= 0) {
    snprintf(link, sizeof link, "/proc/self/fd/%d", to_folder);
    ssize_t n = readlink(link, to_dir, sizeof to_dir - 2);
    if (n > 0) to_dir[n] = '/', to_dir[n + 1] = '\0';
  }
  int length = snprintf(line, sizeof line, "%s%s\t%s%s\t%u\n", from_dir, from, to_dir, to, flags);
  if (length <= 0 || length >= (int)sizeof line) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line, (size_t)length);
  close(fd);
}

static void after(int rc, int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if (rc != 0) return;
  log_rename(from_folder, from, to_folder, to, flags);
  if (atomic_fetch_add(&successes, 1) + 1 == stop_after()) raise(SIGSTOP);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "renameat2");
  const int saved = errno;
  const int rc = real(from_folder, from, to_folder, to, flags);
  const int err = errno;
  after(rc, from_folder, from, to_folder, to, flags);
  errno = rc == 0 ? saved : err;
  return rc;
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "renameat");
  const int rc = real(from_folder, from, to_folder, to);
  const int err = errno;
  after(rc, from_folder, from, to_folder, to, 0);
  errno = err;
  return rc;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "rename");
  const int rc = real(from, to);
  const int err = errno;
  after(rc, AT_FDCWD, from, AT_FDCWD, to, 0);
  errno = err;
  return rc;
}
