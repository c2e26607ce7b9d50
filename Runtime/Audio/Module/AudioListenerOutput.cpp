/*
 * Puts a DSP on the master channel group and answers requests for the latest samples of one
 * channel from a ring of interleaved frames. The mixer thread runs MasterTap::Read, which fills
 * the ring when it has a MasterTap to write to; ReadListenerOutput copies out of it. Both hold the
 * tap's lock while they touch the ring, its channel count or the frame counter.
 */
#include "Runtime/Audio/Module/AudioListenerOutput.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioManager.h"

namespace audiolisteneroutput
{
struct MasterTap
{
    static constexpr size_t kFrames = 16384;
    std::mutex lock;
    std::vector<float> ring; // kFrames · channels, interleaved
    int channels = 0;
    size_t written = 0; // frames so far

    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        if (inChannels == outChannels)
            std::copy(in, in + size_t(length) * size_t(inChannels), out);
        MasterTap* tap = state != nullptr ? static_cast<MasterTap*>(state->plugindata) : nullptr;
        if (tap == nullptr || inChannels <= 0)
            return FMOD_OK;
        std::lock_guard<std::mutex> guard(tap->lock);
        // A new channel count changes the frame stride, so old samples would be read at wrong
        // offsets; the ring is rebuilt and counting restarts.
        if (tap->channels != inChannels)
        {
            tap->channels = inChannels;
            tap->ring.assign(kFrames * size_t(inChannels), 0.0f);
            tap->written = 0;
        }
        // The counter keeps growing and only its remainder picks the slot: from 16000, a block of
        // 1024 frames fills slots 16000 to 16383 and then continues at slot 0.
        for (unsigned int f = 0; f < length; ++f, ++tap->written)
            std::copy(in + size_t(f) * size_t(inChannels), in + size_t(f + 1) * size_t(inChannels),
                      tap->ring.begin() + std::ptrdiff_t((tap->written % kFrames) * size_t(inChannels)));
        return FMOD_OK;
    }
};

MasterTap s_Tap;
FMOD::DSP* s_TapDSP = nullptr;

void ReleaseTap()
{
    if (s_TapDSP != nullptr)
        s_TapDSP->release();
    s_TapDSP = nullptr;
    std::lock_guard<std::mutex> guard(s_Tap.lock);
    // Zero makes reads return false and forces the next Read with a tap to rebuild the ring.
    s_Tap.channels = 0;
    s_Tap.written = 0;
}
} // namespace audiolisteneroutput

bool EnsureListenerOutputTap(FMOD::System& system, FMOD::ChannelGroup& master)
{
    using namespace audiolisteneroutput;
    if (s_TapDSP != nullptr)
        return true;
    AudioManager::AddSystemParticipant({&ReleaseTap, nullptr});
    FMOD_DSP_DESCRIPTION description{};
    std::snprintf(description.name, sizeof(description.name), "ListenerOutputTap");
    description.read = &MasterTap::Read;
    FMOD::DSP* tap = nullptr;
    if (system.createDSP(&description, &tap) != FMOD_OK || tap == nullptr)
        return false;
    tap->setUserData(&s_Tap);
    if (master.addDSP(tap, nullptr) != FMOD_OK)
    {
        tap->release();
        return false;
    }
    // Set only once the DSP is on the group, so a failed attempt leaves it null and a later call
    // tries again.
    s_TapDSP = tap;
    return true;
}

bool ReadListenerOutput(FMOD::System& system, FMOD::ChannelGroup& master, float* samples, int count, int channel)
{
    using namespace audiolisteneroutput;
    if (count <= 0)
        return false;
    std::fill(samples, samples + count, 0.0f);
    // A tap made by this read has heard nothing yet.
    if (s_TapDSP == nullptr)
    {
        EnsureListenerOutputTap(system, master);
        return false;
    }
    std::lock_guard<std::mutex> guard(s_Tap.lock);
    const int channels = s_Tap.channels;
    if (channels <= 0 || channel < 0 || channel >= channels)
        return false;
    // With count 1024 and 300 frames written, 300 are copied after 724 zeros.
    const size_t frames = std::min({size_t(count), MasterTap::kFrames, s_Tap.written});
    const size_t skip = size_t(count) - frames; // not mixed yet: zeros first
    for (size_t i = 0; i < frames; ++i)
    {
        // Oldest first: with 20000 written and 1024 wanted, slots run from 2592 to 3615.
        const size_t frame = (s_Tap.written - frames + i) % MasterTap::kFrames;
        samples[skip + i] = s_Tap.ring[frame * size_t(channels) + size_t(channel)];
    }
    return true;
}
