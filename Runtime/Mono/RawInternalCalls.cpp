#include "Runtime/Mono/RawInternalCalls.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Runtime/Mono/MonoFunctions.h"

namespace
{
// Each checked against its body and everything the body reaches: plain
// reads and writes of engine state, short locks nobody holds across a call
// into the runtime (the random generator's), and raising. Left out on
// purpose: SystemInfo.processorCount (reads the system's processor files on
// every call), AudioSource.volume (takes the mixer's lock, which the mixing
// thread holds while script filters run), the Animator's parameter setters
// (they log a missing parameter, and the log writes and calls the script
// log callback), Resources.Load (loads; its loaded-object answer is listed).
constexpr std::string_view kRawInternalCallNames[] = {
    "VelkaEngine.AnimationCurve::Evaluate",
    "VelkaEngine.Component::GetComponentFastPath",
    "VelkaEngine.Component::get_gameObject",
    "VelkaEngine.Component::get_transform",
    "VelkaEngine.CullingGroup::GetDistance",
    "VelkaEngine.CullingGroup::IsVisible",
    "VelkaEngine.Event::GetTypeForControl",
    "VelkaEngine.Event::get_rawType",
    "VelkaEngine.Event::get_type",
    "VelkaEngine.GUIUtility::GetControlID",
    "VelkaEngine.GameObject::GetComponentFastPath",
    "VelkaEngine.GameObject::get_transform",
    "VelkaEngine.Random::RandomRangeInt",
    "VelkaEngine.Random::Range",
    "VelkaEngine.Random::get_seed",
    "VelkaEngine.Random::get_value",
    "VelkaEngine.Random::set_seed",
    "VelkaEngine.Resources::TryLoadLoaded",
    "VelkaEngine.Time::get_deltaTime",
    "VelkaEngine.Time::get_fixedDeltaTime",
    "VelkaEngine.Time::get_fixedTime",
    "VelkaEngine.Time::get_frameCount",
    "VelkaEngine.Time::get_maximumDeltaTime",
    "VelkaEngine.Time::get_realtimeSinceStartup",
    "VelkaEngine.Time::get_renderedFrameCount",
    "VelkaEngine.Time::get_smoothDeltaTime",
    "VelkaEngine.Time::get_time",
    "VelkaEngine.Time::get_timeScale",
    "VelkaEngine.Time::get_timeSinceLevelLoad",
    "VelkaEngine.Time::get_unscaledDeltaTime",
    "VelkaEngine.Time::get_unscaledTime",
    "VelkaEngine.Transform::INTERNAL_get_localEulerAngles",
    "VelkaEngine.Transform::INTERNAL_get_localPosition",
    "VelkaEngine.Transform::INTERNAL_get_localRotation",
    "VelkaEngine.Transform::INTERNAL_get_localScale",
    "VelkaEngine.Transform::INTERNAL_get_localToWorldMatrix",
    "VelkaEngine.Transform::INTERNAL_get_lossyScale",
    "VelkaEngine.Transform::INTERNAL_get_position",
    "VelkaEngine.Transform::INTERNAL_get_rotation",
    "VelkaEngine.Transform::INTERNAL_get_worldToLocalMatrix",
    "VelkaEngine.Transform::INTERNAL_set_localEulerAngles",
    "VelkaEngine.Transform::INTERNAL_set_localPosition",
    "VelkaEngine.Transform::INTERNAL_set_localRotation",
    "VelkaEngine.Transform::INTERNAL_set_localScale",
    "VelkaEngine.Transform::INTERNAL_set_position",
    "VelkaEngine.Transform::INTERNAL_set_rotation",
};
constexpr int kRawInternalCallCount = int(std::size(kRawInternalCallNames));
static_assert(std::is_sorted(std::begin(kRawInternalCallNames), std::end(kRawInternalCallNames)), "the raw names stay in byte order");
static_assert(std::adjacent_find(std::begin(kRawInternalCallNames), std::end(kRawInternalCallNames)) == std::end(kRawInternalCallNames),
              "each raw name once");

// Main thread only (registration), read by tests afterwards.
bool s_RegisteredRaw[kRawInternalCallCount] = {};

int RawIndexOf(const char* name)
{
    if (name == nullptr)
        return -1;
    const std::string_view key(name);
    const std::string_view* found = std::lower_bound(std::begin(kRawInternalCallNames), std::end(kRawInternalCallNames), key);
    return found != std::end(kRawInternalCallNames) && *found == key ? int(found - std::begin(kRawInternalCallNames)) : -1;
}
} // namespace

bool IsRawInternalCall(const char* name) { return RawIndexOf(name) >= 0; }

int GetRawInternalCallCount() { return kRawInternalCallCount; }

const char* GetRawInternalCallName(int index)
{
    // Each view is a whole literal, so its data ends in a null.
    return index >= 0 && index < kRawInternalCallCount ? kRawInternalCallNames[index].data() : nullptr;
}

bool WasRegisteredRaw(int index) { return index >= 0 && index < kRawInternalCallCount && s_RegisteredRaw[index]; }

bool AreRawInternalCallsActive() { return monoapi::mono_dangerous_add_raw_internal_call != nullptr; }

void AddInternalCallToRuntime(const char* name, const void* function)
{
    const int index = AreRawInternalCallsActive() ? RawIndexOf(name) : -1;
    if (index < 0)
    {
        monoapi::mono_add_internal_call(name, function);
        return;
    }
    monoapi::mono_dangerous_add_raw_internal_call(name, function);
    s_RegisteredRaw[index] = true;
}

RawCallBlockingScope::RawCallBlockingScope()
{
    m_Entered = AreRawInternalCallsActive() && monoapi::mono_threads_enter_gc_safe_region_unbalanced != nullptr &&
                monoapi::mono_threads_exit_gc_safe_region_unbalanced != nullptr;
    // (The cookie is null when the runtime suspends threads preemptively.)
    if (m_Entered)
        m_Cookie = monoapi::mono_threads_enter_gc_safe_region_unbalanced(&m_StackMark);
}

RawCallBlockingScope::~RawCallBlockingScope()
{
    if (m_Entered)
        monoapi::mono_threads_exit_gc_safe_region_unbalanced(m_Cookie, &m_StackMark);
}
