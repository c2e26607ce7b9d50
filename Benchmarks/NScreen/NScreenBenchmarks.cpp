// One frame of the second-screen bridge at 1280 x 720 (the lock word, the
// null device's capture, which writes nothing, the alpha pass and the input
// fields) beside a plain memcpy of the same bytes with the same alpha pass,
// measured in the same run. Run in Release:
//   build/bench/Benchmarks/VelkaNScreenBenchmarks --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Windows/PlayerShell/NScreenBridge.h"

namespace
{
constexpr int kBenchWidth = 1280;
constexpr int kBenchHeight = 720;

// The null device: valid, and its capture leaves the pixels as they are.
class NullDeviceNScreenTarget final : public NScreenTarget
{
public:
    int ScreenWidth() override { return kBenchWidth; }
    int ScreenHeight() override { return kBenchHeight; }
    void SwitchWindowed(int, int) override {}
    bool DeviceValid() override { return true; }
    bool Capture(int, int, uint8_t*) override { return true; }
    void SetKeyState(int, bool) override {}
    void SetMouse(float, float, float, float) override {}
    void ResetInput() override {}
    void RefreshModifiers() override {}
};

void BM_NScreenBridgeUpdate(benchmark::State& state)
{
    std::vector<uint8_t> block(kNScreenPictureCapacity + kNScreenHeaderSize, 0);
    auto* memory = new NScreenSharedMem(kNScreenPictureCapacity, false, "bench");
    memory->UseBlockForTests(block.data());
    NScreenBridge bridge(kMemBaseObject, kObjectCreationLocked);
    NullDeviceNScreenTarget target;
    bridge.UseSharedMemForTests(1, memory);
    bridge.SetTarget(&target);
    NScreenSharedBlock* header = reinterpret_cast<NScreenSharedBlock*>(block.data());
    header->width = kBenchWidth;
    header->height = kBenchHeight;
    header->mouseButtonEvent = 2;
    for (auto _ : state)
    {
        bridge.Update();
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kNScreenPictureCapacity);
}
BENCHMARK(BM_NScreenBridgeUpdate);

void BM_MemcpyAndAlphaReference(benchmark::State& state)
{
    std::vector<uint8_t> source(kNScreenPictureCapacity, 7);
    std::vector<uint8_t> target(kNScreenPictureCapacity, 0);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), target.size());
        for (size_t i = 3; i < target.size(); i += 4)
            target[i] = 255;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kNScreenPictureCapacity);
}
BENCHMARK(BM_MemcpyAndAlphaReference);
} // namespace
