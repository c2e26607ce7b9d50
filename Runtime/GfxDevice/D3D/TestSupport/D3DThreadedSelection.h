#pragma once
// Device selection as a two-core machine with no build settings makes it,
// where `hasOption` says which command-line options are given: with
// "-force-gfx-mt" among them the device runs behind the threaded client.
#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/GfxDevice/RendererSelection.h"

inline void SetThreadedD3DSelectionSources(bool (*hasOption)(std::string_view name))
{
    GfxDeviceSelectionSources sources;
    sources.hasOption = hasOption;
    sources.processorCount = [] { return 2; };
    sources.graphicsAPIs = [](std::vector<int32_t>& out) {
        out.clear();
        return true;
    };
    SetGfxDeviceSelectionSourcesForTests(sources);
}
