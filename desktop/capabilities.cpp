// What the desktop reads of a device module's capabilities.
#include "desktop/capabilities.h"

#include "protocol/records.h"

// Sends the size of this desktop's record and the one frame format it reads.
ModuleCapabilities DesktopCapabilities() { return {sizeof(ModuleCapabilities), FRAME_FORMAT_VERSION}; }

bool CapabilitiesOfferFrames(const uint8_t* answer, size_t size) {
    ModuleCapabilities module{};
    // A module record larger than this desktop's is accepted, but a shorter one, one that fails to
    // decode, or one naming another format offers nothing.
    return answer != nullptr && DecodeModuleCapabilities(answer, size, &module) &&
           module.recordBytes >= sizeof(ModuleCapabilities) && module.frameFormat == FRAME_FORMAT_VERSION;
}

FramesAnswer JudgeCapabilities(uint32_t result, const uint8_t* answer, size_t size) {
    // Checked first because this failure HRESULT also has the high bit set, and it means a
    // definite no.
    if (result == CAPABILITIES_NO_EXPORT) return FramesAnswer::NotOffered;
    if (result >= 0x80000000) return FramesAnswer::AskAgain;
    return CapabilitiesOfferFrames(answer, size) ? FramesAnswer::Offered : FramesAnswer::NotOffered;
}
