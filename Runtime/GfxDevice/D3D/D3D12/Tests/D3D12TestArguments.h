#pragma once
// Sets the player's command line for one case: "player" and the options.
// The vectors live for the process, as SetupCommandLineFlags asks.
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"

inline void SetD3D12TestArguments(std::vector<std::string> options)
{
    static std::deque<std::vector<std::string>> s_Strings;
    static std::deque<std::vector<const char*>> s_Vectors;
    options.insert(options.begin(), "player");
    s_Strings.push_back(std::move(options));
    std::vector<const char*> argv;
    for (const std::string& text : s_Strings.back())
        argv.push_back(text.c_str());
    s_Vectors.push_back(argv);
    SetupCommandLineFlags(static_cast<int>(s_Vectors.back().size()), s_Vectors.back().data());
}
