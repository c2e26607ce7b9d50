#pragma once
// Ordered start-up and shut-down of engine globals. Static constructors only
// register (never allocate); the player's start-up runs every init sorted by
// order value, its shutdown every cleanup in reverse. Registration happens
// during static construction; the run operations on the main thread.

using InitAndCleanupFunc = void (*)(void* userData);

inline constexpr int kMaxInitAndCleanupEntries = 350;

// Appends an entry; either function may be null. The 351st registration ends
// the process with exit code -1.
void AddInitAndCleanupCallbacks(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order, void* userData);
void RunInitCallbacks();
void RunCleanupCallbacks();

// The static form most globals use: `static InitAndCleanupRegistration s_Reg(init, cleanup, order);`
struct InitAndCleanupRegistration
{
    InitAndCleanupRegistration(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order = 0, void* userData = nullptr)
    {
        AddInitAndCleanupCallbacks(init, cleanup, order, userData);
    }
};
