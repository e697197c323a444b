/* Preloaded into a native boxferry-convert: every open file description
   lock (F_OFD_SETLK) fails with ENOLCK, as on a file system that takes no
   locks; every other fcntl goes to the system as asked. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

static int Fcntl(int fd, int command, void* argument) {
  if (command == F_OFD_SETLK) {
    errno = ENOLCK;
    return -1;
  }
  return (int)syscall(SYS_fcntl, fd, command, argument);
}

int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl(fd, command, argument);
}

/* The name that programs built with 64-bit file offsets call. */
int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));
