#pragma once
// The parameters of a sound channel, kept while FMOD has not given it a
// channel yet and sent in one go when it has. Each item remembers the last
// value given and whether it still has to be sent.
// Threading: main thread. Errors: FMOD failures are reported through
// ReportSoundChannelError and do not stop the other items.
#include <cstdint>

#include "External/FMOD/SoundLayer.h"

struct SoundChannelParameterBuffer
{
    enum Item : uint32_t
    {
        kPos = 1u << 0,
        kVel = 1u << 1,
        kOrientation = 1u << 2,
        kDopplerLevel = 1u << 3,
        kMinMaxDistance = 1u << 4,
        kPanLevel = 1u << 5,
        kSpread = 1u << 6,
        kGroup = 1u << 7,
        kDelay0 = 1u << 8, // one bit per FMOD delay type, kDelay0 << type
        kPan = 1u << 12,
        kPositionPCM = 1u << 13,
        kPositionMS = 1u << 14,
        kPriority = 1u << 15,
        kReverbProperties = 1u << 16,
        kMute = 1u << 17,
        kLoop = 1u << 18,
        kAnything = 1u << 31,
    };

    FMOD_VECTOR pos{};
    FMOD_VECTOR vel{};
    FMOD_VECTOR orientation{};
    float dopplerlevel = 0.0f;
    float minDist = 0.0f;
    float maxDist = 0.0f;
    float panlevel = 0.0f;
    float spread = 0.0f;
    FMOD::ChannelGroup* group = nullptr;
    unsigned delayhi[FMOD_DELAYTYPE_MAX] = {};
    unsigned delaylo[FMOD_DELAYTYPE_MAX] = {};
    float pan = 0.0f;
    unsigned position_pcm = 0;
    unsigned position_ms = 0;
    int priority = 0;
    FMOD_REVERB_CHANNELPROPERTIES reverbproperties{};
    bool mute = false;
    bool loop = false;
    uint32_t buffered = 0;

    bool IsBuffered(uint32_t item) const { return (buffered & item) != 0; }
    // Marks item buffered (no channel) or sent (a channel).
    void Mark(uint32_t item, bool hasChannel)
    {
        if (hasChannel)
            buffered &= ~item;
        else
            buffered |= item | kAnything;
    }

    // Sends every buffered item in a fixed order, then forgets them.
    void Apply(FMOD::Channel* channel);
};

// The ranges FMOD takes: a pan level in [0, 1], a spread in [0, 360], a
// minimum distance of at least 0 and a maximum of at least that minimum.
float ClampSoundChannelPanLevel(float level);
float ClampSoundChannelSpread(float angle);
void ClampSoundChannelMinMaxDistance(float& minDist, float& maxDist);

// "%s(%d) : Error executing %s (%s)" for a failed FMOD call on a channel.
void ReportSoundChannelError(FMOD_RESULT result, int line, const char* call);
