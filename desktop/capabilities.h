// The desktop's side of the capability record: what it tells the device module it reads, and what
// it takes the module's answer to offer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/capabilities.h"

// The capability export's input: the newest frame format this desktop reads.
ModuleCapabilities DesktopCapabilities();
// Whether the module's answer (the output block of `size` bytes, nullptr for none) offers frames
// in the format this desktop reads.
bool CapabilitiesOfferFrames(const uint8_t* answer, size_t size);

// The result of a call of a module without the export: HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND).
constexpr uint32_t CAPABILITIES_NO_EXPORT = 0x8007007F;

enum class FramesAnswer {
    Offered,     // frames in the format this desktop reads
    NotOffered,  // the module has no export, or no format this desktop reads: so it stays
    AskAgain,    // the call failed on its way (the link, the host's bound, the cable) or did not come
                 // back in time: captures now, and the question again at the next mouse mode
};
// A capability call's result (its HRESULT) and its output block.
FramesAnswer JudgeCapabilities(uint32_t result, const uint8_t* answer, size_t size);
