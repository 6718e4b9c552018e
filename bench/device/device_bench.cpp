// Key records per second through the device session loop, over the fake platform (no logging).
#include <benchmark/benchmark.h>

#include "device/device.h"
#include "device/tests/fake_platform.h"

static void KeyRecordsThroughTheLoop(benchmark::State& state) {
    const size_t records = static_cast<size_t>(state.range(0));
    Bytes script;
    for (size_t i = 0; i < records; ++i) {
        Bytes record = RecordBytes(i % 2 ? CODE_KEYUP : CODE_KEYDOWN, 0x41, 0x1E);
        script.insert(script.end(), record.begin(), record.end());
    }
    for (auto _ : state) {
        ResetFakePlatform();
        fake.record = false;
        RunScript(script);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(KeyRecordsThroughTheLoop)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);
