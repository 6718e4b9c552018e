// The device's frames on screens of the emulated device (bench/frame/fixtures, made by
// make_fixtures): bytes per frame, the ratio to the uncompressed picture, and the device's time to
// build each frame, for the compression candidates: zlib at levels 1, 4, 6 and 9, and zlib's
// run-length coding (Z_RLE: runs of one byte, Huffman-coded).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/tests/fake_platform.h"

namespace {

// One fixture: the frame format derived from its capture header, and its pixel bytes sized to that
// format's biSizeImage.
struct Screen {
    CaptureHeader format;
    std::vector<uint8_t> bits;
};

// A capture kept as a gzipped BMP file: file header, the 1064-byte header, the bits.
Screen LoadScreen(const std::string& name) {
    // MORVEL_FRAME_FIXTURES supplies the directory; each name becomes "<dir>/<name>.bmp.gz".
    const std::string path = std::string(MORVEL_FRAME_FIXTURES) + "/" + name + ".bmp.gz";
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "frame_bench: no %s (bench/frame/make_fixtures makes it)\n", path.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> bytes;
    uint8_t piece[65536];
    // The file is decompressed in 64 KiB pieces until gzread returns zero, or a negative value on
    // error.
    for (int got; (got = gzread(file, piece, sizeof piece)) > 0;) bytes.insert(bytes.end(), piece, piece + got);
    gzclose(file);
    constexpr size_t FILE_HEADER = 14;
    CaptureHeader captured{};
    // A file shorter than the 14-byte file header plus a capture header, or one whose header does
    // not decode, ends the program before any bits are read.
    if (bytes.size() < FILE_HEADER + sizeof captured ||
        !DecodeCaptureHeader(&bytes[FILE_HEADER], sizeof captured, &captured)) {
        std::fprintf(stderr, "frame_bench: %s is no capture\n", path.c_str());
        std::exit(1);
    }
    Screen screen{FrameFormat(captured), {}};
    // The bits begin after both headers; the resize pads with zeros or trims so the buffer holds
    // exactly biSizeImage bytes.
    screen.bits.assign(bytes.begin() + FILE_HEADER + sizeof captured, bytes.end());
    screen.bits.resize(screen.format.biSizeImage);
    return screen;
}

struct Candidate {
    const char* name;
    FrameCompression compression;
};

// The "rle" candidate pairs level 1 with the Z_RLE strategy.
const Candidate CANDIDATES[] = {
    {"level1", {1, Z_DEFAULT_STRATEGY}},
    {"level4", {4, Z_DEFAULT_STRATEGY}},
    {"level6", {6, Z_DEFAULT_STRATEGY}},
    {"level9", {9, Z_DEFAULT_STRATEGY}},
    {"rle", {1, Z_RLE}},
};

struct Scenario {
    const char* name;
    const char* before;  // what the desktop holds; nullptr: a key frame
    const char* after;
};

// Names are fixture suffixes: "typed_key" holds "line-1" and builds "line".
const Scenario SCENARIOS[] = {
    {"unchanged", "line", "line"},
    {"typed_key", "line-1", "line"},
    {"typed_line", "empty", "line"},
    {"menu_opens", "line", "menu"},
    {"new_page", "menu", "page"},
    {"whole_picture", nullptr, "page"},
};

// With holding set, frame 1 is built from the before picture and acknowledged, so frame 2 is built
// against what the desktop holds. The reported counters come from the last timed build; for
// example, a 240x320x16 picture of 153600 bytes built into 1536 bytes reports a ratio of 100.
void BuildFrames(benchmark::State& state, Screen before, bool holding, Screen after, FrameCompression compression) {
    ResetFakePlatform();
    FrameState frames;
    ResetFrames(&frames, compression);
    if (holding) {
        BuildFrame(&frames, 1, before.format, before.bits.data());
        NoteFrameAck(&frames, 1, before.format, before.bits.data());
    }
    uint32_t size = 0;
    for (auto _ : state) {
        size = BuildFrame(&frames, 2, after.format, after.bits.data());
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = size;
    state.counters["ratio"] = static_cast<double>(after.bits.size()) / size;
    ReleaseFrames(&frames);
}

void RegisterAll() {
    // Three geometries, six scenarios and five candidates register 90 benchmarks, and every
    // fixture loads here, before any timing.
    for (const char* geometry : {"240x320x16", "800x600x16", "240x320x8"}) {
        for (const Scenario& scenario : SCENARIOS) {
            const Screen after = LoadScreen(std::string(geometry) + "-" + scenario.after);
            const bool holding = scenario.before != nullptr;
            const Screen before = holding ? LoadScreen(std::string(geometry) + "-" + scenario.before) : Screen{};
            for (const Candidate& candidate : CANDIDATES) {
                const std::string name = std::string(geometry) + "/" + scenario.name + "/" + candidate.name;
                benchmark::RegisterBenchmark(name.c_str(), BuildFrames, before, holding, after, candidate.compression)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Registration falls between Initialize and the run, so a missing fixture stops the program
    // even for benchmarks a filter would skip.
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
