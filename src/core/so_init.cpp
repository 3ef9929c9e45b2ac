// The shared library chooses the processor level when it is loaded, as the
// DLL does on its process-attach notification.
#include "core.h"

namespace {
__attribute__((constructor)) void chooseLevelOnLoad() { qx::chooseProcessorLevel(); }
}  // namespace
