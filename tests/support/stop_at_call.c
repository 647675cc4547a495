// Test support, preloaded into a program under test (LD_PRELOAD): the program's file-system calls of four
// kinds, renames, removals (unlink, rmdir), writes and flushes (fsync, fdatasync), go through as usual;
// those that touch the folder VELLOQUIN_WATCH_DIR are watched: counted by kind and, with
// VELLOQUIN_CALL_LOG set, logged there as "<kind>\t<n>\t<path>\t<second path>\t<flags>" once they have
// succeeded. Right after the n-th watched call of a kind (VELLOQUIN_STOP_AT="<kind>:<n>") the whole
// process stops (SIGSTOP), so that a test can kill it at exactly that point.
//
// Writes and flushes are watched only for the folder itself, the entries directly inside it, and files
// whose names begin with one of the colon-separated prefixes of VELLOQUIN_WATCH_FILES: the bookkeeping
// of an install, not the bytes of the outputs it stages. Entries whose names begin with
// VELLOQUIN_WATCH_SKIP are not watched at all. With VELLOQUIN_REFUSE_EXCHANGE set, a rename that would
// exchange two entries fails with EINVAL, as on a file system that cannot exchange.
//
// VELLOQUIN_FAIL_WRITES="<name>=<errno>@<bytes>[:...]" makes any write that would take a file named
// <name> (wherever it lies) past <bytes> fail with that errno and write nothing, as a full volume
// (ENOSPC), a quota reached (EDQUOT) or a failing device (EIO) would part way through the file. An
// errno of 0 makes such a write take nothing and answer 0, as some file systems do. Copies made with
// copy_file_range into such a file follow the same rules.
//
// Its own log is written with raw system calls, never through the functions it stands in for. (dlsym's
// object pointer is stored into the function pointer's bytes: ISO C has no conversion between the two.)

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

enum kind { RENAME, UNLINK, WRITE, FLUSH, KINDS };
static const char* const kind_names[KINDS] = {"rename", "unlink", "write", "flush"};
static atomic_int counts[KINDS];

static const char* env(const char* name) {
  const char* value = getenv(name);
  return value != NULL && value[0] != '\0' ? value : NULL;
}

// "<folder>/<name>" for a name relative to an open folder (or the working folder), into `out`.
static void full_path(int folder, const char* name, char* out, size_t size) {
  out[0] = '\0';
  if (name == NULL) return;
  if (name[0] == '/') {
    snprintf(out, size, "%s", name);
    return;
  }
  char link[64];
  char dir[4096];
  ssize_t n;
  if (folder == AT_FDCWD) {
    if (getcwd(dir, sizeof dir) == NULL) return;
    n = (ssize_t)strlen(dir);
  } else {
    snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    n = readlink(link, dir, sizeof dir - 1);
    if (n <= 0) return;
    dir[n] = '\0';
  }
  snprintf(out, size, "%s/%s", dir, name);
}

static void path_of_fd(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  out[n > 0 ? n : 0] = '\0';
}

static const char* last_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

// How deep below the watched folder `path` lies: 0 for the folder itself, -1 outside it.
static int depth_below(const char* path, const char* skip) {
  const char* dir = env("VELLOQUIN_WATCH_DIR");
  if (dir == NULL || path[0] == '\0') return -1;
  size_t length = strlen(dir);
  if (strncmp(path, dir, length) != 0 || (path[length] != '\0' && path[length] != '/')) return -1;
  int depth = 0;
  for (const char* p = path + length; *p != '\0'; ++p) {
    if (*p != '/') continue;
    ++depth;
    if (skip != NULL && strncmp(p + 1, skip, strlen(skip)) == 0) return -1;
  }
  return depth;
}

static int watched_entry(const char* path) {
  return depth_below(path, env("VELLOQUIN_WATCH_SKIP")) >= 0;
}

static int watched_bytes(const char* path) {
  int depth = depth_below(path, env("VELLOQUIN_WATCH_SKIP"));
  if (depth < 0) return 0;
  if (depth <= 1) return 1;
  const char* prefixes = env("VELLOQUIN_WATCH_FILES");
  if (prefixes == NULL) return 0;
  const char* name = last_name(path);
  for (const char* p = prefixes; *p != '\0';) {
    const char* end = strchr(p, ':');
    size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
    if (length > 0 && strncmp(name, p, length) == 0) return 1;
    if (end == NULL) break;
    p = end + 1;
  }
  return 0;
}

static void log_call(enum kind kind, int n, const char* first, const char* second, unsigned flags) {
  const char* log = env("VELLOQUIN_CALL_LOG");
  if (log == NULL) return;
  char line[9000];
  int length = snprintf(line, sizeof line, "%s\t%d\t%s\t%s\t%u\n", kind_names[kind], n, first, second, flags);
  if (length <= 0 || length >= (int)sizeof line) return;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)syscall(SYS_write, fd, line, (size_t)length);
  (void)syscall(SYS_close, fd);
}

// After a watched call succeeded: counted, logged, and the process stopped where the test asked.
static void watched(enum kind kind, const char* first, const char* second, unsigned flags) {
  int n = atomic_fetch_add(&counts[kind], 1) + 1;
  log_call(kind, n, first, second != NULL ? second : "", flags);
  const char* stop = env("VELLOQUIN_STOP_AT");
  if (stop == NULL) return;
  size_t length = strlen(kind_names[kind]);
  if (strncmp(stop, kind_names[kind], length) == 0 && stop[length] == ':' && atoi(stop + length + 1) == n) {
    raise(SIGSTOP);
  }
}

#define REAL(name)                      \
  static __typeof__(name)* real_##name; \
  if (real_##name == NULL) *(void**)&real_##name = dlsym(RTLD_NEXT, #name)

static void after_rename(int rc, int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) {
  if (rc != 0) return;
  char a[4096], b[4096];
  full_path(from_folder, from, a, sizeof a);
  full_path(to_folder, to, b, sizeof b);
  if (watched_entry(a) || watched_entry(b)) watched(RENAME, a, b, flags);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  REAL(renameat2);
  if ((flags & RENAME_EXCHANGE) != 0 && env("VELLOQUIN_REFUSE_EXCHANGE") != NULL) {
    errno = EINVAL;
    return -1;
  }
  const int saved = errno;
  const int rc = real_renameat2(from_folder, from, to_folder, to, flags);
  const int err = errno;
  after_rename(rc, from_folder, from, to_folder, to, flags);
  errno = rc == 0 ? saved : err;
  return rc;
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  REAL(renameat);
  const int rc = real_renameat(from_folder, from, to_folder, to);
  const int err = errno;
  after_rename(rc, from_folder, from, to_folder, to, 0);
  errno = err;
  return rc;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  const int rc = real_rename(from, to);
  const int err = errno;
  after_rename(rc, AT_FDCWD, from, AT_FDCWD, to, 0);
  errno = err;
  return rc;
}

static void after_removal(int rc, int folder, const char* name, unsigned flags) {
  if (rc != 0) return;
  char a[4096];
  full_path(folder, name, a, sizeof a);
  if (watched_entry(a)) watched(UNLINK, a, NULL, flags);
}

int unlinkat(int folder, const char* name, int flags) {
  REAL(unlinkat);
  char a[4096];
  // The path is resolved before the entry is gone: its folder's, which stays.
  full_path(folder, name, a, sizeof a);
  const int rc = real_unlinkat(folder, name, flags);
  const int err = errno;
  if (rc == 0 && watched_entry(a)) watched(UNLINK, a, NULL, (unsigned)flags);
  errno = err;
  return rc;
}

int unlink(const char* name) {
  REAL(unlink);
  const int rc = real_unlink(name);
  const int err = errno;
  after_removal(rc, AT_FDCWD, name, 0);
  errno = err;
  return rc;
}

int rmdir(const char* name) {
  REAL(rmdir);
  const int rc = real_rmdir(name);
  const int err = errno;
  after_removal(rc, AT_FDCWD, name, AT_REMOVEDIR);
  errno = err;
  return rc;
}

// Whether a write of `size` bytes at `offset` into `fd` is to fail, and with which errno (0: it takes
// nothing; kGoesOn: it goes on).
enum { kGoesOn = -1 };
static int injected_failure(int fd, off_t offset, size_t size) {
  const char* rules = env("VELLOQUIN_FAIL_WRITES");
  if (rules == NULL) return kGoesOn;
  char path[4096];
  path_of_fd(fd, path, sizeof path);
  const char* name = last_name(path);
  const size_t length = strlen(name);
  for (const char* p = rules; *p != '\0';) {
    const char* end = strchr(p, ':');
    const char* equals = strchr(p, '=');
    if (equals != NULL && (end == NULL || equals < end) && (size_t)(equals - p) == length &&
        strncmp(p, name, length) == 0) {
      char* at = NULL;
      const long code = strtol(equals + 1, &at, 10);
      if (at != NULL && *at == '@' && offset >= 0 &&
          (unsigned long long)offset + size > strtoull(at + 1, NULL, 10)) {
        return (int)code;
      }
    }
    if (end == NULL) break;
    p = end + 1;
  }
  return kGoesOn;
}

// What a write that is not to go on answers.
static ssize_t injected_answer(int code) {
  if (code == 0) return 0;
  errno = code;
  return -1;
}

static off_t current_offset(int fd) {
  return (off_t)syscall(SYS_lseek, fd, (off_t)0, SEEK_CUR);
}

static void after_bytes(ssize_t rc, enum kind kind, int fd) {
  if (rc < 0) return;
  char a[4096];
  path_of_fd(fd, a, sizeof a);
  if (watched_bytes(a)) watched(kind, a, NULL, 0);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  REAL(write);
  const int injected = injected_failure(fd, current_offset(fd), size);
  if (injected != kGoesOn) return injected_answer(injected);
  const ssize_t rc = real_write(fd, bytes, size);
  const int err = errno;
  after_bytes(rc, WRITE, fd);
  errno = err;
  return rc;
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  REAL(pwrite64);
  const int injected = injected_failure(fd, offset, size);
  if (injected != kGoesOn) return injected_answer(injected);
  const ssize_t rc = real_pwrite64(fd, bytes, size, offset);
  const int err = errno;
  after_bytes(rc, WRITE, fd);
  errno = err;
  return rc;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  REAL(writev);
  size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  const int injected = injected_failure(fd, current_offset(fd), size);
  if (injected != kGoesOn) return injected_answer(injected);
  const ssize_t rc = real_writev(fd, parts, count);
  const int err = errno;
  after_bytes(rc, WRITE, fd);
  errno = err;
  return rc;
}

ssize_t copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, size_t size,
                        unsigned int flags) {
  REAL(copy_file_range);
  const int injected = injected_failure(to, to_offset != NULL ? *to_offset : current_offset(to), size);
  if (injected != kGoesOn) return injected_answer(injected);
  // Not counted among the watched writes: only the failures are stood in for.
  return real_copy_file_range(from, from_offset, to, to_offset, size, flags);
}

int fsync(int fd) {
  REAL(fsync);
  const int rc = real_fsync(fd);
  const int err = errno;
  after_bytes(rc, FLUSH, fd);
  errno = err;
  return rc;
}

int fdatasync(int fd) {
  REAL(fdatasync);
  const int rc = real_fdatasync(fd);
  const int err = errno;
  after_bytes(rc, FLUSH, fd);
  errno = err;
  return rc;
}
