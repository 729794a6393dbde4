// TdvRestore: the engine's name for the base layer's restore-on-exit helper.
#pragma once

#include "framework/base/restore.h"

namespace velmora {

template <typename T>
using TdvRestore = TRestore<T>;

}  // namespace velmora
