// HidDevice::ReadReports consuming 1,000 queued reports of a 6-axis, 1-hat,
// 16-button pad, against a plain loop decoding the same events into the same
// axis floats and button bits in the same run. Queuing the reports is
// outside the timed part (manual time, the same two clock reads in both).
#include <benchmark/benchmark.h>

#include <bitset>
#include <chrono>
#include <linux/input.h>
#include <string>
#include <vector>

#include "External/HID/Hid.h"
#include "External/HID/TestSupport/ScriptedHidSource.h"
#include "Runtime/Input/HidJoystick.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
constexpr int kReports = 1000;

HidSourceDescription BenchmarkPad()
{
    HidSourceDescription d;
    d.node = "event0";
    d.name = "Bench Pad";
    // Sixteen consecutive key codes, so code minus BTN_TRIGGER gives a button index from 0 to 15.
    for (uint16_t k = 0; k < 16; ++k)
        d.keys.push_back(uint16_t(BTN_TRIGGER + k));
    for (uint16_t code : {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ})
        d.axes.push_back({code, -32768, 32767, 0});
    d.axes.push_back({ABS_HAT0X, -1, 1, 0});
    d.axes.push_back({ABS_HAT0Y, -1, 1, 0});
    return d;
}

std::vector<HidSourceEvent> ReportEvents()
{
    std::vector<HidSourceEvent> events;
    for (int r = 0; r < kReports; ++r)
    {
        // The six axis codes run from 0 to 5 without a gap. The remainder keeps values within the
        // pad's range: report 1, axis 1 gives 97 + 1013 - 32768 = -31658.
        for (uint16_t code = ABS_X; code <= ABS_RZ; ++code)
            events.push_back({EV_ABS, code, int32_t((r * 97 + code * 1013) % 65536 - 32768)});
        events.push_back({EV_ABS, ABS_HAT0X, (r % 3) - 1});
        events.push_back({EV_KEY, uint16_t(BTN_TRIGGER + r % 16), r % 2});
        events.push_back({EV_SYN, SYN_REPORT, 0});
    }
    return events;
}

void BM_HidDeviceReadReports(benchmark::State& state)
{
    InitializeKeyNames();
    ScriptedHidSource source;
    source.Plug(BenchmarkPad(), false);
    SetHidDeviceSource(&source);
    HidDevice device(0);
    // The event0 part is the node name the pad was plugged in under, the same one Push is given
    // below.
    const std::u16string path = u"\\\\?\\HID#VID_0000&PID_0000#event0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    if (!device.Open(path, 0))
    {
        state.SkipWithError("the pad did not open");
        return;
    }
    const std::vector<HidSourceEvent> events = ReportEvents();
    for (auto _ : state)
    {
        source.Push("event0", events);
        const auto start = std::chrono::steady_clock::now();
        device.ReadReports();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(device.GetJoystickState()->axes[0]);
        // Nothing else here drains the button events, so they are dropped after the clock stops to
        // keep the list from growing across iterations.
        device.GetJoystickState()->buttonEvents.clear();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    device.Close();
    // The source is a local, so the pointer to it is cleared before it goes out of scope, and
    // after the device has closed.
    SetHidDeviceSource(nullptr);
    state.SetItemsProcessed(state.iterations() * kReports);
}
BENCHMARK(BM_HidDeviceReadReports)->UseManualTime();

// The same events decoded straight into 20 floats and the button bits.
void BM_PlainEventDecodeReference(benchmark::State& state)
{
    const std::vector<HidSourceEvent> events = ReportEvents();
    float axes[20] = {};
    // Both sets last across iterations, so the first report of a pass is compared with the last
    // one of the pass before.
    std::bitset<32> buttons, previous;
    std::vector<std::pair<int, bool>> changes;
    // A report carries one key event and so adds at most one change; this capacity keeps
    // allocation out of the timed part.
    changes.reserve(kReports);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        int32_t hatX = 0;
        for (const HidSourceEvent& e : events)
        {
            // Maps the 16-bit range onto -1 to 1: -32768 gives -65535 / 65535 = -1, and 32767
            // gives (131070 - 65535) / 65535 = 1.
            if (e.type == EV_ABS && e.code <= ABS_RZ)
                axes[e.code] = float(2 * (int64_t(e.value) + 32768) - 65535) / 65535.0f;
            else if (e.type == EV_ABS && e.code == ABS_HAT0X)
                hatX = e.value;
            else if (e.type == EV_KEY)
                buttons[size_t(e.code - BTN_TRIGGER)] = e.value != 0;
            else if (e.type == EV_SYN)
            {
                // The hat and the button changes take effect at the sync event that ends a report.
                // Slot 6 follows the six axes.
                axes[6] = float(hatX);
                for (size_t b = 0; b < 16; ++b)
                    if (buttons[b] != previous[b])
                        changes.emplace_back(int(b), bool(buttons[b]));
                previous = buttons;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(axes[0]);
        benchmark::DoNotOptimize(changes.data());
        changes.clear();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Items are reports, not single events, in both benchmarks, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kReports);
}
BENCHMARK(BM_PlainEventDecodeReference)->UseManualTime();
} // namespace
