/*
 * Sends what a channel's parameter buffer collected to FMOD once there is a channel to take it.
 * Apply checks one summary bit, then walks the items in a fixed order, clearing each item's bit
 * before its call. The clamp functions bring pan level, spread and distances into range just
 * before sending, so the stored values stay as given.
 */
#include "Runtime/Audio/sound/SoundChannelParameters.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"

void ReportSoundChannelError(FMOD_RESULT result, int line, const char* call)
{
    ReportFMODError(result, "Runtime/Audio/sound/SoundChannel", line, call);
}

float ClampSoundChannelPanLevel(float level) { return std::clamp(level, 0.0f, 1.0f); }

float ClampSoundChannelSpread(float angle) { return std::clamp(angle, 0.0f, 360.0f); }

// The minimum is raised first because the maximum is then held to the corrected minimum: (-5, -2)
// becomes (0, 0) and (10, 3) becomes (10, 10).
void ClampSoundChannelMinMaxDistance(float& minDist, float& maxDist)
{
    minDist = std::max(minDist, 0.0f);
    maxDist = std::max(maxDist, minDist);
}

void SoundChannelParameterBuffer::Apply(FMOD::Channel* channel)
{
    // Mark sets kAnything together with an item's bit, so a buffer untouched since the last Apply
    // is left after this one test.
    if (channel == nullptr || !IsBuffered(kAnything))
        return;
    buffered &= ~kAnything;
    // Each item: when buffered, send it and forget it; a failure is reported
    // and the next item is still sent.
    auto take = [this](uint32_t item) {
        if (!IsBuffered(item))
            return false;
        // The bit goes before the call is made, so a call that fails is not repeated by a later
        // Apply.
        buffered &= ~item;
        return true;
    };
#define VELKA_APPLY_CHANNEL_ITEM(item, call) \
    if (take(item))                          \
    ReportSoundChannelError(call, __LINE__, #call)
    VELKA_APPLY_CHANNEL_ITEM(kMute, channel->setMute(mute));
    if (take(kLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    VELKA_APPLY_CHANNEL_ITEM(kPositionPCM, channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
    // With both positions buffered, the one in milliseconds is sent last and decides where
    // playback starts.
    VELKA_APPLY_CHANNEL_ITEM(kPositionMS, channel->setPosition(position_ms, FMOD_TIMEUNIT_MS));
    VELKA_APPLY_CHANNEL_ITEM(kGroup, channel->setChannelGroup(group));
    VELKA_APPLY_CHANNEL_ITEM(kPriority, channel->setPriority(priority));
    VELKA_APPLY_CHANNEL_ITEM(kReverbProperties, channel->setReverbProperties(&reverbproperties));
    VELKA_APPLY_CHANNEL_ITEM(
        kDelay0 << FMOD_DELAYTYPE_DSPCLOCK_START,
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
    VELKA_APPLY_CHANNEL_ITEM(
        kDelay0 << FMOD_DELAYTYPE_DSPCLOCK_END,
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
    VELKA_APPLY_CHANNEL_ITEM(
        kDelay0 << FMOD_DELAYTYPE_DSPCLOCK_PAUSE,
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
    VELKA_APPLY_CHANNEL_ITEM(kPan, channel->setPan(pan));
    // One set3DAttributes call carries position and velocity together, so sending the position
    // also settles a buffered velocity.
    if (IsBuffered(kPos))
        buffered &= ~kVel;
    VELKA_APPLY_CHANNEL_ITEM(kPos, channel->set3DAttributes(&pos, &vel));
    VELKA_APPLY_CHANNEL_ITEM(kOrientation, channel->set3DConeOrientation(&orientation));
    VELKA_APPLY_CHANNEL_ITEM(kDopplerLevel, channel->set3DDopplerLevel(dopplerlevel));
    // The buffer keeps the values as given; FMOD gets them in its ranges.
    float minSent = minDist, maxSent = maxDist;
    ClampSoundChannelMinMaxDistance(minSent, maxSent);
    VELKA_APPLY_CHANNEL_ITEM(kMinMaxDistance, channel->set3DMinMaxDistance(minSent, maxSent));
    VELKA_APPLY_CHANNEL_ITEM(kPanLevel, channel->set3DPanLevel(ClampSoundChannelPanLevel(panlevel)));
    VELKA_APPLY_CHANNEL_ITEM(kSpread, channel->set3DSpread(ClampSoundChannelSpread(spread)));
#undef VELKA_APPLY_CHANNEL_ITEM
}
