#pragma once
// Private to the sound layer: the objects behind the public classes (system,
// sound, channel, channel group, DSP, reverb), the mix state they share and
// the helpers every part of the layer uses. The layer's files split by
// object: the system's entry points (SoundLayer.cpp), its mixer
// (SoundLayerMixer.cpp), streams and upload, recording, memory, and one file
// per object class.
// Threading: as SoundLayer.h says; the mix state is guarded by the system's
// mix lock.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/SoundDecoders.h"
#include "External/FMOD/SoundEffects.h"
#include "External/FMOD/SoundLayer.h"

namespace FMOD
{
struct SystemI;
struct SoundI;
struct ChannelI;
struct ChannelGroupI;
struct DSPI;

const int kOutputChannels = 2;
const float kPi = 3.14159265358979f;
const float kSpeedOfSound = 343.3f; // metres per second, at a distance factor of 1

ALenum OpenALSamples(const DecodedSound& pcm, std::vector<float>& converted, const void*& data, size_t& size);

struct ErrorText
{
    FMOD_RESULT code;
    const char* text;
};

template<typename T>
FMOD_RESULT Put(T* out, const T& value)
{
    if (out != nullptr)
        *out = value;
    return FMOD_OK;
}

// Makes a system's context current on this thread for one call and gives the
// thread its previous context back, so no thread ends with ours current.
struct ContextScope
{
    using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
    using GetThreadContext = ALCcontext*(ALC_APIENTRY*)();

    explicit ContextScope(ALCcontext* context)
    {
        static const auto setThread = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        static const auto getThread = reinterpret_cast<GetThreadContext>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        m_Set = setThread;
        if (m_Set == nullptr || getThread == nullptr)
        {
            alcMakeContextCurrent(context);
            return;
        }
        m_Previous = getThread();
        if (m_Previous != context)
            m_Set(context);
        else
            m_Set = nullptr;
    }
    ~ContextScope()
    {
        if (m_Set != nullptr)
            m_Set(m_Previous);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    SetThreadContext m_Set = nullptr;
    ALCcontext* m_Previous = nullptr;
};

struct DSPConnectionI : DSPConnection
{
    DSPI* input = nullptr;
    DSPI* output = nullptr;
    std::atomic<float> mix{1.0f};
};

// The built-in low-pass and high-pass units: one biquad per output channel
// (cut-off in Hz, resonance 1..10 scaling a Butterworth Q of 1/sqrt 2).
struct BuiltInFilter
{
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_LOWPASS;
    float rate = 48000.0f;
    float cutoff = 5000.0f;
    float resonance = 1.0f;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float history[kOutputChannels][4]{}; // x1, x2, y1, y2

    void Design()
    {
        const float w0 = 2.0f * kPi * std::clamp(cutoff, 1.0f, rate * 0.49f) / rate;
        const float alpha = std::sin(w0) / (2.0f * resonance * 0.70710678f);
        const float c = std::cos(w0);
        const float a0 = 1.0f + alpha;
        const float edge = type == FMOD_DSP_TYPE_LOWPASS ? (1.0f - c) : (1.0f + c);
        b0 = edge / 2.0f / a0;
        b1 = (type == FMOD_DSP_TYPE_LOWPASS ? edge : -edge) / a0;
        b2 = b0;
        a1 = -2.0f * c / a0;
        a2 = (1.0f - alpha) / a0;
    }
};

struct DSPI : DSP
{
    SystemI* system = nullptr;
    std::unique_ptr<BuiltInFilter> builtIn;
    std::unique_ptr<soundeffects::Effect> effect; // echo, chorus, distortion, reverb
    FMOD_DSP_DESCRIPTION description{};
    FMOD_DSP_STATE state{};
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    std::atomic<bool> bypass{false};
    std::atomic<bool> active{true};
    void* userData = nullptr;
    ChannelGroupI* attachedTo = nullptr;
    DSPConnectionI connection;
    // With a dry path the unit's output is wet mix × processed + dry mix × input.
    std::unique_ptr<DSPConnectionI> dry;
};

// A loopback sub-device that mixes the channels below a group carrying DSP
// units, so their read callbacks run on that group's block before it joins
// its parent's mix.
struct SubMix
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<float> block;
};

struct ChannelGroupI : ChannelGroup
{
    SystemI* system = nullptr;
    std::vector<DSPI*> dsps;        // in processing order
    std::unique_ptr<SubMix> submix; // for a group other than the master with DSP units
    std::unique_ptr<DSPI> head;     // made on first getDSPHead; inactive: the sub-mix adds nothing
    std::string name;
    ChannelGroupI* parent = nullptr;
    std::vector<ChannelGroupI*> children;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool paused = false;
    bool mute = false;
    void* userData = nullptr;
};

struct SoundI : Sound
{
    SystemI* system = nullptr;
    SoundI* parent = nullptr;
    std::string name;
    FMOD_MODE mode = FMOD_DEFAULT;
    FMOD_SOUND_FORMAT reportedFormat = FMOD_SOUND_FORMAT_NONE;
    DecodedSound pcm;
    std::vector<uint8_t> encoded; // what a non-blocking open decodes on the worker
    std::vector<SoundI*> subsounds;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    ALuint buffer = 0;                                       // on the main mix device
    std::vector<std::pair<ALCdevice*, ALuint>> extraBuffers; // on sub-mix devices
    float defaultFrequency = 44100.0f, defaultVolume = 1.0f, defaultPan = 0.0f;
    int defaultPriority = 128;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    int loopCount = -1;
    unsigned int loopStart = 0, loopEnd = 0;
    void* userData = nullptr;
    bool locked = false;
    FMOD_CREATESOUNDEXINFO openInfo{}; // a non-blocking file open's arguments
    bool hasOpenInfo = false;
    // A stream has no samples of its own: the channel playing it queues
    // blocks of streamChunk frames as the mix plays them, pulled from the
    // read callback (an endless user stream) or decoded from its file.
    FMOD_SOUND_PCMREADCALLBACK streamRead = nullptr;
    std::unique_ptr<SoundStream> decoder;
    ChannelI* decoderOwner = nullptr; // the one channel a file stream plays on
    unsigned int streamChunk = 0;
    bool Endless() const { return streamRead != nullptr; }
    bool Streamed() const { return streamRead != nullptr || decoder != nullptr; }
};

struct ChannelI : Channel
{
    SystemI* system = nullptr;
    SoundI* sound = nullptr;
    ChannelGroupI* group = nullptr;
    ALuint source = 0;
    SubMix* mix = nullptr; // the sub-mix its source lives on; null for the main mix
    int index = 0;
    bool alive = true;
    bool started = false;
    bool paused = false;
    bool mute = false;
    float volume = 1.0f, frequency = 44100.0f, pan = 0.0f;
    float panLevel = 1.0f, spread = 0.0f, dopplerLevel = 1.0f;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    int priority = 128;
    int loopCount = -1;
    FMOD_MODE mode = 0;
    FMOD_VECTOR position{0, 0, 0}, velocity{0, 0, 0}, coneOrientation{0, 0, 1};
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    unsigned int delayHi[FMOD_DELAYTYPE_MAX]{}, delayLo[FMOD_DELAYTYPE_MAX]{};
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    // A stream's blocks, on its source's device: every buffer made, the ones
    // queued (with the stream frame each starts at) and the ones free.
    struct StreamBlock
    {
        ALuint buffer;
        uint64_t start;
        uint32_t frames;
    };
    std::vector<ALuint> streamBuffers;
    std::deque<StreamBlock> streamQueue;
    std::vector<ALuint> streamSpare;
    uint64_t streamNext = 0;  // the stream frame the next block starts at
    bool streamEnded = false; // a file stream decoded to its end (not looping)
    bool stopped = false;     // a stream stopped by its end delay or played out

    uint64_t Delay(FMOD_DELAYTYPE type) const { return uint64_t(delayHi[type]) << 32 | delayLo[type]; }
    bool HasClockDelay() const
    {
        return Delay(FMOD_DELAYTYPE_DSPCLOCK_START) != 0 || Delay(FMOD_DELAYTYPE_DSPCLOCK_END) != 0 ||
               Delay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE) != 0;
    }
};

// A 3D reverb zone: its reverb is added to the master mix, weighted by
// where the listener stands (full within min, none beyond max).
struct ReverbI : Reverb
{
    SystemI* system = nullptr;
    FMOD_VECTOR position{0, 0, 0};
    float minDistance = 1.0f, maxDistance = 100.0f;
    FMOD_REVERB_PROPERTIES properties{};
    bool active = true;
    std::unique_ptr<soundeffects::Reverberator> reverb;

    void Configure()
    {
        const FMOD_REVERB_PROPERTIES& p = properties;
        reverb->Configure(p.DecayTime, p.DecayHFRatio, p.Room <= -10000 ? -10000.0f : float(p.Room + p.Reverb));
    }
};

// The gains OpenAL gives a mono source at each direction of the front
// half-plane, measured once per system, so that the layer's own 2D pan law
// (constant power) holds whatever panning OpenAL does.
struct PanTable
{
    static const int kSteps = 181; // -90 .. 90 degrees
    float left[kSteps];
    float right[kSteps];
};

inline std::atomic<FMOD_MEMORY_ALLOCCALLBACK> s_Alloc{nullptr};
inline std::atomic<FMOD_MEMORY_REALLOCCALLBACK> s_Realloc{nullptr};
inline std::atomic<FMOD_MEMORY_FREECALLBACK> s_Free{nullptr};

inline double MonotonicSeconds(void*)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct SystemI : System
{
    // Settings before init.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    int driver = 0;
    int softwareChannels = 64;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned int dspBufferLength = 1024;
    int dspBufferCount = 4;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    unsigned int streamBufferSize = 16384;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    FMOD_VECTOR listenerPos{0, 0, 0}, listenerVel{0, 0, 0}, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    FMOD_REVERB_PROPERTIES ambientReverb{};
    void* userData = nullptr;
    double (*timeSource)(void*) = MonotonicSeconds;
    void* timeUser = nullptr;

    // Running state.
    bool initialized = false;
    // Running recordings, one per record driver at most.
    struct Recording
    {
        int driver = 0;
        SoundI* sound = nullptr;
        bool loop = false;
        uint32_t position = 0; // frames
        ALCdevice* capture = nullptr;
        int rate = 0;
    };
    std::vector<Recording> recordings;
    void PollRecordings();
    void StopRecording(size_t index);
    int maxChannels = 0;
    ALCdevice* mixDevice = nullptr;
    ALCcontext* mixContext = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    ALCdevice* outputDevice = nullptr;
    ALCcontext* outputContext = nullptr;
    ALuint outputSource = 0;
    std::vector<ALuint> outputBuffers;
    std::thread mixerThread;
    std::atomic<bool> mixerRunning{false};
    bool loopback = true;
    PanTable pan{};
    std::atomic<uint64_t> dspClock{0};
    double lastTime = 0.0;
    double pendingFrames = 0.0;
    FILE* capture = nullptr;
    std::string capturePath;
    uint64_t capturedFrames = 0;
    int captureError = 0; // the first failed write's

    // Guards the mix against the API's changes; the mixer thread and the
    // main thread both take it.
    std::recursive_mutex mixMutex;
    ChannelGroupI* master = nullptr;
    std::vector<ChannelGroupI*> groups;
    std::vector<std::unique_ptr<ChannelI>> channels; // ended ones stay, answering FMOD_ERR_INVALID_HANDLE
    std::vector<ChannelI*> live;
    std::vector<SoundI*> sounds;
    std::vector<float> scratchIn, scratchOut, zoneInput;
    std::vector<ReverbI*> reverbs; // the 3D reverb zones
    ALCint contextAttributes[16]{};
    int nextChannelIndex = 0;

    // The non-blocking open queue.
    std::mutex openMutex;
    std::condition_variable openWake;
    std::condition_variable openDone;
    std::deque<SoundI*> openQueue;
    SoundI* opening = nullptr;
    std::thread openThread;
    bool openStop = false;

    FMOD_RESULT Init(int channelCount);
    void Close();
    void Render(float* out, unsigned int frames);
    void RenderLocked(float* out, unsigned int frames);
    void Calibrate();
    void ApplyGain(ChannelI& channel);
    void ApplyPitch(ChannelI& channel);
    void ApplyRunState(ChannelI& channel);
    void EndChannel(ChannelI& channel);
    void RefreshGroupTree(ChannelGroupI* group);
    ALCcontext* ContextOf(const ChannelI& channel) const { return channel.mix != nullptr ? channel.mix->context : mixContext; }
    SubMix* TargetMix(ChannelGroupI* group) const;
    ALuint BufferOn(SoundI& sound, SubMix* mix);
    void Rehome(ChannelI& channel);
    void RehomeAll();
    ALCcontext* ContextOfDevice(ALCdevice* device) const;
    void DropExtraBuffers(SoundI& sound);
    FMOD_RESULT MakeSubMix(ChannelGroupI& group);
    void DropSubMix(ChannelGroupI& group);
    void RunDSPs(std::vector<DSPI*>& dsps, float* block, unsigned int count);
    void MixReverbZones(float* block, unsigned int count);
    void MixSubMixes(ChannelGroupI* group, float* parentBlock, unsigned int count);
    FMOD_RESULT LoadBytes(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo, std::vector<uint8_t>& bytes);
    FMOD_RESULT Finish(SoundI& sound);
    FMOD_RESULT FinishRaw(SoundI& sound, const FMOD_CREATESOUNDEXINFO& exinfo);
    FMOD_RESULT Upload(SoundI& sound);
    void OpenWorker();
    void WaitOpen(SoundI* sound);
    void MixerLoop();
    FMOD_RESULT StartStream(ChannelI& channel, uint64_t frame);
    void FeedStream(ChannelI& channel);
    void TopUpStream(ChannelI& channel);
    void DropStream(ChannelI& channel);
    uint32_t FillStreamBuffer(ChannelI& channel, ALuint buffer);
    uint64_t StreamPosition(ChannelI& channel) const;
    FMOD_RESULT OpenStream(SoundI& sound, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo);
    FMOD_RESULT OpenStreamOf(SoundI& sound, std::unique_ptr<SoundStreamSource>& source, const FMOD_CREATESOUNDEXINFO* exinfo);
    void DropBuffer(SoundI& sound);
    void OpenCapture(const char* path);
    void CloseCapture();
    void WriteCapture(const float* data, unsigned int frames);
};

inline SystemI* Impl(System* s) { return static_cast<SystemI*>(s); }
inline SoundI* Impl(Sound* s) { return static_cast<SoundI*>(s); }
inline ChannelI* Impl(Channel* c) { return static_cast<ChannelI*>(c); }
inline ChannelGroupI* Impl(ChannelGroup* g) { return static_cast<ChannelGroupI*>(g); }
inline DSPI* Impl(DSP* d) { return static_cast<DSPI*>(d); }

// Streams read from a file (not user sounds, not raw PCM) are decoded as they play.
inline bool IsFileStream(FMOD_MODE mode) { return (mode & FMOD_CREATESTREAM) && !(mode & (FMOD_OPENUSER | FMOD_OPENRAW)); }

inline bool GroupPaused(const ChannelGroupI* group)
{
    for (; group != nullptr; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

inline float GroupGain(const ChannelGroupI* group)
{
    float gain = 1.0f;
    for (; group != nullptr; group = group->parent)
        gain *= group->mute ? 0.0f : group->volume;
    return gain;
}

inline float GroupPitch(const ChannelGroupI* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}
} // namespace FMOD
