// Completion<T>: how an asynchronous operation reports its outcome. The callback runs
// exactly once, later, on the UI event loop — never inside the call that started the work.
#pragma once

#include <functional>

#include "common/result.h"

namespace kestrel {

template <class T>
using Completion = std::function<void(Result<T>)>;

}  // namespace kestrel
