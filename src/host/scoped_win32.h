// Owned handles of Windows, each released by the call that goes with it.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "host/scoped_handle.h"

namespace boxferry {

struct FindTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle handle) { FindClose(handle); }
};
// FindFirstFileW's search handle.
using ScopedFind = ScopedHandle<FindTraits>;

struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle handle) { CloseHandle(handle); }
};
// CreateFileW's file handle.
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;

using ScopedKey = ScopedHandle<NullIsInvalid<HKEY, RegCloseKey>>;
// Memory that a system call allocated with LocalAlloc (CommandLineToArgvW).
using ScopedLocal = ScopedHandle<NullIsInvalid<HLOCAL, LocalFree>>;
// Memory of the COM task allocator, the shell's item lists among it.
using ScopedCoTaskMem = ScopedHandle<NullIsInvalid<void*, CoTaskMemFree>>;
using ScopedIcon = ScopedHandle<NullIsInvalid<HICON, DestroyIcon>>;

using ScopedBrush = ScopedHandle<NullIsInvalid<HBRUSH, DeleteObject>>;

// The screen's device context, for reading its properties.
class ScopedScreenDc {
 public:
  ScopedScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScopedScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScopedScreenDc(const ScopedScreenDc&) = delete;
  ScopedScreenDc& operator=(const ScopedScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The thread's COM apartment, left again only when it was entered here.
class ScopedComApartment {
 public:
  explicit ScopedComApartment(DWORD model) : entered_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
  ~ScopedComApartment() {
    if (entered_) CoUninitialize();
  }
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;

 private:
  bool entered_;
};

}  // namespace boxferry
