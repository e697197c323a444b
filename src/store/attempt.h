// A step of a slot that fails is skipped and the slot goes on, whether the
// file system reports the failure or throws.
#pragma once

namespace boxferry {

template <typename Step, typename Result>
Result Attempt(Step&& step, Result fallback) {
  try {
    return step();
  } catch (...) {
    return fallback;
  }
}

}  // namespace boxferry
