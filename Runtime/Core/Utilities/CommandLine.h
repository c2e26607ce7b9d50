#pragma once
// The process's argument vector, kept once at start-up, and option queries on
// it. An option is one argument "-name" (ASCII letters compared without case);
// its values are the following arguments up to the next one beginning with
// "-"; only the first occurrence counts.
//
// Threading: SetupCommandLineFlags runs once on the main thread before any
// query; queries may then come from any thread. Ownership: the vector is not
// copied and must live for the whole process. Errors: none; an absent option
// reads as false or empty.
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

// Keeps the vector, sets the batch-mode, automated and unit-test flags and
// applies "stackTraceLogType" ("None", "ScriptOnly" or "Full", exact case).
void SetupCommandLineFlags(int argc, const char* const* argv);

bool HasARGV(std::string_view name);
std::vector<VelkaStr> GetValuesForARGV(std::string_view name);
// The first value, or the empty string.
VelkaStr GetFirstValueForARGV(std::string_view name);

bool IsBatchmode();
// False in batch mode and in automated mode.
bool IsHumanControllingUs();
bool IsRunningUnitTests();
