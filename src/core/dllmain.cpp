// Entry routine of the Windows DLL: the loader's process-attach notification
// (reason 1) chooses the processor level before any export can be called.
#include "core.h"

extern "C" QX_ENTRY int QXIP_CALL DllMain(void* module, uint32_t reason, void* reserved) {
    (void)module;
    (void)reserved;
    if (reason == 1) qx::chooseProcessorLevel();
    return 1;
}
