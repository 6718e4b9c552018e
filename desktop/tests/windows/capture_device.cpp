// A device module for the desktop's capture tests, loaded by the device host in place of the real
// one: its first capture announces a picture of height 0 (which the desktop must refuse) and
// still sends every chunk, later captures a 240 x 320 picture all of one colour (pure red). The
// environment variable CAPTURE_DEVICE_REFUSE ("1,3") names the captures to refuse instead of the
// first; CAPTURE_DEVICE_SIZES ("240x320,320x240") gives the pictures' sizes in turn, as a device
// whose screen turns would. Each capture prints "capture N acks=M" on standard output: the
// acknowledgements it got. Built a second time with the capability export (capture_device_frames),
// whose answer CAPTURE_DEVICE_FRAMES chooses: "late", no frames after 20 s, as a module or link
// that hangs; "wrong", frames offered, and every frame command answered with a capture.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "protocol/capabilities.h"
#include "protocol/records.h"
#include "service/rapi_service.h"

namespace {

constexpr uint16_t RED_555 = 0x7C00;

bool ReadAll(IRAPIStream* stream, void* buffer, ULONG size) {
    ULONG moved = 0;
    return SUCCEEDED(stream->Read(buffer, size, &moved)) && moved == size;
}

bool WriteAll(IRAPIStream* stream, const void* buffer, ULONG size) {
    ULONG moved = 0;
    return SUCCEEDED(stream->Write(buffer, size, &moved)) && moved == size;
}

bool Refused(int number) {
    const char* list = std::getenv("CAPTURE_DEVICE_REFUSE");
    const std::string numbers = "," + std::string(list ? list : "1") + ",";
    return numbers.find("," + std::to_string(number) + ",") != std::string::npos;
}

// The size of capture `number` (from 1): the list's entries in turn, 240 x 320 without one.
void PictureSize(int number, int32_t* width, int32_t* height) {
    *width = 240;
    *height = 320;
    const char* list = std::getenv("CAPTURE_DEVICE_SIZES");
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const char* at = list; at && *at;) {
        int w = 0, h = 0, used = 0;
        if (std::sscanf(at, "%dx%d%n", &w, &h, &used) != 2) break;
        sizes.emplace_back(w, h);
        at += used;
        if (*at == ',') ++at;
    }
    if (sizes.empty()) return;
    *width = sizes[static_cast<size_t>(number - 1) % sizes.size()].first;
    *height = sizes[static_cast<size_t>(number - 1) % sizes.size()].second;
}

void SendCapture(IRAPIStream* stream, int number) {
    int32_t width, height;
    PictureSize(number, &width, &height);
    CaptureHeader header = {};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = Refused(number) ? 0 : height;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biSizeImage = static_cast<uint32_t>(width * height * 2);
    const std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, RED_555);
    const auto* bits = reinterpret_cast<const uint8_t*>(pixels.data());
    ChunkAck ack;
    int acks = 0;
    WriteAll(stream, &header, sizeof header);
    acks += ReadAll(stream, &ack, sizeof ack);
    for (uint32_t i = 0; i < CaptureChunkCount(header.biSizeImage); ++i) {
        WriteAll(stream, bits + CAPTURE_CHUNK_SIZE * i, CAPTURE_CHUNK_SIZE);
        acks += ReadAll(stream, &ack, sizeof ack);
    }
    std::printf("capture %d acks=%d\n", number, acks);
    std::fflush(stdout);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" HRESULT STDAPICALLTYPE MorvelKyCapabilities(DWORD, BYTE*, DWORD* outputSize, BYTE** output, IRAPIStream*) {
    const char* answer = std::getenv("CAPTURE_DEVICE_FRAMES");
    const bool wrong = answer && std::string(answer) == "wrong";
    if (!wrong) Sleep(20000);
    const ModuleCapabilities capabilities = {sizeof(ModuleCapabilities), wrong ? FRAME_FORMAT_VERSION : 0};
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof capabilities));
    if (block == nullptr) return E_OUTOFMEMORY;
    EncodeModuleCapabilities(capabilities, block);
    *output = block;
    *outputSize = sizeof capabilities;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* stream) {
    DeviceInfo info = {240, 2, 11, 0, 3, {u'P', u'a', u'l', u'm', u' ', u'P', u'C'}};
    WriteAll(stream, &info, sizeof info);
    int captures = 0;
    EventRecord record;
    while (ReadAll(stream, &record, sizeof record) && record.code != CODE_SESSION_END) {
        if ((record.code == CODE_COMMAND && record.key == CMD_CAPTURE_SCREEN) || record.code == CODE_FRAME)
            SendCapture(stream, ++captures);
    }
    return 0;
}
