// Feeds an arbitrary desktop byte stream to the device session loop over the fake platform. The
// first bytes choose the device (read size, OS version, platform type, screen description); the
// rest is the stream. The loop must end at the end of data, free its buffers and never read past
// one (the sanitizers watch that).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "device/tests/fake_platform.h"

constexpr size_t SETUP_BYTES = 3;
constexpr size_t SCREEN_BITS = 5000;  // not a multiple of 1920: chunk bounds are exercised

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < SETUP_BYTES + 60) return 0;
    ResetFakePlatform();
    fake.record = false;
    fake.readLimit = data[0] & 7;
    fake.version = (data[0] & 8) ? OsVersion{2, 0, 0, 3} : OsVersion{3, 0, 0, 3};
    fake.platformType = (data[0] & 16) ? u"HPC" : u"Palm PC";
    fake.failDibSection = (data[0] & 32) != 0;
    fake.clipboardHeld = (data[0] & 64) != 0;
    fake.imeOpen = (data[0] & 128) != 0;
    static const uint16_t depths[] = {1, 2, 4, 8, 16, 24, 32, 0};
    fake.screen.width = 1 + data[1] % 64;
    fake.screen.height = (data[2] & 0x80) ? -(1 + data[2] % 64) : 1 + data[2] % 64;
    fake.screen.bitsPerPixel = depths[data[1] >> 5];
    fake.screen.hasDibHeader = (data[1] & 0x10) != 0;
    memcpy(fake.screen.dibHeader, data + SETUP_BYTES, 60);  // whatever the OS might claim
    fake.screenBits.assign(SCREEN_BITS, 0x5A);
    fake.palette.assign(data[2] & 0x40 ? 256 : 0, {1, 2, 3, 0});
    fake.windows = {{true, u"HHTaskBar"}, {true, u"AppA"}, {false, u"AppB"}, {true, u""}, {true, u"AppC"}};
    fake.Script(std::vector<uint8_t>(data + SETUP_BYTES + 60, data + size));
    RunSession();
    // The session ends at its end record or at the end of the data, and keeps no buffer.
    if (fake.liveAllocations != 0 || deviceState.workBuffer != nullptr) abort();
    if (!deviceState.streamFailed && deviceState.currentEvent.code != CODE_SESSION_END) abort();
    return 0;
}
