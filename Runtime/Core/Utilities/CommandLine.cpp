/*
 * Answers option queries by scanning the argument vector that SetupCommandLineFlags stores. The
 * batch-mode, automated and unit-test answers are computed there once and only read afterwards,
 * while other queries scan the vector again on every call.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_IsBatchmode = false;
bool s_IsAutomated = false;
bool s_IsRunningUnitTests = false;

VelkaStr OptionText(std::string_view name)
{
    VelkaStr option;
    option.reserve(name.size() + 1);
    option += '-';
    option.append(name);
    return option;
}

// Compares the whole argument, so "-batchmodeX" does not match "batchmode"; a null argument
// matches nothing.
bool IsOption(const char* argument, const VelkaStr& option) { return argument != nullptr && StrICmp(argument, option.c_str()) == 0; }
}

void SetupCommandLineFlags(int argc, const char* const* argv)
{
    // The vector must be stored before the HasARGV calls below, which read it. A null vector or a
    // count below 1 becomes a count of 0, so the scans find nothing.
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_IsBatchmode = HasARGV("batchmode");
    s_IsAutomated = HasARGV("automated");
    s_IsRunningUnitTests = HasARGV("runUnitTests");
    if (HasARGV("stackTraceLogType"))
    {
        VelkaStr value = GetFirstValueForARGV("stackTraceLogType");
        // A missing or unknown value leaves the current log type unchanged.
        if (value == "None")
            SetStackTraceLogType(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogType(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogType(kStackTraceLogFull);
    }
}

bool HasARGV(std::string_view name)
{
    VelkaStr option = OptionText(name);
    for (int i = 0; i < s_Argc; ++i)
        if (IsOption(s_Argv[i], option))
            return true;
    return false;
}

// For "-a x y -b z", the name "a" gives x and y. A value such as "-5" also ends the list, because
// only the first character is tested.
std::vector<VelkaStr> GetValuesForARGV(std::string_view name)
{
    std::vector<VelkaStr> values;
    VelkaStr option = OptionText(name);
    bool found = false;
    for (int i = 0; i < s_Argc; ++i)
    {
        const char* argument = s_Argv[i];
        if (argument == nullptr)
            break;
        if (!found)
            found = IsOption(argument, option);
        else if (argument[0] == '-')
            break;
        else
            values.emplace_back(argument);
    }
    return values;
}

VelkaStr GetFirstValueForARGV(std::string_view name)
{
    // An option without values gives the same empty string as an absent one; HasARGV tells them
    // apart.
    std::vector<VelkaStr> values = GetValuesForARGV(name);
    return values.empty() ? VelkaStr() : values.front();
}

bool IsBatchmode() { return s_IsBatchmode; }
bool IsHumanControllingUs() { return !(s_IsBatchmode || s_IsAutomated); }
bool IsRunningUnitTests() { return s_IsRunningUnitTests; }
