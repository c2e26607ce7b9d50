#pragma once
// Sets the player's command line for one case of either Direct3D device:
// "player" and the options.
// The vectors live for the process, as SetupCommandLineFlags asks.
//
// The device is pinned to lavapipe: unless the case names its own "-gpu",
// "-gpu" with lavapipe's adapter index comes first, since the default
// adapter 0 is a hardware device wherever one is installed. Without
// lavapipe the case fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "Runtime/Core/Utilities/CommandLine.h"

inline void SetD3DTestArguments(std::vector<std::string> options)
{
    static std::deque<std::vector<std::string>> s_Strings;
    static std::deque<std::vector<const char*>> s_Vectors;
    if (std::find(options.begin(), options.end(), "-gpu") == options.end())
    {
        int lavapipe = FindLavapipeTestAdapterIndex();
        if (lavapipe < 0)
            ADD_FAILURE() << "lavapipe must be installed (mesa-vulkan-drivers)";
        options.insert(options.begin(), {"-gpu", std::to_string(std::max(lavapipe, 0))});
    }
    options.insert(options.begin(), "player");
    s_Strings.push_back(std::move(options));
    std::vector<const char*> argv;
    for (const std::string& text : s_Strings.back())
        argv.push_back(text.c_str());
    s_Vectors.push_back(argv);
    SetupCommandLineFlags(static_cast<int>(s_Vectors.back().size()), s_Vectors.back().data());
}
