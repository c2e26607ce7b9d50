/*
 * Turns a mixer constant into a live graph of FMOD groups and DSP units and drives it frame by
 * frame. Create builds groups, side-chain buffers and unit chains, then runs a first Update. Each
 * Update blends the source values towards a snapshot or a weighted mix, lays exposed overrides on
 * top and passes on only the parameters that changed. The read callbacks run on FMOD's mixing side
 * and take gains, wet levels and flags through relaxed atomics in the runtime's records. The
 * master's level detector feeds back the other way, so that Update can switch off a silent mixer.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
const char kMixerRuntimeFile[] = "Runtime/Audio/mixer/AudioMixerRuntime.cpp";

// Logs a failure and lets the caller go on; most calls here ignore the result, so one failing FMOD
// call does not stop the rest of the work.
bool MixerCheckFMOD(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return true;
    printf_console("FMOD error in %s line %d: code=%s (%d)\n", kMixerRuntimeFile, line, FMOD_ErrorString(result), int(result));
    return false;
}
// A macro rather than a direct call, so that __LINE__ gives the line of the failing call.
#define MIXER_CHECK(call) MixerCheckFMOD((call), __LINE__)

inline float MixerLerp(float a, float b, float t) { return a + (b - a) * t; }

// The terminator is left out of the hash. Stored snapshot and parameter hashes are compared with
// this value, so they must be made the same way. The name must not be null.
uint32_t MixerNameHash(const char* name) { return CRC32(name, std::strlen(name)); }

// Copies or ramps the block by the record's gain; runs the level detector.
FMOD_RESULT MixerFaderRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    return MixerFaderProcess(state, in, out, length, inChannels, outChannels);
}

// A plain mixing unit: what comes in goes out.
FMOD_RESULT MixerPassThroughRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int)
{
    std::copy(in, in + size_t(length) * size_t(inChannels), out);
    return FMOD_OK;
}

struct MixerSendUnitData
{
    MixerEffectRecord* record;
    size_t bufferValues;
};

// Passes the signal through unchanged and adds a scaled copy to the buffer of its target. It adds
// rather than writes, so several sends can feed one target; the target empties the buffer after
// use.
FMOD_RESULT MixerSendRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(state->plugindata);
    const size_t values = size_t(length) * size_t(inChannels);
    std::copy(in, in + values, out);
    if (record.sideChain == nullptr || values == 0)
        return FMOD_OK;
    const float wet = record.wetLevel.load(std::memory_order_relaxed);
    // The level is ramped over the block to avoid a click. The step is per value, not per frame:
    // going from 0.2 to 1.0 over 4 values uses 0.4, 0.6, 0.8 and 1.0.
    const float step = (wet - record.lastSendLevel) / float(values);
    float g = record.lastSendLevel;
    for (size_t i = 0; i < values; ++i)
    {
        g += step;
        record.sideChain[i] += in[i] * g;
    }
    // Stores the exact target, so rounding in the summed steps does not build up from block to
    // block.
    record.lastSendLevel = wet;
    return FMOD_OK;
}

// Needs a side-chain buffer and does not test for one: Create makes no receive unit without it.
FMOD_RESULT MixerReceiveRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(state->plugindata);
    const size_t values = size_t(length) * size_t(inChannels);
    for (size_t i = 0; i < values; ++i)
        out[i] = in[i] + record.sideChain[i];
    // The sends of the next block add into an empty buffer.
    std::fill(record.sideChain, record.sideChain + values, 0.0f);
    return FMOD_OK;
}
} // namespace

// ---- the ducking compressor ----

namespace
{
// The three tables and the p[] indices in MixerDuckRead share one order, so a parameter added or
// moved must change in all of them.
const char* const kDuckParameterNames[7] = {"Threshold", "Ratio", "Attack Time", "Release Time", "Make-up Gain", "Knee", "Sidechain Mix"};
// Each row is minimum, maximum and default, as Create copies them into the parameter descriptions.
const float kDuckParameterRange[7][3] = {{-80, 0, -10}, {0.2f, 10, 2}, {0, 10, 0.1f}, {0, 10, 0.3f}, {-80, 40, 0}, {0, 50, 10}, {0, 1, 1}};
const char* const kDuckParameterUnits[7] = {"dB", "%", "s", "s", "dB", "dB", "%"};

// State of one ducking unit. The parameters are atomic because setters and the read callback may
// run on different threads; envelope and gain are carried from one block to the next by the
// callback.
struct MixerDuckState
{
    float envelope = 0.0f;
    float gain = 0.0f;
    std::atomic<float> parameters[7];
    float* sideChain = nullptr;
    int sampleRate = 48000;
};

// A compressor whose detector can listen to the side chain instead of its own input. For each
// value it follows the power of the detector signal, compares it with the threshold and scales the
// input by the resulting gain.
FMOD_RESULT MixerDuckRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    MixerDuckState& duck = *static_cast<MixerDuckState*>(state->plugindata);
    // One copy per block keeps every value in the block on the same settings, even when a setter
    // runs meanwhile.
    float p[7];
    for (int i = 0; i < 7; ++i)
        p[i] = duck.parameters[i].load(std::memory_order_relaxed);
    // The loop advances one interleaved value at a time, so times are counted in values: 0.1 s at
    // 48000 Hz in stereo is 9600 steps.
    const double rate = double(duck.sampleRate) * inChannels;
    const double base = 0.009999990463256836;
    const double attackSamples = p[2] * rate, releaseSamples = p[3] * rate;
    // With this coefficient about 1% of the distance to a steady input is left after the attack
    // time. A time of 0 gives 1, so the envelope jumps at once and the division by zero is
    // avoided.
    const double attack = attackSamples > 0.0 ? 1.0 - std::pow(base, 1.0 / attackSamples) : 1.0;
    const double release = releaseSamples > 0.0 ? 1.0 - std::pow(base, 1.0 / releaseSamples) : 1.0;
    const double makeup = std::pow(10.0, 0.05 * p[4]);
    // The envelope is a power, so the threshold is turned into a power factor; after scaling, 1.0
    // means exactly at the threshold.
    const double scale = std::pow(10.0, -0.1 * p[0]);
    const double kneeStart = std::pow(10.0, -0.1 * p[5]);
    // The exponent turns power above the threshold into an amplitude gain. Ratio 2 gives -0.25: a
    // signal 20 dB over has v = 100, and 100 to the power -0.25 is about 0.316, or 10 dB less.
    const double e = (1.0 / p[1] - 1.0) * 0.5;
    // Chosen so that the knee meets the straight part: at p[5] dB over the threshold both formulas
    // give the same gain. A knee of 0 divides by 1 instead.
    const double kneeFactor = e * 0.025 / (p[5] > 0.0f ? p[5] : 1.0);
    const size_t values = size_t(length) * size_t(inChannels);
    double envelope = duck.envelope, gain = duck.gain;
    for (size_t i = 0; i < values; ++i)
    {
        const double side = duck.sideChain != nullptr ? duck.sideChain[i] : 0.0;
        // Sidechain Mix 0 listens to the input alone and 1 to the side chain alone. Without a
        // buffer the side signal counts as silence, not as the input.
        double x = in[i] + (side - in[i]) * p[6];
        // The small constants here and in the next step keep the power above zero, so the envelope
        // does not sink into very small, slow floats.
        x = x * x + 1e-11;
        envelope += (x - envelope) * (x > envelope ? attack : release) + 1e-16;
        const double v = envelope * scale;
        gain = makeup;
        // Three regions: below the knee only the make-up gain applies, inside it the reduction
        // grows with the square of the distance from the knee's start, and above it the full ratio
        // holds.
        if (v >= kneeStart)
        {
            if (v < 1.0 / kneeStart)
            {
                const double d = 10.0 * std::log10(v) + p[5];
                gain *= std::pow(10.0, d * d * kneeFactor);
            }
            else
                gain *= std::pow(v, e);
        }
        out[i] = float(in[i] * gain);
    }
    duck.envelope = float(envelope);
    duck.gain = float(gain);
    // Emptied even though the mix may have ignored it, because sends keep adding to this buffer
    // block after block.
    if (duck.sideChain != nullptr)
        std::fill(duck.sideChain, duck.sideChain + values, 0.0f);
    return FMOD_OK;
}

// An index outside the table is ignored without an error, and the value is stored without clamping
// to the range table.
FMOD_RESULT MixerDuckSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    if (index >= 0 && index < 7)
        static_cast<MixerDuckState*>(state->plugindata)->parameters[index].store(value, std::memory_order_relaxed);
    return FMOD_OK;
}

// Besides the seven settings it answers two read-only meters. The envelope is a power and takes 10
// times the logarithm; the gain is an amplitude and takes 20 times.
FMOD_RESULT MixerDuckGetParameter(FMOD_DSP_STATE* state, int index, float* value, char*)
{
    const MixerDuckState& duck = *static_cast<const MixerDuckState*>(state->plugindata);
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (index >= 0 && index < 7)
        *value = duck.parameters[index].load(std::memory_order_relaxed);
    else if (index == 7) // the detector level, dB
        *value = 10.0f * std::log10(duck.envelope);
    else if (index == 8) // the gain applied, dB
        *value = 20.0f * std::log10(duck.gain);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

// The unit owns its MixerDuckState once creation has succeeded, so this is the one place that
// frees it after that.
FMOD_RESULT MixerDuckRelease(FMOD_DSP_STATE* state)
{
    delete static_cast<MixerDuckState*>(state->plugindata);
    return FMOD_OK;
}
} // namespace

// Fast power of two: the whole part goes straight into the exponent bits and a quadratic covers
// the fraction. For 1.5 the power is 2 and the curve gives about 1.4206, so the result is about
// 2.841 against a true 2.828.
float MixerFastExp2(float x)
{
    // Within the exponents a float holds; NaN goes to the bottom.
    if (!(x > -127.0f))
        x = -127.0f;
    else if (x > 127.0f)
        x = 127.0f;
    const float i = std::floor(x);
    const float f = x - i;
    // At -127 the exponent field becomes 0, so the power and with it the result are exactly 0; at
    // 127 it is 254, the largest finite exponent.
    uint32_t bits = uint32_t(int32_t(i) + 127) << 23;
    float power;
    std::memcpy(&power, &bits, sizeof(power));
    // The curve is 1 at f = 0 and about 2 at f = 1, so neighbouring octaves join without a step.
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * power;
}

// Splits the float into exponent and mantissa and fits a cubic to the mantissa. For 6 the exponent
// is 2 and m is 0.5, which gives about 2.585. The sign bit is dropped, and 0 gives -127 rather
// than minus infinity.
float MixerFastLog2(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const float e = float(int32_t((bits >> 23) & 0xFF) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &bits, sizeof(m));
    m -= 1.0f;
    return e + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}

// -80 dB and below is true silence, which lets IsBypassed compare with exactly 0. 0 dB gives
// exactly 1, and -20 dB gives about 0.1005 because of the approximation.
float MixerDecibelsToLinear(float decibels) { return decibels <= -80.0f ? 0.0f : MixerFastExp2(decibels * 0.05f * 3.322996f); }

// Gives one parameter's value at progress t. From -80 to 0 at t = 0.25, linear gives -60,
// smoothstep -67.5, squared -75 and square root -40.
float MixerTransitionCurve(uint32_t type, float source, float target, float t)
{
    // Equal ends skip the curve, so the value stays exact, and two equal infinities do not turn
    // into NaN.
    if (source == target)
        return target;
    switch (type)
    {
    case kMixerTransitionLinear: return MixerLerp(source, target, t);
    case kMixerTransitionSmoothstep:
    {
        const float c = std::clamp(t, 0.0f, 1.0f);
        return MixerLerp(source, target, 3.0f * c * c - 2.0f * c * c * c);
    }
    case kMixerTransitionSquared: return MixerLerp(source, target, t * t);
    case kMixerTransitionSquareRoot: return MixerLerp(source, target, std::sqrt(t));
    // The start wall jumps as soon as any progress is made, the end wall only when the transition
    // is complete.
    case kMixerTransitionBrickwallStart: return t > 1e-9f ? target : source;
    case kMixerTransitionBrickwallEnd: return t < 1.0f ? source : target;
    default: return 0.0f;
    }
}

// Applies the group's gain and, when asked, measures the result. Expects plugindata to hold a
// MixerFaderRecord that outlives the unit.
FMOD_RESULT MixerFaderProcess(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    MixerFaderRecord& record = *static_cast<MixerFaderRecord*>(state->plugindata);
    const uint32_t flags = record.flags.load(std::memory_order_relaxed);
    const float target = record.targetGain.load(std::memory_order_relaxed);
    const size_t channels = size_t(inChannels);
    // A target within 0.001 of 1 counts as unity and the block is copied without scaling. The
    // length test also protects the division below.
    if ((flags & MixerFaderRecord::kApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && length != 0)
    {
        const float start = record.currentGain;
        const float step = (target - start) / float(length);
        float g = start;
        for (unsigned int f = 0; f < length; ++f)
        {
            // Computed from the start for each frame, so rounding does not add up, and one gain
            // serves all channels of a frame. A move from 0 to 1 over 4 frames uses 0, 0.25, 0.5
            // and 0.75, and the last one is where the next block starts.
            g = start + float(f) * step;
            for (size_t c = 0; c < channels; ++c)
                out[f * channels + c] = in[f * channels + c] * g;
        }
        record.currentGain = g;
    }
    else
        std::copy(in, in + size_t(length) * channels, out);
    if ((flags & MixerFaderRecord::kDetectLevel) != 0)
    {
        // The detector's record may differ from the one that carries the gain: Create points the
        // master's embedded fader at the master's level record.
        MixerFaderRecord& detector = *record.detector;
        float level = detector.level.load(std::memory_order_relaxed);
        for (unsigned int f = 0; f < length; ++f)
        {
            float d = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                d = std::max(d, std::fabs(out[f * channels + c]));
            // Follows the squared peak over the channels, taken from the output after the gain, so
            // a faded-down mixer counts as quiet. The added constant keeps the level from decaying
            // into denormal floats.
            level += (d * d - level) * detector.coefficient + 1e-16f;
        }
        detector.level.store(level, std::memory_order_relaxed);
        int32_t holdOff = detector.holdOff.load(std::memory_order_relaxed);
        if (holdOff > 0)
            detector.holdOff.compare_exchange_strong(holdOff, std::max<int32_t>(0, holdOff - int32_t(length)), std::memory_order_relaxed);
    }
    return FMOD_OK;
}

// ---- creation and release ----

float CalculateSmoothingCoefficient(float level, float samples);

// Makes a gain unit tied to the given record, or returns null. The unit keeps the record's
// address, so the vectors of records must not be resized while units exist. It starts bypassed;
// Create switches it on when the graph is complete.
FMOD::DSP* AudioMixerRuntime::CreateFader(FMOD::System* system, MixerFaderRecord& record, const char* name)
{
    FMOD_DSP_DESCRIPTION description{};
    std::snprintf(description.name, sizeof(description.name), "%s", name);
    description.read = &MixerFaderRead;
    FMOD::DSP* dsp = nullptr;
    if (!MIXER_CHECK(system->createDSP(&description, &dsp)))
        return nullptr;
    MIXER_CHECK(dsp->setUserData(&record));
    MIXER_CHECK(dsp->setBypass(true));
    return dsp;
}

// Builds the whole graph, or returns null without a system, groups or snapshots. The constant must
// have passed validation, since its indices are used unchecked. An FMOD failure further on is
// logged and leaves a null entry, which later code tests before use. Release undoes the work.
AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& c, FMOD::System* system, int startSnapshot, bool suspendEnabled)
{
    if (system == nullptr || c.groupCount == 0 || c.snapshotCount == 0)
        return nullptr;
    // A start index outside the range is pulled to the nearest snapshot rather than refused.
    startSnapshot = std::clamp(startSnapshot, 0, int(c.snapshotCount) - 1);
    const uint32_t parameters = c.GetParameterCount();
    AudioMixerRuntime* r = new AudioMixerRuntime(c);
    r->m_System = system;
    r->m_Groups.assign(c.groupCount, nullptr);
    r->m_LevelDSPs.assign(c.groupCount, nullptr);
    // The records hold atomics and cannot be copied, so whole vectors are built at full size and
    // moved in, where assign would not compile.
    r->m_Faders = std::vector<MixerFaderRecord>(c.groupCount);
    r->m_Levels = std::vector<MixerFaderRecord>(c.groupCount);
    r->m_Effects = std::vector<MixerEffectRecord>(c.effectCount);
    r->m_Muted.assign(c.groupCount, 0);

    // This group is muted for good and has two uses: it is the master's parent until ConnectOutput
    // gives it another, and it is what GetGroupChannelGroup returns for a muted group.
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &r->m_MuteGroup));
    if (r->m_MuteGroup != nullptr)
        MIXER_CHECK(r->m_MuteGroup->setMute(true));
    int rate = 0, channels = 0;
    MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr));
    // When the format query fails or reports nothing, 48000 Hz and 8 channels stand in, so that
    // buffer sizes and times stay non-zero.
    r->m_SampleRate = rate > 0 ? rate : 48000;
    channels = channels > 0 ? channels : 8;
    unsigned int bufferLength = 0;
    MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr));
    const float coefficient = CalculateSmoothingCoefficient(0.99f, 0.3f * float(r->m_SampleRate));

    const GroupConstant* groups = c.groups.Get();
    const EffectConstant* effects = c.effects.Get();
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // Each group's gain starts out with its level record. An embedded fader found later takes
        // it over by clearing this flag.
        r->m_Levels[g].flags.store(MixerFaderRecord::kApplyGain, std::memory_order_relaxed);
        // Level records get the fader's detector coefficient, so the master's detector follows the signal.
        r->m_Levels[g].coefficient = coefficient;
        MIXER_CHECK(
            system->createChannelGroup(AudioMixerConstant::NameAt(c.groupNameBuffer.Get(), c.groupNameBufferSize, g), &r->m_Groups[g]));
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // Only group 0 has parent -1, so the cast to size_t is not reached with a negative index.
        FMOD::ChannelGroup* parent = g == 0 ? r->m_MuteGroup : r->m_Groups[size_t(groups[g].parentConstantIndex)];
        if (parent != nullptr && r->m_Groups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(r->m_Groups[g]));
    }

    // Side-chain buffers: the targets take them in effect order; targets beyond the stored count get none.
    // The layer mixes in blocks of at most its buffer length; its output has `channels` values per frame.
    const size_t bufferValues = size_t(std::max(bufferLength, 1u)) * size_t(channels);
    // At most one buffer an effect is ever handed out, whatever the stored count says.
    const uint32_t sideChainBuffers = std::min(c.numSideChainBuffers, c.effectCount);
    // Sized once here: units keep raw pointers into this storage, so it must not grow or move
    // afterwards. With 1024 frames and 6 channels each buffer takes 6144 values.
    r->m_SideChainStorage.assign(size_t(sideChainBuffers) * bufferValues, 0.0f);
    // Plug-in effects by the name their type names; null when none is loaded under it.
    std::vector<AudioEffectRegistryEntry*> plugins(c.effectCount, nullptr);
    std::vector<AudioEffectRegistryEntry*>& definitions = AudioEffectHost::RefreshDefinitions();
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        if (effects[e].type < kMixerEffectPluginFirst)
            continue;
        const char* name = AudioMixerConstant::NameAt(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize,
                                                      uint32_t(effects[e].type - kMixerEffectPluginFirst));
        for (AudioEffectRegistryEntry* entry : definitions)
            if (entry != nullptr && std::strcmp(entry->GetName(), name) == 0)
            {
                plugins[e] = entry;
                break;
            }
    }
    // Buffers are dealt out in a pass of their own, before any unit is made, because a send may
    // stand before its target in effect order and looks up the target's buffer when it is created.
    uint32_t nextBuffer = 0;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const bool target = effects[e].type == kMixerEffectReceive || effects[e].type == kMixerEffectDuckVolume ||
                            (plugins[e] != nullptr && plugins[e]->GetDefinition() != nullptr &&
                             (plugins[e]->GetDefinition()->flags & kVelkaAudioEffectFlagSideChainTarget) != 0);
        if (target && nextBuffer < sideChainBuffers)
            r->m_Effects[e].sideChain = r->m_SideChainStorage.data() + size_t(nextBuffer++) * bufferValues;
    }

    // Units per group in effect order; the layer puts each unit it is given at the head, so they are attached last to first.
    std::vector<std::vector<FMOD::DSP*>> chains(c.groupCount);
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        MixerEffectRecord& record = r->m_Effects[e];
        const uint32_t g = effect.groupConstantIndex;
        FMOD::DSP* dsp = nullptr;
        // Used only in the failure message: 1 for the mixer's own units, 0 for plug-ins and the
        // type itself for built-in units.
        int triedType = 1;
        bool report = true;
        FMOD_DSP_DESCRIPTION description{};
        switch (effect.type)
        {
        case kMixerEffectSend:
        {
            const uint32_t target = effect.sendTargetEffectIndex;
            // A send without a target, or with one that got no buffer, has nowhere to write. It is
            // left out without a message.
            if (target == kMixerNoIndex || r->m_Effects[target].sideChain == nullptr)
            {
                report = false;
                break;
            }
            record.sideChain = r->m_Effects[target].sideChain;
            std::snprintf(description.name, sizeof(description.name), "Send");
            description.read = &MixerSendRead;
            if (MIXER_CHECK(system->createDSP(&description, &dsp)))
                MIXER_CHECK(dsp->setUserData(&record));
            break;
        }
        case kMixerEffectReceive:
            // No buffer means no unit; report stays true, so the general message below is logged.
            if (record.sideChain == nullptr)
                break;
            std::snprintf(description.name, sizeof(description.name), "Receive");
            description.read = &MixerReceiveRead;
            if (MIXER_CHECK(system->createDSP(&description, &dsp)))
                MIXER_CHECK(dsp->setUserData(&record));
            break;
        case kMixerEffectDuckVolume:
        {
            // Starts from the defaults; the snapshot's values arrive with the first Update. A null
            // side chain is allowed, as the callback tests for it.
            MixerDuckState* duck = new MixerDuckState();
            for (int i = 0; i < 7; ++i)
                duck->parameters[i].store(kDuckParameterRange[i][2], std::memory_order_relaxed);
            duck->sideChain = record.sideChain;
            duck->sampleRate = r->m_SampleRate;
            // Static because the description keeps only a pointer to it, and that table is shared
            // by all ducking units. Every pass writes the same values.
            static FMOD_DSP_PARAMETERDESC s_Parameters[7];
            for (int i = 0; i < 7; ++i)
            {
                s_Parameters[i].min = kDuckParameterRange[i][0];
                s_Parameters[i].max = kDuckParameterRange[i][1];
                s_Parameters[i].defaultval = kDuckParameterRange[i][2];
                std::snprintf(s_Parameters[i].name, sizeof(s_Parameters[i].name), "%s", kDuckParameterNames[i]);
                std::snprintf(s_Parameters[i].label, sizeof(s_Parameters[i].label), "%s", kDuckParameterUnits[i]);
            }
            std::snprintf(description.name, sizeof(description.name), "Duck Volume");
            description.read = &MixerDuckRead;
            description.release = &MixerDuckRelease;
            description.setparameter = &MixerDuckSetParameter;
            description.getparameter = &MixerDuckGetParameter;
            description.numparameters = 7;
            description.paramdesc = s_Parameters;
            if (MIXER_CHECK(system->createDSP(&description, &dsp)))
                MIXER_CHECK(dsp->setUserData(duck));
            else
                delete duck;
            break;
        }
        case kMixerEffectEmbeddedFader:
        {
            MixerFaderRecord& fader = r->m_Faders[g];
            fader.coefficient = coefficient;
            fader.flags.store(MixerFaderRecord::kApplyGain, std::memory_order_relaxed);
            // Hands the gain to the fader, which sits at its own place in the chain. With the flag
            // cleared, the later loop adds no level unit to this group, so the gain is not applied
            // twice.
            r->m_Levels[g].flags.fetch_and(~uint32_t(MixerFaderRecord::kApplyGain), std::memory_order_relaxed);
            dsp = r->CreateFader(system, fader, "EmbeddedFader");
            break;
        }
        default:
            if (effect.type >= kMixerEffectPluginFirst)
            {
                triedType = 0;
                const char* name = plugins[e] != nullptr
                                       ? plugins[e]->GetName()
                                       : AudioMixerConstant::NameAt(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize,
                                                                    uint32_t(effect.type - kMixerEffectPluginFirst));
                if (plugins[e] != nullptr)
                    dsp = AudioEffectHost::CreateInstance(*plugins[e], system, nullptr, record.sideChain, nullptr);
                else
                    report = false; // skipped: said below, once
                if (dsp == nullptr)
                {
                    char message[512];
                    std::snprintf(message, sizeof(message),
                                  "Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                  "libraries and that the importer settings are set up correctly.",
                                  name);
                    ErrorString(message);
                }
            }
            else if (effect.type < 0)
            {
                std::snprintf(description.name, sizeof(description.name), "Mixer");
                description.read = &MixerPassThroughRead;
                MIXER_CHECK(system->createDSP(&description, &dsp));
            }
            else
            {
                // From 1 to 999 the stored type is passed directly as FMOD's own unit type.
                triedType = effect.type;
                if (!MIXER_CHECK(system->createDSPByType(FMOD_DSP_TYPE(effect.type), &dsp)))
                    ErrorString("Could not initialise internal audio effect");
            }
            break;
        }
        if (dsp == nullptr && report)
        {
            char message[256];
            std::snprintf(message, sizeof(message),
                          "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n",
                          triedType);
            ErrorString(message);
        }
        record.dsp = dsp;
        if (dsp != nullptr)
        {
            // Kept bypassed until every chain and wet/dry path stands.
            MIXER_CHECK(dsp->setBypass(true));
            chains[g].push_back(dsp);
        }
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // Groups without an embedded fader get their gain unit here, behind all their effects.
        if ((r->m_Levels[g].flags.load(std::memory_order_relaxed) & MixerFaderRecord::kApplyGain) != 0)
        {
            r->m_LevelDSPs[g] = r->CreateFader(system, r->m_Levels[g], "VUFader");
            if (r->m_LevelDSPs[g] != nullptr)
                chains[g].push_back(r->m_LevelDSPs[g]);
        }
        if (r->m_Groups[g] != nullptr)
            for (auto it = chains[g].rbegin(); it != chains[g].rend(); ++it)
                MIXER_CHECK(r->m_Groups[g]->addDSP(*it, nullptr));
    }

    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        MixerEffectRecord& record = r->m_Effects[e];
        const int32_t type = effects[e].type;
        // An effect without a wet level of its own keeps 1 from here on, and IsBypassed later
        // reads it as fully wet.
        record.wetLevel.store(record.dsp != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        // Ducking, receive and send units have no wet/dry pair: a send applies the wet level
        // inside its own callback. Their connections stay unset, so Update has to test for null.
        if (record.dsp == nullptr || effects[e].wetMixLevelIndex == kMixerNoIndex || type == kMixerEffectDuckVolume ||
            type == kMixerEffectReceive || type == kMixerEffectSend)
            continue;
        MIXER_CHECK(record.dsp->getOutputConnection(&record.wetConnection));
        MIXER_CHECK(record.dsp->addDryPath(&record.dryConnection));
    }
    // With progress 1 and duration 0 the blend lands on the start snapshot at once, so snapshot
    // 0's values only give the source vector its size and a defined content.
    r->m_Source.assign(c.snapshots.Get()[0].values.Get(), c.snapshots.Get()[0].values.Get() + parameters);
    r->m_Current.assign(parameters, 0.0f);
    // Minus infinity equals no ordinary value, so the first Update treats every parameter as
    // changed and sends it. In the overrides the same value means that none is set.
    r->m_Applied.assign(parameters, -INFINITY);
    r->m_Changed.assign(parameters, 0);
    r->m_WeightedTargets.assign(parameters, 0.0f);
    r->m_ExposedOverrides.assign(c.exposedCount, -INFINITY);
    r->m_Progress = 1.0f;
    r->m_Duration = 0.0f;
    r->m_Weighted = false;
    r->m_CurrentSnapshot = uint32_t(startSnapshot);

    // Now that everything is connected the units go live; the Update below puts those with a
    // silent wet level back to bypass.
    for (uint32_t e = 0; e < c.effectCount; ++e)
        if (r->m_Effects[e].dsp != nullptr)
            MIXER_CHECK(r->m_Effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < c.groupCount; ++g)
        if (r->m_LevelDSPs[g] != nullptr)
            MIXER_CHECK(r->m_LevelDSPs[g]->setBypass(false));

    if (suspendEnabled)
    {
        // The master's detector runs in whichever unit carries its gain.
        MixerFaderRecord& master = r->m_Levels[0];
        master.flags.fetch_or(MixerFaderRecord::kDetectLevel, std::memory_order_relaxed);
        if (r->m_LevelDSPs[0] == nullptr)
        {
            r->m_Faders[0].detector = &master;
            r->m_Faders[0].flags.fetch_or(MixerFaderRecord::kDetectLevel, std::memory_order_relaxed);
        }
    }
    // Applies the start values without advancing time. The threshold is far above any normal
    // level, so a mixer with suspension and no channels can be switched off right away once its
    // hold-off is 0.
    r->Update(0.0f, 10000.0f);
    return r;
}

// Takes the graph apart: units first, then groups, then the mute group that held the master. Null
// is accepted. The constant is not freed here.
void AudioMixerRuntime::Release(AudioMixerRuntime* r, FMOD::System* system)
{
    if (r == nullptr)
        return;
    for (MixerEffectRecord& record : r->m_Effects)
        if (record.dsp != nullptr)
            MIXER_CHECK(record.dsp->release());
    for (size_t g = 0; g < r->m_Groups.size(); ++g)
    {
        if (r->m_LevelDSPs[g] != nullptr)
            MIXER_CHECK(r->m_LevelDSPs[g]->release());
        if (r->m_Groups[g] != nullptr)
            MIXER_CHECK(r->m_Groups[g]->release());
    }
    if (r->m_MuteGroup != nullptr)
        MIXER_CHECK(r->m_MuteGroup->release());
    if (system != nullptr)
        MIXER_CHECK(system->update());
    // Comes last because the read callbacks work on records and side-chain buffers that live
    // inside r.
    delete r;
}

// ---- per-frame evaluation ----

bool AudioMixerRuntime::IsBypassed(const EffectConstant& effect, float wet) const
{
    const bool off = wet == 0.0f || m_Constant.groups.Get()[effect.groupConstantIndex].bypassEffects || effect.bypass;
    return off && (effect.type >= 0 || (wet == 0.0f && effect.type == kMixerEffectSend));
}

// One frame of the mixer, in fixed order: progress, blend, overrides, change detection, groups,
// effects, and last the decision to suspend. deltaTime and the transition's duration must use the
// same unit; suspendThreshold is compared with the detector's squared level, not with decibels.
void AudioMixerRuntime::Update(float deltaTime, float suspendThreshold)
{
    const AudioMixerConstant& c = m_Constant;
    const size_t parameters = m_Current.size();
    // No duration means the target is reached at once and avoids a division by zero. Otherwise 0.5
    // in a duration of 2 adds 0.25, and the sum stops at 1.
    if (m_Duration <= 0.0f)
        m_Progress = 1.0f;
    else
        m_Progress = float(std::min(1.0, double(m_Progress) + double(deltaTime) / double(m_Duration)));

    // A weighted mix has no single snapshot to take curves from, so it blends linearly throughout.
    if (m_Weighted)
    {
        for (size_t p = 0; p < parameters; ++p)
        {
            const float source = m_Source[p], target = m_WeightedTargets[p];
            m_Current[p] = source == target ? target : source + (target - source) * m_Progress;
        }
    }
    else
    {
        const SnapshotConstant& s = c.snapshots.Get()[m_CurrentSnapshot];
        const float* values = s.values.Get();
        // The blending curves shape the progress alone: shaped once, the
        // blend per parameter is the same arithmetic as MixerTransitionCurve's.
        float factor = 0.0f;
        bool blend = true;
        switch (s.transitionType)
        {
        case kMixerTransitionLinear: factor = m_Progress; break;
        case kMixerTransitionSmoothstep:
        {
            const float t = std::clamp(m_Progress, 0.0f, 1.0f);
            factor = 3.0f * t * t - 2.0f * t * t * t;
            break;
        }
        case kMixerTransitionSquared: factor = m_Progress * m_Progress; break;
        case kMixerTransitionSquareRoot: factor = std::sqrt(m_Progress); break;
        // The brickwall curves and unknown types do not fit one common factor and go through
        // MixerTransitionCurve for each parameter.
        default: blend = false; break;
        }
        if (blend)
            for (size_t p = 0; p < parameters; ++p)
            {
                const float source = m_Source[p], target = values[p];
                m_Current[p] = source == target ? target : MixerLerp(source, target, factor);
            }
        else
            for (size_t p = 0; p < parameters; ++p)
                m_Current[p] = MixerTransitionCurve(s.transitionType, m_Source[p], values[p], m_Progress);
        // Parameters with a curve of their own are computed again from the source, replacing the
        // general blend, so this must follow it. When a parameter is listed twice, the last entry
        // wins.
        for (uint32_t n = 0; n < s.transitionCount; ++n)
        {
            const uint32_t p = s.transitionIndices.Get()[n];
            m_Current[p] = MixerTransitionCurve(s.transitionTypes.Get()[n], m_Source[p], values[p], m_Progress);
        }
    }
    // Overrides come after every blend so that they win over the snapshot. They also enter
    // m_Current, so a transition started later sets out from the overridden value.
    for (uint32_t x = 0; x < c.exposedCount; ++x)
        if (m_ExposedOverrides[x] != -INFINITY)
            m_Current[c.exposedParameterIndices.Get()[x]] = m_ExposedOverrides[x];
    // Written as a negated equality so that NaN counts as changed. Unchanged parameters cost no
    // FMOD call further down.
    for (size_t p = 0; p < parameters; ++p)
        m_Changed[p] = !(m_Current[p] == m_Applied[p]);

    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups.Get()[g];
        if (m_Changed[group.volumeIndex])
        {
            // Only a target is stored; the fader callback moves the real gain towards it block by
            // block.
            const float gain = MixerDecibelsToLinear(m_Current[group.volumeIndex]);
            // The fader units carry the group's gain; the layer's group volume stays 1, so the gain applies once.
            if ((m_Levels[g].flags.load(std::memory_order_relaxed) & MixerFaderRecord::kApplyGain) != 0)
                m_Levels[g].targetGain.store(gain, std::memory_order_relaxed);
            if ((m_Faders[g].flags.load(std::memory_order_relaxed) & MixerFaderRecord::kApplyGain) != 0)
                m_Faders[g].targetGain.store(gain, std::memory_order_relaxed);
        }
        if (m_Changed[group.pitchIndex] && m_Groups[g] != nullptr)
            MIXER_CHECK(m_Groups[g]->setPitch(m_Current[group.pitchIndex]));
    }
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects.Get()[e];
        MixerEffectRecord& record = m_Effects[e];
        if (record.dsp == nullptr)
            continue;
        // Bypass is reconsidered only when the wet level moves. A change of bypass flags alone
        // needs UpdateBypass.
        if (effect.wetMixLevelIndex != kMixerNoIndex && m_Changed[effect.wetMixLevelIndex])
        {
            const float wet = MixerDecibelsToLinear(m_Current[effect.wetMixLevelIndex]);
            record.wetLevel.store(wet, std::memory_order_relaxed);
            if (record.wetConnection != nullptr)
                MIXER_CHECK(record.wetConnection->setMix(wet));
            // Each dry path carries what its own unit leaves out; a previous wet/dry unit changes nothing here.
            if (record.dryConnection != nullptr)
                MIXER_CHECK(record.dryConnection->setMix(1.0f - wet));
            bool bypassed = false;
            MIXER_CHECK(record.dsp->getBypass(&bypassed));
            const bool wanted = IsBypassed(effect, wet);
            // Calls FMOD only when the state really differs.
            if (bypassed != wanted)
                MIXER_CHECK(record.dsp->setBypass(wanted));
        }
        for (uint32_t n = 0; n < effect.numParameters; ++n)
        {
            const uint32_t p = effect.parameterIndices.Get()[n];
            // The position in the list is the unit's parameter number and the stored value is the
            // mixer's. With {7, 9}, a change of mixer parameter 9 sets the unit's parameter 1.
            if (m_Changed[p])
                MIXER_CHECK(record.dsp->setParameter(int(n), m_Current[p]));
        }
    }
    // Marks the values as sent, so it has to follow both loops. Effects without a unit are not
    // retried.
    std::copy(m_Current.begin(), m_Current.end(), m_Applied.begin());

    // The master's level record holds the detector state even when an embedded fader does the
    // measuring.
    MixerFaderRecord& level = m_Levels[0];
    // Without suspension nothing switches the head off, so there is nothing to wake.
    if ((level.flags.load(std::memory_order_relaxed) & MixerFaderRecord::kDetectLevel) == 0)
        return;
    FMOD::ChannelGroup* master = GetMasterChannelGroup();
    if (master == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    if (!MIXER_CHECK(master->getDSPHead(&head)) || head == nullptr)
        return;
    if (AnyChannelPlaying(master, 0))
    {
        bool active = false;
        MIXER_CHECK(head->getActive(&active));
        // While channels play, the wait is renewed to one second's worth of frames. On the frame
        // that wakes a sleeping head it is not set yet; the next Update finds the head active and
        // sets it.
        if (active)
            level.holdOff.store(m_SampleRate, std::memory_order_relaxed);
        MIXER_CHECK(head->setActive(true));
    }
    else if (suspendThreshold > level.level.load(std::memory_order_relaxed) && level.holdOff.load(std::memory_order_relaxed) == 0)
    {
        // -1 marks the mixer as suspended: the test above needs exactly 0, so the head is not
        // switched off again on every frame.
        level.holdOff.store(-1, std::memory_order_relaxed);
        MIXER_CHECK(head->setActive(false));
    }
}

// Searches the layer's own tree and not the constant's, so other mixers connected below one of
// these groups also keep this one awake. A failed query counts as no channels.
bool AudioMixerRuntime::AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const
{
    // Groups are a tree inside the layer; the bound keeps a damaged tree from recursing without end.
    if (depth > 256)
        return false;
    int channels = 0;
    MIXER_CHECK(group->getNumChannels(&channels));
    if (channels > 0)
        return true; // the layer counts live channels only
    int children = 0;
    MIXER_CHECK(group->getNumGroups(&children));
    for (int i = 0; i < children; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (MIXER_CHECK(group->getGroup(i, &child)) && child != nullptr && AnyChannelPlaying(child, depth + 1))
            return true;
    }
    return false;
}

// Asking again for the snapshot already in use does not restart the blend; only the duration
// changes. At progress 0.5 a new duration of 2 leaves 1 to go. The index is not checked here.
void AudioMixerRuntime::TransitionToSnapshot(uint32_t index, float duration)
{
    if (index != m_CurrentSnapshot || m_Weighted)
    {
        // The new blend starts from the values reached so far, so interrupting a transition causes
        // no jump.
        m_Source = m_Current;
        m_Progress = 0.0f;
        m_Weighted = false;
        m_CurrentSnapshot = index;
    }
    m_Duration = duration;
}

// Blends towards one weighted average of several snapshots. Unlike the single-snapshot call, it
// always restarts the blend, even with the same arguments. Snapshot indices are used unchecked.
void AudioMixerRuntime::TransitionToWeightedSnapshots(const uint32_t* indices, const float* weights, uint32_t count, float duration)
{
    std::fill(m_WeightedTargets.begin(), m_WeightedTargets.end(), 0.0f);
    float sum = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
        sum += std::max(weights[j], 0.0f);
    // Negative weights count as 0 and the rest are scaled to a sum of 1. Weights 3 and 1 on values
    // 0 and -20 give -5. With no positive weight, all targets stay 0.
    const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
    for (uint32_t j = 0; j < count; ++j)
    {
        const float w = std::max(weights[j], 0.0f) * scale;
        const float* values = m_Constant.snapshots.Get()[indices[j]].values.Get();
        for (size_t p = 0; p < m_WeightedTargets.size(); ++p)
            m_WeightedTargets[p] += values[p] * w;
    }
    m_Source = m_Current;
    m_Progress = 0.0f;
    // m_CurrentSnapshot keeps its old value, and this flag makes a later transition to that same
    // snapshot start properly.
    m_Weighted = true;
    m_Duration = duration;
}

// ---- lookups ----

int AudioMixerRuntime::FindSnapshotIndex(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
        if (c.snapshots.Get()[i].nameHash == hash)
            return int(i);
    return -1;
}

int AudioMixerRuntime::FindExposedParameterIndex(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < c.exposedCount; ++i)
        if (c.exposedParameterNames.Get()[i] == hash)
            return int(i);
    return -1;
}

int AudioMixerRuntime::FindGroupIndex(const AudioMixerConstant& c, const GUID& group)
{
    for (uint32_t i = 0; i < c.groupCount; ++i)
        if (c.groupGUIDs.Get()[i] == group)
            return int(i);
    return -1;
}

// Collects every group whose full path, such as "/Master/SFX", contains subPath as plain text. As
// paths include the ancestors, a match on a parent brings in its whole subtree, and an empty
// subPath matches all groups.
void AudioMixerRuntime::FindGroupsMatchingSubPath(const AudioMixerConstant& c, const char* subPath, std::vector<GUID>& out)
{
    out.clear();
    // Parents come before children in a loaded constant, so one pass in order builds every path.
    std::vector<std::string> paths(c.groupCount);
    // The extra last slot collects the roots, which have no parent index to file them under.
    std::vector<std::vector<uint32_t>> children(c.groupCount + 1);
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const int32_t parent = c.groups.Get()[g].parentConstantIndex;
        paths[g] = (parent < 0 ? std::string() : paths[size_t(parent)]) + "/" +
                   AudioMixerConstant::NameAt(c.groupNameBuffer.Get(), c.groupNameBufferSize, g);
        children[parent < 0 ? c.groupCount : uint32_t(parent)].push_back(g);
    }
    std::vector<uint32_t> stack(children[c.groupCount].rbegin(), children[c.groupCount].rend());
    while (!stack.empty())
    {
        const uint32_t g = stack.back();
        stack.pop_back();
        if (paths[g].find(subPath) != std::string::npos)
            out.push_back(c.groupGUIDs.Get()[g]);
        // Pushed in reverse, so children leave the stack in stored order and the result is depth
        // first. With 1 and 2 below 0, and 3 below 1, the order is 0, 1, 3, 2.
        stack.insert(stack.end(), children[g].rbegin(), children[g].rend());
    }
}

// Null means the GUID is not in this mixer. A muted group answers with the shared mute group, so
// whatever is routed there is silent.
FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const GUID& group) const
{
    const int index = FindGroupIndex(m_Constant, group);
    if (index < 0)
        return nullptr;
    return m_Muted[size_t(index)] != 0 ? m_MuteGroup : m_Groups[size_t(index)];
}

// Removes the overrides only; the parameters go back to their snapshot values at the next Update.
void AudioMixerRuntime::ClearExposedParameters() { std::fill(m_ExposedOverrides.begin(), m_ExposedOverrides.end(), -INFINITY); }

// The override wins even before an update has applied it.
float AudioMixerRuntime::GetExposedParameterValue(int index) const
{
    const float value = m_ExposedOverrides[size_t(index)];
    // Right after a clear, m_Current still holds the old override until Update runs again. The
    // index is not checked, so -1 from a failed lookup must not get here.
    return value != -INFINITY ? value : m_Current[m_Constant.exposedParameterIndices.Get()[index]];
}

// Only changes what GetGroupChannelGroup returns from now on; nothing already playing is moved
// here.
void AudioMixerRuntime::SetGroupMuted(uint32_t group, bool muted) { m_Muted[group] = muted ? 1 : 0; }

// Judges every unit again from its last wet level. Needed after a bypass flag changes, because
// Update looks at bypass only when a wet level moves, and never for effects without one.
void AudioMixerRuntime::UpdateBypass()
{
    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
    {
        const EffectConstant& effect = m_Constant.effects.Get()[e];
        MixerEffectRecord& record = m_Effects[e];
        if (record.dsp == nullptr)
            continue;
        bool bypassed = false;
        MIXER_CHECK(record.dsp->getBypass(&bypassed));
        const bool wanted = IsBypassed(effect, record.wetLevel.load(std::memory_order_relaxed));
        if (bypassed != wanted)
            MIXER_CHECK(record.dsp->setBypass(wanted));
    }
}

// Moves the master under the target, away from the mute group that kept it silent since Create. A
// null target leaves the routing as it is.
void AudioMixerRuntime::ConnectOutput(FMOD::ChannelGroup* target)
{
    if (target != nullptr && GetMasterChannelGroup() != nullptr)
        MIXER_CHECK(target->addGroup(GetMasterChannelGroup()));
}

// Switches the master's head by hand. With suspension enabled, a suspended mixer wakes again at
// the next Update that finds a channel playing.
void AudioMixerRuntime::SetSuspended(bool suspended)
{
    FMOD::ChannelGroup* master = GetMasterChannelGroup();
    FMOD::DSP* head = nullptr;
    if (master == nullptr || !MIXER_CHECK(master->getDSPHead(&head)) || head == nullptr)
        return;
    bool active = false;
    MIXER_CHECK(head->getActive(&active));
    (void)active;
    // Resumed, the detector waits a second before it may suspend again (also
    // when it was suspended: a counter left at -1 would never count down).
    if (!suspended)
        m_Levels[0].holdOff.store(m_SampleRate, std::memory_order_relaxed);
    MIXER_CHECK(head->setActive(!suspended));
}

// Reports false when there is no master or head, or when the query fails, so only a head known to
// be inactive counts as suspended. Errors are not logged here.
bool AudioMixerRuntime::IsSuspended() const
{
    FMOD::ChannelGroup* master = GetMasterChannelGroup();
    FMOD::DSP* head = nullptr;
    bool active = true;
    if (master != nullptr && master->getDSPHead(&head) == FMOD_OK && head != nullptr)
        head->getActive(&active);
    return !active;
}

#undef MIXER_CHECK
