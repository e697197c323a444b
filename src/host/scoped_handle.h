// An owned handle of the host system, released exactly once when its owner
// goes: the code means to survive running out of memory, so every path out of
// a routine, an exception included, must give back what it took.
#pragma once

#include <utility>

namespace boxferry {

// Traits: `using Handle = ...;`, `static Handle Invalid()`, `static void
// Release(Handle)` (called only for a valid handle).
template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Invalid(); }

  // Gives the handle up without releasing it.
  Handle release() { return std::exchange(handle_, Traits::Invalid()); }
  void reset(Handle handle = Traits::Invalid()) {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::Invalid()) Traits::Release(old);
  }

 private:
  Handle handle_ = Traits::Invalid();
};

// Traits for a pointer-like handle whose invalid value is null.
template <typename T, auto ReleaseFunction>
struct NullIsInvalid {
  using Handle = T;
  static Handle Invalid() { return nullptr; }
  static void Release(Handle handle) { ReleaseFunction(handle); }
};

}  // namespace boxferry
