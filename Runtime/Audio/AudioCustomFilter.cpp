#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Scene/Behaviour.h"

namespace customfilter
{
const char kReportingFile[] = "Runtime/Audio/AudioCustomFilter";

// Installed by the audio module at set-up, read by the mixer thread.
std::atomic<const ScriptFilterBridge*> s_Bridge{nullptr};
AudioCustomFilter* (*s_Lookup)(Velka::Component&) = nullptr;
void (*s_StopPlayingSource)(void*) = nullptr;

// All script filters share the scripting side's one managed array: the
// read callbacks take turns on this lock.
std::mutex s_FilterLock;

std::vector<AudioCustomFilter*> s_All;

FMOD::System* s_TestSystem = nullptr;

FMOD::System* FilterSystem()
{
    if (s_TestSystem != nullptr)
        return s_TestSystem;
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}
} // namespace customfilter

void SetScriptFilterSystemForTests(FMOD::System* system) { customfilter::s_TestSystem = system; }
void SetScriptFilterBridge(const ScriptFilterBridge* bridge) { customfilter::s_Bridge.store(bridge, std::memory_order_release); }
void SetScriptFilterLookup(AudioCustomFilter* (*lookup)(Velka::Component&)) { customfilter::s_Lookup = lookup; }
AudioCustomFilter* FindScriptFilter(Velka::Component& component)
{
    return customfilter::s_Lookup != nullptr ? customfilter::s_Lookup(component) : nullptr;
}

AudioCustomFilter::AudioCustomFilter(void* owner, Behaviour* behaviour) : m_Owner(owner), m_Behaviour(behaviour)
{
    customfilter::s_All.push_back(this);
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
    customfilter::s_All.erase(std::remove(customfilter::s_All.begin(), customfilter::s_All.end(), this), customfilter::s_All.end());
}

const std::vector<AudioCustomFilter*>& AudioCustomFilter::GetAll() { return customfilter::s_All; }

void AudioCustomFilter::SetStopPlayingSource(void (*stop)(void*)) { customfilter::s_StopPlayingSource = stop; }

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP != nullptr)
        return m_DSP;
    FMOD::System* system = customfilter::FilterSystem();
    if (system == nullptr)
        return nullptr;
    FMOD_DSP_DESCRIPTION description{};
    description.read = &AudioCustomFilter::ReadCallback;
    description.userdata = this;
    FMOD::DSP* made = nullptr;
    if (ReportFMODError(system->createDSP(&description, &made), customfilter::kReportingFile, __LINE__,
                        "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") != FMOD_OK)
        return nullptr;
    m_DSP = made;
    m_DSP->setBypass(true); // until the component is enabled
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr && customfilter::s_StopPlayingSource != nullptr)
        customfilter::s_StopPlayingSource(m_PlayingSource);
    m_PlayingSource = nullptr;
    // The mixer may be inside this filter's callback: setUserData waits for
    // the block, whose callbacks run under the mix lock. The filter lock is
    // not taken here; the callbacks take it inside the mix lock, and the
    // reverse order here could deadlock against them.
    m_DSP->setUserData(nullptr);
    ReportFMODError(m_DSP->release(), customfilter::kReportingFile, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

AudioCustomFilter* AudioCustomFilter::FromDSP(FMOD::DSP* dsp)
{
    void* user = nullptr;
    if (dsp == nullptr || dsp->getUserData(&user) != FMOD_OK || user == nullptr)
        return nullptr;
    // Built-in units carry no user data; the host's effects carry their state, marked by their read callback.
    char name[32] = {};
    dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    return name[0] == '\0' ? static_cast<AudioCustomFilter*>(user) : nullptr;
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const size_t count = size_t(length) * size_t(inChannels);
    std::copy(in, in + count, out); // what the block is when the script does not answer
    std::lock_guard<std::mutex> lock(customfilter::s_FilterLock);
    auto* filter = static_cast<AudioCustomFilter*>(state != nullptr ? state->plugindata : nullptr);
    const ScriptFilterBridge* bridge = customfilter::s_Bridge.load(std::memory_order_acquire);
    if (filter == nullptr || bridge == nullptr || bridge->invoke == nullptr)
        return FMOD_OK;
    if (bridge->isEnabled != nullptr && !bridge->isEnabled(filter->m_Owner))
        return FMOD_OK;
    // A script that threw leaves out as it was: the block passes through.
    bridge->invoke(filter->m_Owner, out, unsigned(count), inChannels);
    return FMOD_OK;
}
