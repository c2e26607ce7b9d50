#include "Platform/Windows/PlatformServices/PlatformHooks.h"

#include <atomic>

namespace
{
std::atomic<decltype(PlatformHooks::playerIdentity)> s_PlayerIdentity{nullptr};
std::atomic<decltype(PlatformHooks::playerCrashCallback)> s_PlayerCrashCallback{nullptr};
std::atomic<decltype(PlatformHooks::crashRuntimeCodeTest)> s_CrashRuntimeCodeTest{nullptr};
std::atomic<decltype(PlatformHooks::beforeFatalExit)> s_BeforeFatalExit{nullptr};
} // namespace

PlatformHooks GetPlatformHooks()
{
    PlatformHooks hooks;
    hooks.playerIdentity = s_PlayerIdentity.load();
    hooks.playerCrashCallback = s_PlayerCrashCallback.load();
    hooks.crashRuntimeCodeTest = s_CrashRuntimeCodeTest.load();
    hooks.beforeFatalExit = s_BeforeFatalExit.load();
    return hooks;
}

void SetPlatformHooks(const PlatformHooks& hooks)
{
    s_PlayerIdentity.store(hooks.playerIdentity);
    s_PlayerCrashCallback.store(hooks.playerCrashCallback);
    s_CrashRuntimeCodeTest.store(hooks.crashRuntimeCodeTest);
    s_BeforeFatalExit.store(hooks.beforeFatalExit);
}
