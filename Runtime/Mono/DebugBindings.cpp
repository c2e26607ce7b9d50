/*
 * Turns script log calls into entries of the engine's log and answers the developer console and
 * debug build queries. A context object is reduced to its instance ID before it reaches the log.
 * Script messages carry one fixed file and line, and a mode chosen by ScriptLogMode. The console
 * calls look up the GUI module each time, so they work with or without it.
 */
#include "Runtime/Mono/DebugBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Managers/BuildSettings.h"

namespace
{
// Entries a script logged; the writer gives the bit no meaning of its own.
constexpr int kScriptLogEntry = 0x4000;
// The generated bindings' place, as the log shows it for every script entry.
constexpr const char* kScriptLogFile = "artifacts/generated/common/runtime/VelkaEngineDebugBindings.gen";
constexpr int kScriptLogLine = 64;
} // namespace

// Level 1, for example, gives kWarning | 0x4000. The default branch takes 3 and also negative or
// larger numbers, so no level is left without a mode.
int ScriptLogMode(int level)
{
    switch (level)
    {
    case 0: return kLogLine | kScriptLogEntry;
    case 1: return kWarning | kScriptLogEntry;
    case 2: return kErrorWithLocation | kScriptLogEntry;
    default: return kAssertBit200000 | kScriptLogEntry;
    }
}

namespace
{
// Yields 0 for a null context, so the wrapper lookup runs only with a real object.
int InstanceIDOf(MonoObject* context) { return context != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(context) : 0; }

void Debug_Internal_Log(int level, ICallString message, MonoObject* context)
{
    // The converted text is kept in a local because c_str() points into it and must stay valid
    // through the log call.
    const VelkaStr text = message.AsUTF8();
    DebugStringToFile(text.c_str(), 0, kScriptLogFile, kScriptLogLine, ScriptLogMode(level), InstanceIDOf(context));
}

void Debug_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    Scripting::LogException(exception, InstanceIDOf(context), VelkaStr());
}

// The text is an argument to a fixed format, so a percent sign in it is printed as it stands.
void Debug_WriteLineToLogFile(ICallString text) { printf_console("%s\n", text.AsUTF8().c_str()); }

bool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // While there are no build settings the answer is false.
    return settings != nullptr && settings->GetFlag(BuildSettings::kIsDebugBuild);
}

// The developer console belongs to the immediate-mode GUI; without its
// module nothing happens and the console is never visible.
void Debug_ClearDeveloperConsole()
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->ClearDeveloperConsole();
}
bool Debug_get_developerConsoleVisible()
{
    IIMGUI* gui = GetIIMGUI();
    return gui != nullptr && gui->GetDeveloperConsoleVisible();
}
void Debug_set_developerConsoleVisible(bool visible)
{
    if (IIMGUI* gui = GetIIMGUI())
        gui->SetDeveloperConsoleVisible(visible);
}
void Debug_OpenConsoleFile() { OpenLogFileInShell(); }
} // namespace

// DrawLine, Break and DebugBreak are bound to a shared empty function, so scripts that call them
// still find an entry.
#define VELKA_DEBUG_BINDINGS_LIST(X)                                                       \
    X("VelkaEngine.Debug::INTERNAL_CALL_DrawLine", SharedInternalCall::DoNothing)          \
    X("VelkaEngine.Debug::Break", SharedInternalCall::DoNothing)                           \
    X("VelkaEngine.Debug::DebugBreak", SharedInternalCall::DoNothing)                      \
    X("VelkaEngine.Debug::Internal_Log", Debug_Internal_Log)                               \
    X("VelkaEngine.Debug::Internal_LogException", Debug_Internal_LogException)             \
    X("VelkaEngine.Debug::ClearDeveloperConsole", Debug_ClearDeveloperConsole)             \
    X("VelkaEngine.Debug::get_developerConsoleVisible", Debug_get_developerConsoleVisible) \
    X("VelkaEngine.Debug::set_developerConsoleVisible", Debug_set_developerConsoleVisible) \
    X("VelkaEngine.Debug::WriteLineToLogFile", Debug_WriteLineToLogFile)                   \
    X("VelkaEngine.Debug::get_isDebugBuild", Debug_get_isDebugBuild)                       \
    X("VelkaEngine.Debug::OpenConsoleFile", Debug_OpenConsoleFile)
VELKA_INTERNAL_CALL_TABLE(kDebugBindings, VELKA_DEBUG_BINDINGS_LIST)
#undef VELKA_DEBUG_BINDINGS_LIST
