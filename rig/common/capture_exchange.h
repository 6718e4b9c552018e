// A capture's exchange as the test programs and benchmarks speak it, over any stream with
// bool Read(void*, size_t) and bool Write(const void*, size_t): the header, then the chunks, each
// one answered with a ChunkAck.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/records.h"

// The device's side; the acknowledgements that came: chunks + 1 unless the stream failed.
template <typename Stream>
uint32_t SendCaptureExchange(Stream& stream, const void* header, const uint8_t* bits, uint32_t chunks) {
    uint8_t ack[sizeof(ChunkAck)];
    if (!stream.Write(header, sizeof(CaptureHeader)) || !stream.Read(ack, sizeof ack)) return 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        if (!stream.Write(bits + size_t{CAPTURE_CHUNK_SIZE} * i, CAPTURE_CHUNK_SIZE) || !stream.Read(ack, sizeof ack))
            return i + 1;
    }
    return chunks + 1;
}

// The desktop's side in two steps, so that the caller can size `bits` from the header between
// them; each is false when the stream failed.
template <typename Stream>
bool ReceiveCaptureHeader(Stream& stream, void* header) {
    const uint8_t ack[sizeof(ChunkAck)] = {};
    return stream.Read(header, sizeof(CaptureHeader)) && stream.Write(ack, sizeof ack);
}

template <typename Stream>
bool ReceiveCaptureChunks(Stream& stream, uint8_t* bits, uint32_t chunks) {
    const uint8_t ack[sizeof(ChunkAck)] = {};
    for (uint32_t i = 0; i < chunks; ++i) {
        if (!stream.Read(bits + size_t{CAPTURE_CHUNK_SIZE} * i, CAPTURE_CHUNK_SIZE) || !stream.Write(ack, sizeof ack))
            return false;
    }
    return true;
}
