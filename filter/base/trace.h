// The module's trace routine. Diagnostic lines are handed to it and
// discarded: the module writes no output and keeps no log.
#pragma once

namespace qv::ds {

template <typename... Args>
inline void Trace(const char*, const Args&...) {}

}  // namespace qv::ds
