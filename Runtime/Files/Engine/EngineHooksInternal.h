#pragma once
// What the engine start-up and the scene replacement both need of the host's
// hooks and of objects' hide flags; private to this library.

// The hide flag that keeps an object out of saving and scene unloading.
inline constexpr int kHideFlagDontSave = 4;

// Hooks the host leaves unset are skipped.
template<class F>
void RunHook(F* hook)
{
    if (hook != nullptr)
        hook();
}
