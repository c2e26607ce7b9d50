// The sound layer over OpenAL Soft; see SoundLayer.h for what is real and
// what is only recorded. Every channel is an OpenAL source on one ALC
// loopback device, so one mix path serves the default output device (a
// mixer thread renders blocks and queues them on a streaming source of the
// real device) and the loopback output (rendered at update or by tests).
// The DSP clock counts mixed frames; delays split the mix at their frame.
#include "External/FMOD/SoundLayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "External/FMOD/SoundDecoders.h"
#include "External/FMOD/SoundEffects.h"
#include "External/Win32/RegularFile.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace FMOD
{
namespace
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
const ErrorText kErrorTexts[] = {
    {FMOD_OK, "No errors."},
    {FMOD_ERR_CHANNEL_ALLOC, "No free channel is left to play the sound on."},
    {FMOD_ERR_FILE_BAD, "The sound data is damaged or cut short."},
    {FMOD_ERR_FILE_COULDNOTSEEK, "The file could not be positioned."},
    {FMOD_ERR_FILE_EOF, "The end of the file was reached before the read finished."},
    {FMOD_ERR_FILE_NOTFOUND, "The file was not found."},
    {FMOD_ERR_FORMAT, "The data is in no format this sound layer reads."},
    {FMOD_ERR_INITIALIZED, "The system is already running; close it first."},
    {FMOD_ERR_INTERNAL, "The sound layer failed internally."},
    {FMOD_ERR_INVALID_HANDLE, "The object is no longer valid (a channel that ended, or a released object)."},
    {FMOD_ERR_INVALID_PARAM, "An argument is out of range or missing."},
    {FMOD_ERR_MEMORY, "Out of memory."},
    {FMOD_ERR_NOTREADY, "The sound is still opening; try again later."},
    {FMOD_ERR_OUTPUT_FORMAT, "The output device refused the mixing format."},
    {FMOD_ERR_OUTPUT_INIT, "The output device could not be started."},
    {FMOD_ERR_SUBSOUNDS, "The operation needs a sound without subsounds, or the subsound index is out of range."},
    {FMOD_ERR_UNINITIALIZED, "The system is not running; call System::init first."},
    {FMOD_ERR_UNSUPPORTED, "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. "},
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

std::atomic<FMOD_MEMORY_ALLOCCALLBACK> s_Alloc{nullptr};
std::atomic<FMOD_MEMORY_REALLOCCALLBACK> s_Realloc{nullptr};
std::atomic<FMOD_MEMORY_FREECALLBACK> s_Free{nullptr};

double MonotonicSeconds(void*)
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

SystemI* Impl(System* s) { return static_cast<SystemI*>(s); }
SoundI* Impl(Sound* s) { return static_cast<SoundI*>(s); }
ChannelI* Impl(Channel* c) { return static_cast<ChannelI*>(c); }
ChannelGroupI* Impl(ChannelGroup* g) { return static_cast<ChannelGroupI*>(g); }
DSPI* Impl(DSP* d) { return static_cast<DSPI*>(d); }

bool GroupPaused(const ChannelGroupI* group)
{
    for (; group != nullptr; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

float GroupGain(const ChannelGroupI* group)
{
    float gain = 1.0f;
    for (; group != nullptr; group = group->parent)
        gain *= group->mute ? 0.0f : group->volume;
    return gain;
}

float GroupPitch(const ChannelGroupI* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

void PutLe32(FILE* file, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    fwrite(bytes, 1, 4, file);
}

void WriteCaptureHeader(FILE* file, int rate, uint64_t frames)
{
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(frames * kOutputChannels * 4, 0xFFFFFFF0u));
    fseek(file, 0, SEEK_SET);
    fwrite("RIFF", 1, 4, file);
    PutLe32(file, 36 + dataBytes);
    fwrite("WAVEfmt ", 1, 8, file);
    PutLe32(file, 16);
    const uint8_t tag[4] = {3, 0, kOutputChannels, 0};
    fwrite(tag, 1, 4, file);
    PutLe32(file, uint32_t(rate));
    PutLe32(file, uint32_t(rate * kOutputChannels * 4));
    const uint8_t align[4] = {kOutputChannels * 4, 0, 32, 0};
    fwrite(align, 1, 4, file);
    fwrite("data", 1, 4, file);
    PutLe32(file, dataBytes);
    fseek(file, 0, SEEK_END);
}

FMOD_RESULT SystemI::Init(int channelCount)
{
    if (initialized)
        return FMOD_ERR_INITIALIZED;
    if (channelCount < 0 || sampleRate < 8000 || sampleRate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback == nullptr || renderSamples == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    mixDevice = openLoopback(nullptr);
    if (mixDevice == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 sampleRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 std::max(softwareChannels, 1),
                                 ALC_STEREO_SOURCES,
                                 std::max(softwareChannels, 1),
                                 0};
    std::copy(std::begin(attributes), std::end(attributes), contextAttributes);
    mixContext = alcCreateContext(mixDevice, attributes);
    if (mixContext == nullptr)
    {
        alcCloseDevice(mixDevice);
        mixDevice = nullptr;
        return FMOD_ERR_OUTPUT_FORMAT;
    }
    ContextScope scope(mixContext);
    alDistanceModel(AL_NONE); // the engine's rolloff callback decides distance gain
    alDopplerFactor(dopplerScale);
    alSpeedOfSound(kSpeedOfSound * distanceFactor);
    Calibrate();
    dspClock = 0;
    maxChannels = channelCount;

    loopback = true;
    if (output != FMOD_OUTPUTTYPE_NOSOUND)
    {
        outputDevice = alcOpenDevice(nullptr);
        if (outputDevice != nullptr)
            outputContext = alcCreateContext(outputDevice, nullptr);
        if (outputContext == nullptr)
        {
            if (outputDevice != nullptr)
                alcCloseDevice(outputDevice);
            outputDevice = nullptr;
            LogString("No sound output device could be opened: audio is mixed into the loopback device, paced by the frame time.");
        }
        else
        {
            loopback = false;
            ContextScope outputScope(outputContext);
            alGenSources(1, &outputSource);
            outputBuffers.resize(size_t(std::max(dspBufferCount, 2)));
            alGenBuffers(ALsizei(outputBuffers.size()), outputBuffers.data());
        }
    }
    if (const char* path = getenv("VELKA_AUDIO_CAPTURE"); path != nullptr && *path != '\0')
        OpenCapture(path);
    lastTime = timeSource != nullptr ? timeSource(timeUser) : 0.0;
    pendingFrames = 0.0;
    master = new ChannelGroupI();
    master->system = this;
    master->name = "master";
    groups.push_back(master);
    openStop = false;
    openThread = std::thread([this] { OpenWorker(); });
    initialized = true;
    if (!loopback)
    {
        // Last, once the groups and the capture file are in place: the thread mixes from its first block on.
        mixerRunning = true;
        mixerThread = std::thread([this] { MixerLoop(); });
    }
    return FMOD_OK;
}

void SystemI::Calibrate()
{
    std::vector<float> ones(256, 1.0f);
    std::vector<float> out(256 * kOutputChannels);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, ones.data(), ALsizei(ones.size() * sizeof(float)), sampleRate);
    for (int k = 0; k < PanTable::kSteps; ++k)
    {
        const float angle = float(k - 90) * kPi / 180.0f;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
        alSourcePlay(source);
        renderSamples(mixDevice, out.data(), 256);
        pan.left[k] = out[200 * kOutputChannels];
        pan.right[k] = out[200 * kOutputChannels + 1];
        alDeleteSources(1, &source);
    }
    alDeleteBuffers(1, &buffer);
}

void SystemI::Close()
{
    if (!initialized)
        return;
    for (Recording& recording : recordings)
        if (recording.capture != nullptr)
            alcCaptureCloseDevice(recording.capture);
    recordings.clear();
    {
        std::lock_guard<std::mutex> lock(openMutex);
        openStop = true;
    }
    openWake.notify_all();
    openThread.join();
    if (mixerThread.joinable())
    {
        mixerRunning = false;
        mixerThread.join();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mixMutex);
        ContextScope scope(mixContext);
        for (ChannelI* channel : live)
        {
            if (channel->source != 0)
            {
                ContextScope own(ContextOf(*channel));
                alDeleteSources(1, &channel->source);
            }
            channel->source = 0;
            channel->alive = false;
        }
        live.clear();
        for (ReverbI* zone : reverbs)
            zone->system = nullptr; // it outlives the mix as a record
        reverbs.clear();
        for (SoundI* sound : sounds)
        {
            if (sound->buffer != 0)
                alDeleteBuffers(1, &sound->buffer);
            sound->buffer = 0;
        }
        for (ChannelGroupI* group : groups)
        {
            for (DSPI* dsp : group->dsps)
                dsp->attachedTo = nullptr;
            group->dsps.clear();
            DropSubMix(*group);
        }
    }
    if (outputContext != nullptr)
    {
        {
            ContextScope scope(outputContext);
            alDeleteSources(1, &outputSource);
            alDeleteBuffers(ALsizei(outputBuffers.size()), outputBuffers.data());
            outputBuffers.clear();
        }
        alcDestroyContext(outputContext);
        alcCloseDevice(outputDevice);
        outputContext = nullptr;
        outputDevice = nullptr;
    }
    if (alcGetCurrentContext() == mixContext)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(mixContext);
    alcCloseDevice(mixDevice);
    mixContext = nullptr;
    mixDevice = nullptr;
    if (capture != nullptr)
        CloseCapture();
    for (ChannelGroupI* group : groups)
        delete group;
    groups.clear();
    master = nullptr;
    initialized = false;
}

void SystemI::MixerLoop()
{
    std::vector<float> block(size_t(dspBufferLength) * kOutputChannels);
    {
        ContextScope scope(outputContext);
        for (ALuint buffer : outputBuffers)
        {
            Render(block.data(), dspBufferLength);
            WriteCapture(block.data(), dspBufferLength);
            ContextScope back(outputContext);
            alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, block.data(), ALsizei(block.size() * sizeof(float)), sampleRate);
            alSourceQueueBuffers(outputSource, 1, &buffer);
        }
        alSourcePlay(outputSource);
    }
    while (mixerRunning)
    {
        ContextScope scope(outputContext);
        ALint processed = 0, state = 0;
        alGetSourcei(outputSource, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0)
        {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(outputSource, 1, &buffer);
            Render(block.data(), dspBufferLength);
            WriteCapture(block.data(), dspBufferLength);
            ContextScope back(outputContext);
            alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, block.data(), ALsizei(block.size() * sizeof(float)), sampleRate);
            alSourceQueueBuffers(outputSource, 1, &buffer);
        }
        alGetSourcei(outputSource, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(outputSource);
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(dspBufferLength) * 250000 / sampleRate));
    }
}

void SystemI::Render(float* out, unsigned int frames)
{
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    RenderLocked(out, frames);
}

void SystemI::RenderLocked(float* out, unsigned int frames)
{
    unsigned int done = 0;
    while (done < frames)
    {
        const uint64_t now = dspClock.load(std::memory_order_relaxed);
        uint64_t next = now + std::min<uint64_t>(frames - done, dspBufferLength);
        // Only channels waiting on a DSP-clock delay change state inside the mix.
        for (ChannelI* channel : live)
        {
            if (!channel->HasClockDelay())
                continue;
            ApplyRunState(*channel);
            const uint64_t start = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_START);
            const uint64_t end = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_END);
            const uint64_t pauseAt = channel->Delay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
            for (uint64_t at : {start, end, pauseAt})
                if (at > now && at < next)
                    next = at;
        }
        const unsigned int count = unsigned(next - now);
        float* block = out + size_t(done) * kOutputChannels;
        for (ChannelI* channel : live)
            if (channel->sound->Streamed())
                FeedStream(*channel);
        renderSamples(mixDevice, block, ALCsizei(count));
        MixSubMixes(master, block, count);
        MixReverbZones(block, count);
        RunDSPs(master->dsps, block, count);
        dspClock.store(next, std::memory_order_release);
        done += count;
    }
    for (ChannelI* channel : live)
        if (channel->HasClockDelay())
            ApplyRunState(*channel);
}

void SystemI::MixReverbZones(float* block, unsigned int count)
{
    if (reverbs.empty())
        return;
    zoneInput.assign(block, block + size_t(count) * kOutputChannels);
    for (ReverbI* zone : reverbs)
    {
        // Inactive zones and zones out of reach still run, so a tail rings on as a listener walks out.
        const float weight =
            zone->active ? soundeffects::ZoneWeight(listenerPos, zone->position, zone->minDistance, zone->maxDistance) : 0.0f;
        zone->reverb->Process(zoneInput.data(), block, count, weight);
    }
}

void SystemI::RunDSPs(std::vector<DSPI*>& dsps, float* block, unsigned int count)
{
    bool copied = false;
    const size_t values = size_t(count) * kOutputChannels;
    for (DSPI* dsp : dsps)
    {
        if (dsp->bypass.load(std::memory_order_relaxed) || !dsp->active.load(std::memory_order_relaxed) || dsp->description.read == nullptr)
            continue;
        if (!copied)
        {
            scratchIn.assign(block, block + values);
            copied = true;
        }
        scratchOut.resize(values);
        dsp->state.plugindata = dsp->userData;
        dsp->description.read(&dsp->state, scratchIn.data(), scratchOut.data(), count, kOutputChannels, kOutputChannels);
        if (dsp->dry != nullptr)
        {
            const float wet = dsp->connection.mix.load(std::memory_order_relaxed), dry = dsp->dry->mix.load(std::memory_order_relaxed);
            for (size_t i = 0; i < values; ++i)
                scratchOut[i] = scratchOut[i] * wet + scratchIn[i] * dry;
        }
        scratchIn.swap(scratchOut);
    }
    if (copied)
        std::copy(scratchIn.begin(), scratchIn.begin() + ptrdiff_t(values), block);
}

// Renders every sub-mix below `group` (children first), runs its DSP units
// and adds the result into the nearest mix above it.
void SystemI::MixSubMixes(ChannelGroupI* group, float* parentBlock, unsigned int count)
{
    for (ChannelGroupI* child : group->children)
    {
        if (child->submix == nullptr)
        {
            MixSubMixes(child, parentBlock, count);
            continue;
        }
        SubMix& mix = *child->submix;
        mix.block.resize(size_t(count) * kOutputChannels);
        renderSamples(mix.device, mix.block.data(), ALCsizei(count));
        MixSubMixes(child, mix.block.data(), count);
        if (child->head != nullptr && !child->head->active.load(std::memory_order_relaxed))
            continue; // switched off: its units do not run and nothing reaches the parent
        RunDSPs(child->dsps, mix.block.data(), count);
        for (size_t i = 0; i < mix.block.size(); ++i)
            parentBlock[i] += mix.block[i];
    }
}

SubMix* SystemI::TargetMix(ChannelGroupI* group) const
{
    for (; group != nullptr; group = group->parent)
        if (group->submix != nullptr)
            return group->submix.get();
    return nullptr;
}

ALCcontext* SystemI::ContextOfDevice(ALCdevice* device) const
{
    for (const ChannelGroupI* group : groups)
        if (group->submix != nullptr && group->submix->device == device)
            return group->submix->context;
    return nullptr;
}

void SystemI::DropExtraBuffers(SoundI& sound)
{
    for (const auto& [device, buffer] : sound.extraBuffers)
    {
        if (ALCcontext* context = ContextOfDevice(device))
        {
            ContextScope scope(context);
            alDeleteBuffers(1, &buffer); // refused while a source plays it; the device frees it when it closes
        }
    }
    sound.extraBuffers.clear();
}

ALuint SystemI::BufferOn(SoundI& sound, SubMix* mix)
{
    if (mix == nullptr)
        return sound.buffer;
    for (const auto& [device, buffer] : sound.extraBuffers)
        if (device == mix->device)
            return buffer;
    // A copy of the sound's samples on the sub-mix device.
    const DecodedSound& pcm = sound.pcm;
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(pcm, converted, data, size);
    ContextScope scope(mix->context);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, alFormat, data, ALsizei(size), pcm.rate);
    sound.extraBuffers.emplace_back(mix->device, buffer);
    return buffer;
}

// Moves a channel's source to the mix its group now belongs to, keeping its
// place in the sound and its state.
void SystemI::Rehome(ChannelI& channel)
{
    SubMix* target = TargetMix(channel.group);
    if (target == channel.mix || channel.source == 0)
        return;
    ALint offset = 0, state = 0;
    {
        ContextScope old(ContextOf(channel));
        alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        if (channel.started && state == AL_STOPPED && !channel.sound->Streamed())
            return; // it has ended; the next update ends it
        if (channel.sound->Streamed())
            offset = ALint(StreamPosition(channel));
        DropStream(channel);
        alDeleteSources(1, &channel.source);
        channel.source = 0;
    }
    const bool streamed = channel.sound->Streamed();
    const ALuint buffer = streamed ? 0 : BufferOn(*channel.sound, target);
    channel.mix = target;
    ContextScope scope(ContextOf(channel));
    alGenSources(1, &channel.source);
    if (streamed)
        StartStream(channel, uint64_t(offset)); // the queued blocks stayed on the old device; new ones are made
    else
        alSourcei(channel.source, AL_BUFFER, ALint(buffer));
    alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(channel.source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(channel.source, AL_MAX_GAIN, 16.0f);
    alSourcei(channel.source, AL_LOOPING, !streamed && (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) ? AL_TRUE : AL_FALSE);
    if (channel.sound->pcm.channels > 1)
        alSourcei(channel.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    if (!streamed)
        alSourcei(channel.source, AL_SAMPLE_OFFSET, offset);
    channel.started = false;
    ApplyGain(channel);
    ApplyPitch(channel);
    ApplyRunState(channel);
}

void SystemI::RehomeAll()
{
    for (ChannelI* channel : live)
        Rehome(*channel);
}

FMOD_RESULT SystemI::MakeSubMix(ChannelGroupI& group)
{
    if (group.submix != nullptr)
        return FMOD_OK;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto mix = std::make_unique<SubMix>();
    mix->device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    if (mix->device == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    mix->context = alcCreateContext(mix->device, contextAttributes);
    if (mix->context == nullptr)
    {
        alcCloseDevice(mix->device);
        return FMOD_ERR_OUTPUT_FORMAT;
    }
    {
        ContextScope scope(mix->context);
        alDistanceModel(AL_NONE);
        alDopplerFactor(dopplerScale);
        alSpeedOfSound(kSpeedOfSound * distanceFactor);
    }
    group.submix = std::move(mix);
    return FMOD_OK;
}

// Takes the channels off a group's sub-mix first, then closes it.
void SystemI::DropSubMix(ChannelGroupI& group)
{
    if (group.submix == nullptr)
        return;
    std::unique_ptr<SubMix> mix = std::move(group.submix);
    for (ChannelI* channel : live)
        if (channel->mix == mix.get())
            Rehome(*channel);
    for (ChannelI* channel : live)
    {
        if (channel->mix != mix.get())
            continue;
        // One that ended on the sub-mix ends at the next update.
        ContextScope scope(mix->context);
        alDeleteSources(1, &channel->source);
        channel->source = 0;
        channel->mix = nullptr;
        channel->started = true;
    }
    for (SoundI* sound : sounds)
        for (SoundI* one : sound->subsounds.empty() ? std::vector<SoundI*>{sound} : sound->subsounds)
            one->extraBuffers.erase(std::remove_if(one->extraBuffers.begin(), one->extraBuffers.end(),
                                                   [&](const std::pair<ALCdevice*, ALuint>& entry) { return entry.first == mix->device; }),
                                    one->extraBuffers.end());
    alcDestroyContext(mix->context);
    alcCloseDevice(mix->device);
}

// The capture file is the user's, named from outside: a pipe or a device
// in its place would hold the start or take the sound without a word, and a
// link would have its target replaced. The log says once where the sound
// went, or why it went nowhere.
void SystemI::OpenCapture(const char* path)
{
    capturePath = path;
    capturedFrames = 0;
    captureError = 0;
    struct stat info;
    int error = 0;
    const int fd = win32::CreateRegularFileForWriting(path, 0644, info, error);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
    {
        if (fd >= 0)
        {
            error = errno;
            ::close(fd);
        }
        std::string reason;
        if (error == ENOTSUP)
            reason = std::string("it is ") + win32::SpecialFileKind(info.st_mode) + ", not a regular file";
        else if (error == EISDIR)
            reason = "it is a folder";
        else if (error == ELOOP)
            reason = "it is a link";
        else
            reason = std::string("it cannot be written (") + strerror(error) + ")";
        ErrorString(("The sound is not captured to '" + capturePath + "': " + reason + ".").c_str());
        return;
    }
    capture = file;
    WriteCaptureHeader(capture, sampleRate, 0);
}

void SystemI::CloseCapture()
{
    WriteCaptureHeader(capture, sampleRate, capturedFrames);
    int error = captureError;
    if (fflush(capture) != 0 && error == 0)
        error = errno;
    if (ferror(capture) && error == 0)
        error = EIO;
    if (fclose(capture) != 0 && error == 0)
        error = errno;
    capture = nullptr;
    char message[PATH_MAX + 256];
    if (error == 0)
    {
        std::snprintf(message, sizeof(message), "The sound was captured to '%s': %llu frames of 32-bit float stereo at %d Hz.",
                      capturePath.c_str(), (unsigned long long)capturedFrames, sampleRate);
        LogString(message);
    }
    else
    {
        std::snprintf(message, sizeof(message), "The sound captured to '%s' is incomplete: it could not be written (%s).",
                      capturePath.c_str(), strerror(error));
        ErrorString(message);
    }
}

void SystemI::WriteCapture(const float* data, unsigned int frames)
{
    if (capture == nullptr)
        return;
    const size_t count = size_t(frames) * kOutputChannels;
    if (fwrite(data, sizeof(float), count, capture) != count && captureError == 0)
        captureError = errno != 0 ? errno : EIO;
    capturedFrames += frames;
}

void SystemI::ApplyRunState(ChannelI& channel)
{
    if (!channel.alive || channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    const uint64_t now = dspClock.load(std::memory_order_relaxed);
    const uint64_t start = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_START);
    const uint64_t end = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_END);
    const uint64_t pauseAt = channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
    if (pauseAt != 0 && now >= pauseAt)
    {
        channel.paused = true;
        channel.delayHi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = channel.delayLo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
    ALint state = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (end != 0 && now >= end)
    {
        if (state != AL_STOPPED)
            alSourceStop(channel.source);
        channel.started = true; // ends at the next update
        channel.stopped = true;
        return;
    }
    const bool run = !channel.paused && !GroupPaused(channel.group) && now >= start;
    if (run && state != AL_PLAYING && !(channel.started && state == AL_STOPPED))
    {
        alSourcePlay(channel.source);
        channel.started = true;
    }
    else if (!run && state == AL_PLAYING)
        alSourcePause(channel.source);
}

void SystemI::ApplyGain(ChannelI& channel)
{
    if (channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    float gain = channel.mute ? 0.0f : channel.volume * GroupGain(channel.group);
    const bool is3D = (channel.mode & FMOD_3D) != 0;
    const float level = is3D ? std::clamp(channel.panLevel, 0.0f, 1.0f) : 0.0f;
    float panning = std::clamp(channel.pan, -1.0f, 1.0f);
    float radialSpeed = 0.0f; // towards the listener is negative
    if (level > 0.0f)
    {
        // The engine's distance gain, and the side the source lies on in the listener's frame.
        const FMOD_VECTOR d{channel.position.x - listenerPos.x, channel.position.y - listenerPos.y, channel.position.z - listenerPos.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float distanceGain = 1.0f;
        if (rolloffCallback != nullptr)
            distanceGain = rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<Channel*>(&channel)), distance);
        else if (distance > channel.minDistance)
            distanceGain = channel.minDistance / std::min(distance, channel.maxDistance);
        gain *= 1.0f + level * (distanceGain - 1.0f);
        const FMOD_VECTOR& f = listenerForward;
        const FMOD_VECTOR& u = listenerUp;
        const FMOD_VECTOR r{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        float side = 0.0f;
        if (distance > 1e-6f)
        {
            side = (d.x * r.x + d.y * r.y + d.z * r.z) / distance;
            const FMOD_VECTOR v{channel.velocity.x - listenerVel.x, channel.velocity.y - listenerVel.y, channel.velocity.z - listenerVel.z};
            radialSpeed = (v.x * d.x + v.y * d.y + v.z * d.z) / distance * channel.dopplerLevel * level;
        }
        // Spread widens the source towards both sides: its side narrows.
        side *= 1.0f - std::clamp(channel.spread, 0.0f, 360.0f) / 360.0f;
        panning += level * (std::clamp(side, -1.0f, 1.0f) - panning);
    }
    FMOD_VECTOR direction{0.0f, 0.0f, -1.0f};
    if (channel.sound->pcm.channels == 1)
    {
        // Constant-power panning, realised through the measured table: the
        // direction whose left/right ratio is the wanted one, and the gain
        // that brings the louder side to its wanted level.
        const float wantLeft = std::cos((panning + 1.0f) * kPi / 4.0f), wantRight = std::sin((panning + 1.0f) * kPi / 4.0f);
        const float wantRatio = wantRight / (wantLeft + wantRight);
        float angle = 0.0f, gotLeft = 1.0f, gotRight = 1.0f;
        for (int k = 0; k + 1 < PanTable::kSteps; ++k)
        {
            const float r0 = pan.right[k] / std::max(pan.left[k] + pan.right[k], 1e-9f);
            const float r1 = pan.right[k + 1] / std::max(pan.left[k + 1] + pan.right[k + 1], 1e-9f);
            if ((wantRatio >= r0 && wantRatio <= r1) || k + 2 == PanTable::kSteps)
            {
                const float t = r1 > r0 ? std::clamp((wantRatio - r0) / (r1 - r0), 0.0f, 1.0f) : 0.0f;
                angle = (float(k - 90) + t) * kPi / 180.0f;
                gotLeft = pan.left[k] + t * (pan.left[k + 1] - pan.left[k]);
                gotRight = pan.right[k] + t * (pan.right[k + 1] - pan.right[k]);
                break;
            }
        }
        gain *= gotLeft > gotRight ? wantLeft / std::max(gotLeft, 1e-9f) : wantRight / std::max(gotRight, 1e-9f);
        direction = {std::sin(angle), 0.0f, -std::cos(angle)};
    }
    alSource3f(channel.source, AL_POSITION, direction.x, direction.y, direction.z);
    // OpenAL shifts by the velocity along the source's direction.
    alSource3f(channel.source, AL_VELOCITY, direction.x * radialSpeed, direction.y * radialSpeed, direction.z * radialSpeed);
    alSourcef(channel.source, AL_GAIN, std::max(gain, 0.0f));
}

void SystemI::ApplyPitch(ChannelI& channel)
{
    if (channel.source == 0)
        return;
    ContextScope scope(ContextOf(channel));
    const float base = float(std::max(channel.sound->pcm.rate, 1));
    alSourcef(channel.source, AL_PITCH, std::max(channel.frequency / base * GroupPitch(channel.group), 0.0001f));
}

void SystemI::EndChannel(ChannelI& channel)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mixMutex);
        if (!channel.alive)
            return;
        channel.alive = false;
        live.erase(std::remove(live.begin(), live.end(), &channel), live.end());
        if (channel.source != 0)
        {
            ContextScope scope(ContextOf(channel));
            alSourceStop(channel.source);
            DropStream(channel);
            alDeleteSources(1, &channel.source);
            channel.source = 0;
        }
    }
    if (channel.callback != nullptr)
        channel.callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<Channel*>(&channel)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
}

void SystemI::RefreshGroupTree(ChannelGroupI* group)
{
    for (ChannelI* channel : live)
    {
        for (ChannelGroupI* g = channel->group; g != nullptr; g = g->parent)
        {
            if (g == group)
            {
                ApplyGain(*channel);
                ApplyPitch(*channel);
                ApplyRunState(*channel);
                break;
            }
        }
    }
}

namespace
{
uint32_t HeaderLe32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
uint32_t HeaderBe32(const uint8_t* at) { return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]); }

// Reads count bytes at `at` of the window into out; answers how many came.
using WindowReader = std::function<size_t(uint64_t at, uint8_t* out, size_t count)>;

// How many bytes of a window of `window` bytes the encoded data at its start
// says it holds, from its header: a WAV's RIFF chunk, an AIFF's FORM chunk,
// a bank's table and the subsounds it lists. The window when the format
// does not say (Ogg, MP3, tracker modules) or says nothing sound (a RIFF
// size of 0, written by a recorder that never came back to it). A bank
// whose table or subsounds reach past the window holds only its table: the
// bank reader then refuses it without the window being read.
uint64_t DeclaredLength(const uint8_t* head, size_t size, uint64_t window, const WindowReader& read)
{
    if (size < 12)
        return window;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) && std::memcmp(head + 8, "WAVE", 4) == 0)
    {
        const uint32_t chunk = std::memcmp(head, "RIFF", 4) == 0 ? HeaderLe32(head + 4) : HeaderBe32(head + 4);
        return chunk < 4 ? window : std::min<uint64_t>(window, uint64_t(chunk) + 8 + (chunk & 1));
    }
    if (std::memcmp(head, "FORM", 4) == 0)
    {
        const uint32_t chunk = HeaderBe32(head + 4);
        return chunk < 4 ? window : std::min<uint64_t>(window, uint64_t(chunk) + 8 + (chunk & 1));
    }
    if (IsSoundBank(head, size))
    {
        const uint64_t tableEnd = kSoundBankHeaderSize + uint64_t(HeaderLe32(head + 4)) * kSoundBankEntrySize;
        if (tableEnd > window)
            return kSoundBankHeaderSize;
        uint64_t end = tableEnd;
        uint8_t entries[kSoundBankEntrySize * 256];
        for (uint64_t at = kSoundBankHeaderSize; at < tableEnd;)
        {
            const size_t count = size_t(std::min<uint64_t>(sizeof(entries), tableEnd - at));
            if (read(at, entries, count) != count)
                return tableEnd;
            for (size_t i = 0; i < count; i += kSoundBankEntrySize)
                end = std::max(end, uint64_t(HeaderLe32(entries + i)) + HeaderLe32(entries + i + 4));
            at += count;
        }
        return end > window ? tableEnd : end;
    }
    return window;
}

// The bytes of a window of `window` bytes: its header first, then no more
// than the format says it holds, so a damaged size in the stored data costs
// nothing beyond the sound itself.
void ReadDeclared(uint64_t window, const WindowReader& read, std::vector<uint8_t>& bytes)
{
    uint8_t head[12] = {};
    const size_t headSize = size_t(std::min<uint64_t>(window, sizeof(head)));
    const size_t got = read(0, head, headSize);
    const uint64_t length = got == headSize ? DeclaredLength(head, got, window, read) : got;
    bytes.resize(size_t(length));
    const size_t kept = std::min<size_t>(got, bytes.size());
    std::memcpy(bytes.data(), head, kept);
    const size_t rest = kept < bytes.size() ? read(kept, bytes.data() + kept, bytes.size() - kept) : 0;
    bytes.resize(kept + rest);
}
} // namespace

FMOD_RESULT SystemI::LoadBytes(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo, std::vector<uint8_t>& bytes)
{
    const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    const unsigned int length = exinfo != nullptr ? exinfo->length : 0;
    if (mode & FMOD_OPENMEMORY)
    {
        if (name == nullptr || length == 0)
            return FMOD_ERR_INVALID_PARAM;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(name) + offset;
        ReadDeclared(
            length,
            [&](uint64_t at, uint8_t* out, size_t count) {
                const size_t served = at < length ? size_t(std::min<uint64_t>(count, length - at)) : 0;
                std::memcpy(out, data + at, served);
                return served;
            },
            bytes);
        return FMOD_OK;
    }
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_FILE_OPENCALLBACK openFile = fileOpen;
    FMOD_FILE_CLOSECALLBACK closeFile = fileClose;
    FMOD_FILE_READCALLBACK readFile = fileRead;
    FMOD_FILE_SEEKCALLBACK seekFile = fileSeek;
    void* user = nullptr;
    if (exinfo != nullptr && exinfo->useropen != nullptr)
    {
        openFile = exinfo->useropen;
        closeFile = exinfo->userclose;
        readFile = exinfo->userread;
        seekFile = exinfo->userseek;
        user = exinfo->userdata;
    }
    if (openFile != nullptr && readFile != nullptr)
    {
        unsigned int fileSize = 0;
        void* handle = nullptr;
        void* handleUser = user;
        FMOD_RESULT result = openFile(name, 0, &fileSize, &handle, &handleUser);
        if (result != FMOD_OK)
            return result;
        if (offset > fileSize)
            result = FMOD_ERR_FILE_BAD;
        const unsigned int want =
            length != 0 ? std::min(length, fileSize - std::min(offset, fileSize)) : fileSize - std::min(offset, fileSize);
        if (result == FMOD_OK)
        {
            // Read in order where the file allows it; a file without a seek reads on from where it stands.
            uint64_t position = 0;
            bool first = true;
            FMOD_RESULT seekResult = FMOD_OK;
            const WindowReader read = [&](uint64_t at, uint8_t* out, size_t count) -> size_t {
                const bool seek = first ? offset != 0 && seekFile != nullptr : at != position;
                first = false;
                if (seek)
                {
                    const FMOD_RESULT sought =
                        seekFile != nullptr ? seekFile(handle, unsigned(offset + at), handleUser) : FMOD_ERR_FILE_COULDNOTSEEK;
                    if (sought != FMOD_OK)
                    {
                        if (seekResult == FMOD_OK)
                            seekResult = sought;
                        return 0;
                    }
                }
                size_t done = 0;
                while (done < count)
                {
                    unsigned int chunk = 0;
                    const FMOD_RESULT r = readFile(handle, out + done, unsigned(count - done), &chunk, handleUser);
                    done += std::min<size_t>(chunk, count - done);
                    if (r != FMOD_OK || chunk == 0)
                        break;
                }
                position = at + done;
                return done;
            };
            ReadDeclared(want, read, bytes);
            result = seekResult;
        }
        if (closeFile != nullptr)
            closeFile(handle, handleUser);
        return result;
    }
    // The name comes from stored data: only a regular file is read, and a
    // pipe or device in its place does not hold the open.
    struct stat info;
    int error = 0;
    const int fd = win32::OpenRegularFile(name, O_RDONLY, 0, info, error);
    if (fd < 0)
        return error == ENOENT ? FMOD_ERR_FILE_NOTFOUND : FMOD_ERR_FILE_BAD;
    FMOD_RESULT result = FMOD_OK;
    if (uint64_t(offset) > uint64_t(info.st_size))
        result = FMOD_ERR_FILE_BAD;
    else
    {
        const uint64_t available = uint64_t(info.st_size) - offset;
        ReadDeclared(
            length != 0 ? std::min<uint64_t>(length, available) : available,
            [&](uint64_t at, uint8_t* out, size_t count) {
                size_t done = 0;
                while (done < count)
                {
                    const ssize_t n = pread(fd, out + done, count - done, off_t(offset + at + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    done += size_t(n);
                }
                return done;
            },
            bytes);
    }
    ::close(fd);
    return result;
}

struct SpeakerGains
{
    float left, right;
};
constexpr float kMinus3dB = 0.70710678f;
constexpr SpeakerGains kFrontLeft{1.0f, 0.0f}, kFrontRight{0.0f, 1.0f}, kCentre{kMinus3dB, kMinus3dB};
constexpr SpeakerGains kSurroundLeft{kMinus3dB, 0.0f}, kSurroundRight{0.0f, kMinus3dB}, kLowFrequency{0.0f, 0.0f};
// Where each channel of a sound of 3 to 8 channels (WAV's order, whatever
// the codec) goes in the stereo mix.
constexpr SpeakerGains kStereoDownmix[6][8] = {
    {kFrontLeft, kFrontRight, kCentre},
    {kFrontLeft, kFrontRight, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kCentre, kSurroundLeft, kSurroundRight},
    {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kSurroundLeft, kSurroundRight, kSurroundLeft, kSurroundRight},
};

// The samples of `pcm` as an OpenAL buffer takes them: its own bytes where
// OpenAL reads them (mono and stereo of 8 and 16 bits, and of floats), else
// floats made in `converted`. The mix is stereo, and OpenAL has no format
// for three or five channels and would drop all but the front pair of the
// others, so more than two channels are mixed down to stereo here. AL_NONE
// for a count outside 1 to 8.
ALenum OpenALSamples(const DecodedSound& pcm, std::vector<float>& converted, const void*& data, size_t& size)
{
    if (pcm.channels < 1 || pcm.channels > 8)
        return AL_NONE;
    const bool mono = pcm.channels == 1;
    data = pcm.bytes.data();
    size = pcm.bytes.size();
    if (pcm.channels <= 2)
    {
        switch (pcm.format)
        {
        case FMOD_SOUND_FORMAT_PCM8: return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
        case FMOD_SOUND_FORMAT_PCM16: return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        case FMOD_SOUND_FORMAT_PCMFLOAT: return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
        default: break;
        }
    }
    const size_t frames = pcm.frames;
    const size_t channels = size_t(pcm.channels);
    if (pcm.channels <= 2)
    {
        converted.resize(frames * channels);
        for (size_t i = 0; i < converted.size(); ++i)
            converted[i] = SampleAsFloat(pcm, i);
    }
    else
    {
        const SpeakerGains* gains = kStereoDownmix[pcm.channels - 3];
        converted.assign(frames * 2, 0.0f);
        for (size_t i = 0; i < frames; ++i)
        {
            float left = 0.0f, right = 0.0f;
            for (size_t c = 0; c < channels; ++c)
            {
                const float value = SampleAsFloat(pcm, i * channels + c);
                left += value * gains[c].left;
                right += value * gains[c].right;
            }
            converted[2 * i] = left;
            converted[2 * i + 1] = right;
        }
    }
    data = converted.data();
    size = converted.size() * sizeof(float);
    return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
}

const int kStreamBlocks = 4;

// Streams read from a file (not user sounds, not raw PCM) are decoded as they play.
bool IsFileStream(FMOD_MODE mode) { return (mode & FMOD_CREATESTREAM) && !(mode & (FMOD_OPENUSER | FMOD_OPENRAW)); }

// Fills one block of a stream: from an endless stream's read callback (a
// failing callback leaves silence), or decoded from its file, up to its end
// (a looping stream's next block starts again at its beginning). Answers
// the frames filled; 0 when nothing came (the end, or a download's bytes
// not arrived yet). Runs in the channel's context.
uint32_t SystemI::FillStreamBuffer(ChannelI& channel, ALuint buffer)
{
    SoundI& sound = *channel.sound;
    DecodedSound block;
    block.format = sound.decoder != nullptr ? sound.decoder->Format().format : sound.pcm.format;
    block.channels = sound.pcm.channels;
    block.rate = sound.pcm.rate;
    block.frames = sound.streamChunk;
    const uint8_t silence = block.format == FMOD_SOUND_FORMAT_PCM8 ? 0x80 : 0;
    const size_t frameBytes = size_t(block.channels) * size_t(BytesPerSample(block.format));
    block.bytes.assign(size_t(block.frames) * frameBytes, silence);
    uint64_t start = channel.streamNext;
    bool wrap = false;
    if (sound.decoder != nullptr)
    {
        uint32_t got = 0;
        FMOD_RESULT result = sound.decoder->Read(block.bytes.data(), block.frames, &got);
        const bool loop = (channel.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
        if (got == 0 && result == FMOD_ERR_FILE_EOF && loop && start != 0 && sound.decoder->Seek(0) == FMOD_OK)
        {
            start = 0;
            result = sound.decoder->Read(block.bytes.data(), block.frames, &got);
        }
        if (result == FMOD_ERR_FILE_EOF && got < block.frames)
        {
            if (loop && got > 0 && sound.decoder->Seek(0) == FMOD_OK)
                wrap = true; // the next block starts at 0
            else if (!loop)
                channel.streamEnded = true;
        }
        else if (result != FMOD_OK && result != FMOD_ERR_NOTREADY && got < block.frames)
            channel.streamEnded = true; // damaged further on: what there was plays out
        if (got == 0)
            return 0;
        block.frames = got;
        block.bytes.resize(size_t(got) * frameBytes);
    }
    else if (sound.streamRead(reinterpret_cast<FMOD_SOUND*>(static_cast<Sound*>(&sound)), block.bytes.data(),
                              unsigned(block.bytes.size())) != FMOD_OK)
        std::fill(block.bytes.begin(), block.bytes.end(), silence);
    alGetError();
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(block, converted, data, size);
    alBufferData(buffer, alFormat, data, ALsizei(size), block.rate);
    channel.streamNext = wrap ? 0 : start + block.frames;
    if (alGetError() != AL_NO_ERROR)
        return 0;
    channel.streamQueue.push_back({buffer, start, block.frames});
    return block.frames;
}

// Makes a channel's blocks and queues the first ones from `frame` (a file
// stream; an endless one goes on from where it is).
FMOD_RESULT SystemI::StartStream(ChannelI& channel, uint64_t frame)
{
    ContextScope scope(ContextOf(channel));
    SoundI& sound = *channel.sound;
    if (sound.decoder != nullptr)
    {
        const FMOD_RESULT result = sound.decoder->Seek(frame);
        if (result != FMOD_OK)
            return result;
        sound.decoderOwner = &channel;
        channel.streamNext = frame;
        channel.streamEnded = false;
    }
    channel.stopped = false;
    channel.streamBuffers.assign(kStreamBlocks, 0);
    alGenBuffers(kStreamBlocks, channel.streamBuffers.data());
    channel.streamSpare = channel.streamBuffers;
    TopUpStream(channel);
    return FMOD_OK;
}

// Queues free blocks while the stream gives frames.
void SystemI::TopUpStream(ChannelI& channel)
{
    while (!channel.streamSpare.empty() && !channel.streamEnded)
    {
        const ALuint buffer = channel.streamSpare.back();
        if (FillStreamBuffer(channel, buffer) == 0)
            break;
        channel.streamSpare.pop_back();
        alSourceQueueBuffers(channel.source, 1, &buffer);
    }
}

// Refills the blocks the source has played with the stream's next ones,
// restarts a source that ran dry while it should be playing, and marks a
// file stream that has played out (the next update ends it).
void SystemI::FeedStream(ChannelI& channel)
{
    if (!channel.alive || channel.source == 0 || channel.stopped)
        return;
    ContextScope scope(ContextOf(channel));
    ALint processed = 0;
    alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !channel.streamQueue.empty())
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.source, 1, &buffer);
        channel.streamQueue.pop_front();
        channel.streamSpare.push_back(buffer);
    }
    TopUpStream(channel);
    ALint state = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (channel.streamEnded && channel.streamQueue.empty())
    {
        channel.stopped = true;
        return;
    }
    if (channel.started && state == AL_STOPPED && !channel.streamQueue.empty() && !channel.paused && !GroupPaused(channel.group) &&
        dspClock.load(std::memory_order_relaxed) >= channel.Delay(FMOD_DELAYTYPE_DSPCLOCK_START))
        alSourcePlay(channel.source);
}

void SystemI::DropStream(ChannelI& channel)
{
    if (channel.sound != nullptr && channel.sound->decoderOwner == &channel)
        channel.sound->decoderOwner = nullptr;
    if (channel.streamBuffers.empty())
        return;
    ContextScope scope(ContextOf(channel));
    alSourceStop(channel.source);
    alSourcei(channel.source, AL_BUFFER, 0); // unqueues every block
    alDeleteBuffers(ALsizei(channel.streamBuffers.size()), channel.streamBuffers.data());
    channel.streamBuffers.clear();
    channel.streamQueue.clear();
    channel.streamSpare.clear();
}

// The stream frame the channel plays: the queue's head block and the
// source's offset into the blocks still queued. Runs in its context.
uint64_t SystemI::StreamPosition(ChannelI& channel) const
{
    if (channel.streamQueue.empty())
        return channel.streamNext;
    ALint offset = 0, state = 0;
    alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && channel.started)
    {
        // Played to the end of what was queued (or starved).
        const ChannelI::StreamBlock& last = channel.streamQueue.back();
        return last.start + last.frames;
    }
    uint64_t left = uint64_t(std::max(offset, 0));
    for (const ChannelI::StreamBlock& block : channel.streamQueue)
    {
        if (left < block.frames)
            return block.start + left;
        left -= block.frames;
    }
    const ChannelI::StreamBlock& last = channel.streamQueue.back();
    return last.start + last.frames;
}

// A file stream: its decoder reads the file as the channel plays. Codecs
// without a reader of that kind (tracker modules) are read whole. A bank's
// subsounds each read their own part of the file.
FMOD_RESULT SystemI::OpenStream(SoundI& sound, const char* name, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    const unsigned offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    const unsigned length = exinfo != nullptr ? exinfo->length : 0;
    SoundStreamSource::Callbacks callbacks;
    callbacks.open = fileOpen;
    callbacks.close = fileClose;
    callbacks.read = fileRead;
    callbacks.seek = fileSeek;
    if (exinfo != nullptr && exinfo->useropen != nullptr)
    {
        callbacks.open = exinfo->useropen;
        callbacks.close = exinfo->userclose;
        callbacks.read = exinfo->userread;
        callbacks.seek = exinfo->userseek;
        callbacks.user = exinfo->userdata;
    }
    const bool memory = (sound.mode & FMOD_OPENMEMORY) != 0;
    if (!memory && name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::vector<uint8_t> bytes = std::move(sound.encoded);
    sound.encoded.clear();
    // A window of the file (of the copy, for memory), from `at` for `size` bytes (0: to its end).
    auto open = [&](unsigned at, unsigned size, std::unique_ptr<SoundStreamSource>& out) -> FMOD_RESULT {
        if (memory)
        {
            if (at > bytes.size())
                return FMOD_ERR_FILE_BAD;
            const size_t end = size != 0 ? std::min<size_t>(bytes.size(), size_t(at) + size) : bytes.size();
            out = SoundStreamSource::FromMemory(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(end)));
            return FMOD_OK;
        }
        if (callbacks.open != nullptr && callbacks.read != nullptr)
            return SoundStreamSource::FromCallbacks(name, callbacks, offset + at, size, out);
        return SoundStreamSource::FromPath(name, offset + at, size, out);
    };
    std::unique_ptr<SoundStreamSource> source;
    FMOD_RESULT result = open(0, memory ? 0 : length, source);
    if (result != FMOD_OK)
        return result;
    std::vector<SoundBankEntry> entries;
    result = ReadSoundBankTable(*source, entries);
    if (result == FMOD_ERR_FORMAT)
        return OpenStreamOf(sound, source, exinfo);
    if (result != FMOD_OK)
        return result;
    source.reset();
    for (const SoundBankEntry& entry : entries)
    {
        auto sub = std::make_unique<SoundI>();
        sub->system = this;
        sub->parent = &sound;
        sub->mode = sound.mode & ~FMOD_NONBLOCKING;
        sub->name = sound.name;
        result = open(entry.offset, entry.size, source);
        if (result == FMOD_OK)
            result = OpenStreamOf(*sub, source, exinfo);
        const FMOD_SOUND_TYPE type = sub->pcm.type;
        const SoundBankCodec codec = entry.codec;
        const bool matches = (codec == kSoundBankCodecWAV && type == FMOD_SOUND_TYPE_WAV) ||
                             (codec == kSoundBankCodecAIFF && type == FMOD_SOUND_TYPE_AIFF) ||
                             (codec == kSoundBankCodecVorbis && type == FMOD_SOUND_TYPE_OGGVORBIS) ||
                             (codec == kSoundBankCodecMPEG && type == FMOD_SOUND_TYPE_MPEG) ||
                             (codec == kSoundBankCodecTracker && type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_FSB);
        if (result == FMOD_OK && !matches)
            result = FMOD_ERR_FORMAT;
        if (result != FMOD_OK)
        {
            if (sub->buffer != 0)
                DropBuffer(*sub);
            for (SoundI* made : sound.subsounds)
            {
                DropBuffer(*made);
                delete made;
            }
            sound.subsounds.clear();
            return result;
        }
        sound.subsounds.push_back(sub.release());
    }
    sound.pcm = DecodedSound();
    sound.pcm.type = FMOD_SOUND_TYPE_FSB;
    return FMOD_OK;
}

// One encoded file of a stream: its decoder, or its samples read whole.
FMOD_RESULT SystemI::OpenStreamOf(SoundI& sound, std::unique_ptr<SoundStreamSource>& source, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    std::unique_ptr<SoundStream> decoder;
    FMOD_RESULT result = OpenSoundStream(source, decoder);
    if (result == FMOD_ERR_UNSUPPORTED)
    {
        result = source->ReadAll(sound.encoded);
        return result == FMOD_OK ? Finish(sound) : result;
    }
    if (result != FMOD_OK)
        return result;
    const DecodedSound& info = decoder->Format();
    sound.pcm = DecodedSound();
    sound.pcm.type = info.type;
    sound.pcm.format = info.format;
    sound.pcm.channels = info.channels;
    sound.pcm.bits = info.bits;
    sound.pcm.rate = info.rate;
    sound.pcm.frames = info.frames;
    sound.reportedFormat = info.type == FMOD_SOUND_TYPE_OGGVORBIS ? FMOD_SOUND_FORMAT_VORBIS
                           : info.type == FMOD_SOUND_TYPE_MPEG    ? FMOD_SOUND_FORMAT_MPEG
                                                                  : info.format;
    sound.defaultFrequency = float(info.rate);
    const unsigned chunk = exinfo != nullptr && exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize : 4096u;
    sound.streamChunk = std::min(chunk, 65536u);
    sound.decoder = std::move(decoder);
    return FMOD_OK;
}

// Deletes a sound's buffer on the mix device.
void SystemI::DropBuffer(SoundI& sound)
{
    if (sound.buffer == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    alDeleteBuffers(1, &sound.buffer);
    sound.buffer = 0;
}

FMOD_RESULT SystemI::Upload(SoundI& sound)
{
    const DecodedSound& pcm = sound.pcm;
    if (pcm.frames == 0)
        return FMOD_ERR_FILE_BAD;
    std::vector<float> converted;
    const void* data = nullptr;
    size_t size = 0;
    const ALenum alFormat = OpenALSamples(pcm, converted, data, size);
    if (alFormat == AL_NONE)
        return FMOD_ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> lock(mixMutex);
    ContextScope scope(mixContext);
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, alFormat, data, ALsizei(size), pcm.rate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &buffer);
        return FMOD_ERR_FORMAT;
    }
    if (sound.buffer != 0)
        alDeleteBuffers(1, &sound.buffer); // refused while a channel plays it; that channel keeps the old data
    sound.buffer = buffer;
    DropExtraBuffers(sound);
    return FMOD_OK;
}

// Raw PCM bytes of the format, channels and rate the caller names.
FMOD_RESULT SystemI::FinishRaw(SoundI& sound, const FMOD_CREATESOUNDEXINFO& exinfo)
{
    const int sampleBytes = BytesPerSample(exinfo.format);
    if (exinfo.numchannels < 1 || exinfo.numchannels > 8 || exinfo.defaultfrequency <= 0 || sampleBytes == 0)
        return FMOD_ERR_INVALID_PARAM;
    DecodedSound& pcm = sound.pcm;
    pcm.type = FMOD_SOUND_TYPE_RAW;
    pcm.format = exinfo.format;
    pcm.channels = exinfo.numchannels;
    pcm.bits = sampleBytes * 8;
    pcm.rate = exinfo.defaultfrequency;
    const size_t frameBytes = size_t(pcm.channels) * size_t(sampleBytes);
    pcm.frames = uint32_t(std::min<size_t>(sound.encoded.size() / frameBytes, 0xFFFFFFFFu));
    pcm.bytes.assign(sound.encoded.begin(), sound.encoded.begin() + ptrdiff_t(size_t(pcm.frames) * frameBytes));
    sound.encoded.clear();
    sound.encoded.shrink_to_fit();
    sound.reportedFormat = pcm.format;
    sound.defaultFrequency = float(pcm.rate);
    return Upload(sound);
}

// Decodes the loaded bytes (or the bank's subsounds) and makes the buffers.
FMOD_RESULT SystemI::Finish(SoundI& sound)
{
    const uint8_t* data = sound.encoded.data();
    const size_t size = sound.encoded.size();
    FMOD_RESULT result = FMOD_OK;
    if (IsSoundBank(data, size))
    {
        std::vector<SoundBankEntry> entries;
        result = ReadSoundBank(data, size, entries);
        for (size_t i = 0; result == FMOD_OK && i < entries.size(); ++i)
        {
            auto* sub = new SoundI();
            sub->system = this;
            sub->parent = &sound;
            sub->mode = sound.mode & ~FMOD_NONBLOCKING;
            sub->name = sound.name;
            sub->encoded.assign(data + entries[i].offset, data + entries[i].offset + entries[i].size);
            const FMOD_SOUND_TYPE type = DetectSoundType(sub->encoded.data(), sub->encoded.size());
            const SoundBankCodec codec = entries[i].codec;
            const bool matches = (codec == kSoundBankCodecWAV && type == FMOD_SOUND_TYPE_WAV) ||
                                 (codec == kSoundBankCodecAIFF && type == FMOD_SOUND_TYPE_AIFF) ||
                                 (codec == kSoundBankCodecVorbis && type == FMOD_SOUND_TYPE_OGGVORBIS) ||
                                 (codec == kSoundBankCodecMPEG && type == FMOD_SOUND_TYPE_MPEG) ||
                                 (codec == kSoundBankCodecTracker && type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_FSB);
            result = matches ? Finish(*sub) : FMOD_ERR_FORMAT;
            if (result != FMOD_OK)
                delete sub;
            else
                sound.subsounds.push_back(sub);
        }
        if (result == FMOD_OK)
        {
            sound.pcm = DecodedSound();
            sound.pcm.type = FMOD_SOUND_TYPE_FSB;
        }
        sound.encoded.clear();
        sound.encoded.shrink_to_fit();
        return result;
    }
    result = DecodeSoundFile(data, size, sound.pcm);
    if (result != FMOD_OK)
        return result;
    sound.encoded.clear();
    sound.encoded.shrink_to_fit();
    sound.reportedFormat = sound.pcm.format;
    const bool compressed = (sound.mode & (FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM)) != 0;
    if (compressed && sound.pcm.type == FMOD_SOUND_TYPE_OGGVORBIS)
        sound.reportedFormat = FMOD_SOUND_FORMAT_VORBIS;
    else if (compressed && sound.pcm.type == FMOD_SOUND_TYPE_MPEG)
        sound.reportedFormat = FMOD_SOUND_FORMAT_MPEG;
    sound.defaultFrequency = float(sound.pcm.rate);
    return Upload(sound);
}

void SystemI::OpenWorker()
{
    std::unique_lock<std::mutex> lock(openMutex);
    for (;;)
    {
        openWake.wait(lock, [this] { return openStop || !openQueue.empty(); });
        if (openStop)
            return;
        SoundI* sound = openQueue.front();
        openQueue.pop_front();
        opening = sound;
        lock.unlock();
        FMOD_RESULT result = FMOD_OK;
        if (IsFileStream(sound->mode))
            result = OpenStream(*sound, sound->name.c_str(), sound->hasOpenInfo ? &sound->openInfo : nullptr);
        else if (sound->encoded.empty())
        {
            result = LoadBytes(sound->name.c_str(), sound->mode, sound->hasOpenInfo ? &sound->openInfo : nullptr, sound->encoded);
            if (result == FMOD_OK && sound->encoded.empty())
                result = FMOD_ERR_FILE_EOF;
        }
        if (result == FMOD_OK && !IsFileStream(sound->mode))
            result = Finish(*sound);
        lock.lock();
        sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
        opening = nullptr;
        openDone.notify_all();
    }
}

// Takes a sound out of the queue, or waits while the worker decodes it.
void SystemI::WaitOpen(SoundI* sound)
{
    std::unique_lock<std::mutex> lock(openMutex);
    openQueue.erase(std::remove(openQueue.begin(), openQueue.end(), sound), openQueue.end());
    openDone.wait(lock, [&] { return opening != sound; });
}

} // namespace

FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = new SystemI();
    return FMOD_OK;
}

FMOD_RESULT Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    // Recorded: the layer's own containers use the process heap.
    s_Alloc = useralloc;
    s_Realloc = userrealloc;
    s_Free = userfree;
    return FMOD_OK;
}

FMOD_RESULT Debug_SetLevel(unsigned int) { return FMOD_OK; }
} // namespace FMOD

namespace
{
// In front of every block: how to free it (null: the process heap), padded
// to keep the block 16-byte aligned.
struct alignas(16) LayerBlockHeader
{
    FMOD_MEMORY_FREECALLBACK free;
};
} // namespace

void* FMODLayerAllocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (size > size_t(0xFFFFFFFFu) - sizeof(LayerBlockHeader))
        return nullptr;
    const unsigned total = unsigned(size + sizeof(LayerBlockHeader));
    const FMOD_MEMORY_ALLOCCALLBACK alloc = FMOD::s_Alloc.load(std::memory_order_acquire);
    const FMOD_MEMORY_FREECALLBACK release = FMOD::s_Free.load(std::memory_order_acquire);
    void* raw = alloc != nullptr && release != nullptr ? alloc(total, type, "SoundLayer") : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<LayerBlockHeader*>(raw);
    header->free = alloc != nullptr && release != nullptr ? release : nullptr;
    return header + 1;
}

void FMODLayerFree(void* block, FMOD_MEMORY_TYPE type)
{
    if (block == nullptr)
        return;
    auto* header = static_cast<LayerBlockHeader*>(block) - 1;
    if (header->free != nullptr)
        header->free(header, type, "SoundLayer");
    else
        std::free(header);
}

namespace FMOD
{

// ---- System ----

FMOD_RESULT System::release()
{
    SystemI* self = Impl(this);
    self->Close();
    std::vector<SoundI*> sounds = self->sounds;
    for (SoundI* sound : sounds)
        sound->release();
    delete self;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    if (Impl(this)->initialized)
        return FMOD_ERR_INITIALIZED;
    Impl(this)->output = output;
    return FMOD_OK;
}
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) { return Put(output, Impl(this)->output); }

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = 0;
    if (Impl(this)->output == FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_OK;
    const char* names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (; names != nullptr && *names != '\0'; names += std::strlen(names) + 1)
        ++*numdrivers;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int index = 0;
    const char* names = Impl(this)->output == FMOD_OUTPUTTYPE_NOSOUND ? nullptr : alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (; names != nullptr && *names != '\0'; names += std::strlen(names) + 1, ++index)
    {
        if (index == id)
        {
            if (name != nullptr && namelen > 0)
                snprintf(name, size_t(namelen), "%s", names);
            if (guid != nullptr)
                *guid = FMOD_GUID{};
            return FMOD_OK;
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT System::getDriverCaps(int, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    Put(caps, FMOD_CAPS(FMOD_CAPS_NONE));
    Put(controlpaneloutputrate, 48000);
    return Put(controlpanelspeakermode, FMOD_SPEAKERMODE_STEREO);
}

FMOD_RESULT System::setDriver(int driver)
{
    if (driver < 0)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->driver = driver;
    return FMOD_OK;
}
FMOD_RESULT System::getDriver(int* driver) { return Put(driver, Impl(this)->driver); }

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    if (Impl(this)->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}
FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels) { return Put(numsoftwarechannels, Impl(this)->softwareChannels); }

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int, int, FMOD_DSP_RESAMPLER resamplemethod)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    self->sampleRate = samplerate;
    self->format = format;
    self->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                      FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    SystemI* self = Impl(this);
    Put(samplerate, self->sampleRate);
    Put(format, self->format);
    Put(numoutputchannels, kOutputChannels);
    Put(maxinputchannels, 8);
    Put(resamplemethod, self->resampler);
    return Put(bits, 32);
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength == 0 || numbuffers < 2)
        return FMOD_ERR_INVALID_PARAM;
    self->dspBufferLength = bufferlength;
    self->dspBufferCount = numbuffers;
    return FMOD_OK;
}
FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    Put(bufferlength, Impl(this)->dspBufferLength);
    return Put(numbuffers, Impl(this)->dspBufferCount);
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                  FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int)
{
    SystemI* self = Impl(this);
    self->fileOpen = useropen;
    self->fileClose = userclose;
    self->fileRead = userread;
    self->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode > FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->speakerMode = speakermode;
    return FMOD_OK;
}
FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode) { return Put(speakermode, Impl(this)->speakerMode); }
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback) { return Put(&Impl(this)->systemCallback, callback); }
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback) { return Put(&Impl(this)->rolloffCallback, callback); }
FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT)
{
    return Put(&Impl(this)->streamBufferSize, filebuffersize);
}

FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS, void*) { return Impl(this)->Init(maxchannels); }

FMOD_RESULT System::close()
{
    SystemI* self = Impl(this);
    std::vector<SoundI*> sounds = self->sounds;
    for (SoundI* sound : sounds)
        sound->release();
    self->Close();
    return FMOD_OK;
}

FMOD_RESULT System::update()
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (self->loopback && self->timeSource != nullptr)
    {
        const double now = self->timeSource(self->timeUser);
        self->pendingFrames += std::max(0.0, now - self->lastTime) * self->sampleRate;
        self->lastTime = now;
        std::vector<float> block(size_t(self->dspBufferLength) * kOutputChannels);
        while (self->pendingFrames >= 1.0)
        {
            const unsigned int frames = unsigned(std::min<double>(self->pendingFrames, self->dspBufferLength));
            self->renderLoopback(block.data(), frames);
            self->pendingFrames -= frames;
        }
    }
    self->PollRecordings();
    std::vector<ChannelI*> ended;
    {
        std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
        ContextScope scope(self->mixContext);
        for (ChannelI* channel : self->live)
        {
            ALint state = 0;
            if (channel->source != 0)
            {
                ContextScope own(self->ContextOf(*channel));
                alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
            }
            // A starved stream is restarted by its next block; only its end delay, or a
            // file stream played out, ends it.
            const bool over = channel->sound->Streamed() ? channel->stopped : state == AL_STOPPED;
            if (channel->started && (over || channel->source == 0))
                ended.push_back(channel);
        }
    }
    // End callbacks run here, on the caller's thread, outside the mix lock.
    for (ChannelI* channel : ended)
        self->EndChannel(*channel);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    SystemI* self = Impl(this);
    if (dopplerscale < 0.0f || !(distancefactor > 0.0f) || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    if (self->initialized)
    {
        ContextScope scope(self->mixContext);
        alDopplerFactor(dopplerscale);
        alSpeedOfSound(kSpeedOfSound * distancefactor);
    }
    return FMOD_OK;
}
FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    Put(dopplerscale, Impl(this)->dopplerScale);
    Put(distancefactor, Impl(this)->distanceFactor);
    return Put(rolloffscale, Impl(this)->rolloffScale);
}
FMOD_RESULT System::set3DNumListeners(int numlisteners) { return numlisteners == 1 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                            const FMOD_VECTOR* up)
{
    SystemI* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    if (pos != nullptr)
        self->listenerPos = *pos;
    if (vel != nullptr)
        self->listenerVel = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    if (self->initialized)
    {
        ContextScope scope(self->mixContext);
        for (ChannelI* channel : self->live)
            self->ApplyGain(*channel);
    }
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    SystemI* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    Put(pos, self->listenerPos);
    Put(vel, self->listenerVel);
    Put(forward, self->listenerForward);
    return Put(up, self->listenerUp);
}

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    SystemI* self = Impl(this);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    auto made = std::make_unique<SoundI>();
    made->system = self;
    made->mode = mode;
    if (exinfo != nullptr)
        made->userData = exinfo->userdata;
    // With file callbacks of its own the name is the caller's handle, handed to them unread.
    const bool userFile = exinfo != nullptr && exinfo->useropen != nullptr;
    if (name_or_data != nullptr && !(mode & FMOD_OPENMEMORY) && !userFile)
        made->name = name_or_data;
    if (mode & FMOD_OPENUSER)
    {
        // A sound of the given PCM format, filled by the read callback when there is one.
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0 ||
            BytesPerSample(exinfo->format) == 0)
            return FMOD_ERR_INVALID_PARAM;
        DecodedSound& pcm = made->pcm;
        if ((mode & FMOD_CREATESTREAM) && exinfo->length == 0xFFFFFFFFu)
        {
            // Endless: nothing is read now; the callback is pulled as a channel plays.
            if (exinfo->pcmreadcallback == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            pcm.type = FMOD_SOUND_TYPE_USER;
            pcm.format = exinfo->format;
            pcm.channels = exinfo->numchannels;
            pcm.bits = BytesPerSample(exinfo->format) * 8;
            pcm.rate = exinfo->defaultfrequency;
            made->streamRead = exinfo->pcmreadcallback;
            made->streamChunk = exinfo->decodebuffersize != 0 ? std::min(exinfo->decodebuffersize, 65536u) : 4096u;
            made->reportedFormat = pcm.format;
            made->defaultFrequency = float(pcm.rate);
            self->sounds.push_back(made.get());
            *sound = made.release();
            return FMOD_OK;
        }
        pcm.type = FMOD_SOUND_TYPE_USER;
        pcm.format = exinfo->format;
        pcm.channels = exinfo->numchannels;
        pcm.bits = BytesPerSample(exinfo->format) * 8;
        pcm.rate = exinfo->defaultfrequency;
        const size_t frameBytes = size_t(pcm.channels) * size_t(BytesPerSample(pcm.format));
        pcm.frames = uint32_t(exinfo->length / frameBytes);
        pcm.bytes.assign(size_t(pcm.frames) * frameBytes, pcm.format == FMOD_SOUND_FORMAT_PCM8 ? 0x80 : 0);
        const unsigned int chunk = exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize * unsigned(frameBytes) : 16384u;
        for (size_t at = 0; exinfo->pcmreadcallback != nullptr && at < pcm.bytes.size(); at += chunk)
        {
            const unsigned int length = unsigned(std::min<size_t>(chunk, pcm.bytes.size() - at));
            if (exinfo->pcmreadcallback(reinterpret_cast<FMOD_SOUND*>(static_cast<Sound*>(made.get())), pcm.bytes.data() + at, length) !=
                FMOD_OK)
                break;
        }
        made->reportedFormat = pcm.format;
        made->defaultFrequency = float(pcm.rate);
        if (pcm.frames == 0)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT result = self->Upload(*made);
        if (result != FMOD_OK)
            return result;
    }
    else
    {
        if (mode & FMOD_NONBLOCKING)
        {
            // Files are read on the worker, like the decoding; memory is copied now.
            if (mode & FMOD_OPENMEMORY)
            {
                const FMOD_RESULT copied = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
                if (copied != FMOD_OK)
                    return copied;
            }
            else if (name_or_data == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            else if (exinfo != nullptr)
            {
                made->openInfo = *exinfo;
                made->hasOpenInfo = true;
            }
            made->openState = FMOD_OPENSTATE_LOADING;
            SoundI* queued = made.release();
            self->sounds.push_back(queued);
            {
                std::lock_guard<std::mutex> lock(self->openMutex);
                self->openQueue.push_back(queued);
            }
            self->openWake.notify_one();
            *sound = queued;
            return FMOD_OK;
        }
        FMOD_RESULT result = FMOD_OK;
        if (IsFileStream(mode))
        {
            if (mode & FMOD_OPENMEMORY)
                result = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
            // With file callbacks of the caller's own the name is its handle.
            if (result == FMOD_OK)
                result = self->OpenStream(*made, userFile || (mode & FMOD_OPENMEMORY) ? name_or_data : made->name.c_str(), exinfo);
            if (result != FMOD_OK)
            {
                for (SoundI* sub : made->subsounds)
                    delete sub;
                return result;
            }
            self->sounds.push_back(made.get());
            *sound = made.release();
            return FMOD_OK;
        }
        result = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
        if (result == FMOD_OK && made->encoded.empty())
            result = FMOD_ERR_FILE_EOF;
        if (result != FMOD_OK)
            return result;
        if ((mode & FMOD_OPENRAW) && exinfo != nullptr)
            result = self->FinishRaw(*made, *exinfo);
        else
            result = self->Finish(*made);
        if (result != FMOD_OK)
        {
            for (SoundI* sub : made->subsounds)
                delete sub;
            return result;
        }
    }
    self->sounds.push_back(made.get());
    *sound = made.release();
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    auto* made = new DSPI();
    made->system = Impl(this);
    made->description = *description;
    made->userData = description->userdata;
    made->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<DSP*>(made));
    made->state.plugindata = made->userData;
    made->state.speakermask = 0x3;
    made->connection.input = made;
    const FMOD_RESULT created = description->create != nullptr ? description->create(&made->state) : FMOD_OK;
    if (created != FMOD_OK)
    {
        delete made;
        return created;
    }
    made->userData = made->state.plugindata;
    *dsp = made;
    return FMOD_OK;
}

namespace
{
BuiltInFilter& FilterOf(FMOD_DSP_STATE* state) { return *static_cast<DSPI*>(reinterpret_cast<DSP*>(state->instance))->builtIn; }

FMOD_RESULT FilterRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    BuiltInFilter& f = FilterOf(state);
    for (int c = 0; c < inchannels && c < kOutputChannels; ++c)
    {
        float* h = f.history[c];
        for (unsigned int i = 0; i < length; ++i)
        {
            const float x = in[size_t(i) * size_t(inchannels) + size_t(c)];
            const float y = f.b0 * x + f.b1 * h[0] + f.b2 * h[1] - f.a1 * h[2] - f.a2 * h[3];
            h[1] = h[0];
            h[0] = x;
            h[3] = h[2];
            h[2] = y;
            out[size_t(i) * size_t(inchannels) + size_t(c)] = y;
        }
    }
    return FMOD_OK;
}

soundeffects::Effect& EffectOf(FMOD_DSP_STATE* state) { return *static_cast<DSPI*>(reinterpret_cast<DSP*>(state->instance))->effect; }

FMOD_RESULT EffectRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    EffectOf(state).Process(in, out, length, inchannels);
    return FMOD_OK;
}

FMOD_RESULT EffectSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    EffectOf(state).SetParameter(index, value);
    return FMOD_OK;
}

FMOD_RESULT EffectGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    const float v = EffectOf(state).GetParameter(index);
    if (value != nullptr)
        *value = v;
    if (valuestr != nullptr)
        snprintf(valuestr, 16, "%.2f", double(v));
    return FMOD_OK;
}

FMOD_RESULT FilterSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BuiltInFilter& f = FilterOf(state);
    if (index == 0)
        f.cutoff = std::clamp(value, f.type == FMOD_DSP_TYPE_LOWPASS ? 10.0f : 1.0f, 22000.0f);
    else
        f.resonance = std::clamp(value, 1.0f, 10.0f);
    f.Design();
    return FMOD_OK;
}

FMOD_RESULT FilterGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    BuiltInFilter& f = FilterOf(state);
    const float v = index == 0 ? f.cutoff : f.resonance;
    if (value != nullptr)
        *value = v;
    if (valuestr != nullptr)
        snprintf(valuestr, 16, "%.2f", double(v));
    return FMOD_OK;
}

FMOD_DSP_PARAMETERDESC s_FilterParameters[2] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "The frequency where the filter works from."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "The filter's sharpness at its cut-off."},
};
} // namespace

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_LOWPASS && type != FMOD_DSP_TYPE_HIGHPASS)
    {
        std::unique_ptr<soundeffects::Effect> effect = soundeffects::MakeEffect(type, Impl(this)->sampleRate);
        if (effect == nullptr)
            return FMOD_ERR_UNSUPPORTED;
        FMOD_DSP_DESCRIPTION description{};
        snprintf(description.name, sizeof(description.name), "%s", effect->GetName());
        description.channels = kOutputChannels;
        description.read = EffectRead;
        description.numparameters = effect->GetParameterCount();
        description.paramdesc = const_cast<FMOD_DSP_PARAMETERDESC*>(effect->GetParameterDescriptions());
        description.setparameter = EffectSetParameter;
        description.getparameter = EffectGetParameter;
        DSP* made = nullptr;
        const FMOD_RESULT result = createDSP(&description, &made);
        if (result != FMOD_OK)
            return result;
        Impl(made)->type = type;
        Impl(made)->effect = std::move(effect);
        *dsp = made;
        return FMOD_OK;
    }
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", type == FMOD_DSP_TYPE_LOWPASS ? "Lowpass" : "Highpass");
    description.channels = kOutputChannels;
    description.read = FilterRead;
    description.numparameters = 2;
    description.paramdesc = s_FilterParameters;
    description.setparameter = FilterSetParameter;
    description.getparameter = FilterGetParameter;
    DSP* made = nullptr;
    const FMOD_RESULT result = createDSP(&description, &made);
    if (result != FMOD_OK)
        return result;
    DSPI* unit = Impl(made);
    unit->type = type;
    unit->builtIn = std::make_unique<BuiltInFilter>();
    unit->builtIn->type = type;
    unit->builtIn->rate = float(Impl(this)->sampleRate);
    unit->builtIn->Design();
    *dsp = made;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemI* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    auto* group = new ChannelGroupI();
    group->system = self;
    group->name = name != nullptr ? name : "";
    group->parent = self->master;
    self->master->children.push_back(group);
    self->groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    SystemI* self = Impl(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    auto* made = new ReverbI();
    made->system = self;
    made->reverb = std::make_unique<soundeffects::Reverberator>(self->sampleRate);
    made->properties.Room = -10000; // silent until given properties
    made->Configure();
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    self->reverbs.push_back(made);
    *reverb = made;
    return FMOD_OK;
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel)
{
    SystemI* self = Impl(this);
    if (channel != nullptr)
        *channel = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* s = Impl(sound);
    if (s->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (s->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    if (s->buffer == 0 && !s->Streamed())
        return FMOD_ERR_SUBSOUNDS;
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    // A file stream has one reader: playing it again takes it from the channel playing it.
    if (s->decoderOwner != nullptr)
        self->EndChannel(*s->decoderOwner);
    if (self->maxChannels > 0 && int(self->live.size()) >= self->maxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ContextScope scope(self->mixContext);
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
        return FMOD_ERR_CHANNEL_ALLOC;
    auto made = std::make_unique<ChannelI>();
    ChannelI& c = *made;
    c.system = self;
    c.sound = s;
    c.source = source;
    c.index = self->nextChannelIndex++;
    c.group = self->master;
    c.paused = paused;
    c.mode = s->mode;
    c.volume = s->defaultVolume;
    c.frequency = s->defaultFrequency;
    c.pan = s->defaultPan;
    c.priority = s->defaultPriority;
    c.minDistance = s->minDistance;
    c.maxDistance = s->maxDistance;
    c.loopCount = s->loopCount;
    if (s->Streamed())
    {
        const FMOD_RESULT started = self->StartStream(c, 0);
        if (started != FMOD_OK)
        {
            self->DropStream(c);
            alDeleteSources(1, &source);
            return started;
        }
    }
    else
        alSourcei(source, AL_BUFFER, ALint(s->buffer));
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_MAX_GAIN, 16.0f); // the pan compensation lifts a centred channel above 1
    alSourcei(source, AL_LOOPING, !s->Streamed() && (c.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) ? AL_TRUE : AL_FALSE);
    if (s->pcm.channels > 1)
        alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    self->ApplyGain(c);
    self->ApplyPitch(c);
    self->live.push_back(&c);
    self->ApplyRunState(c);
    self->channels.push_back(std::move(made));
    if (channel != nullptr)
        *channel = &c;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (!Impl(this)->initialized)
        return FMOD_ERR_UNINITIALIZED;
    return Put(channelgroup, static_cast<ChannelGroup*>(Impl(this)->master));
}

FMOD_RESULT System::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (!Impl(this)->initialized)
        return FMOD_ERR_UNINITIALIZED;
    return Impl(this)->master->addDSP(dsp, connection);
}

FMOD_RESULT System::setReverbProperties(const FMOD_REVERB_PROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->ambientReverb = *prop;
    return FMOD_OK;
}
FMOD_RESULT System::getReverbProperties(FMOD_REVERB_PROPERTIES* prop) { return Put(prop, Impl(this)->ambientReverb); }

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    std::lock_guard<std::recursive_mutex> lock(Impl(this)->mixMutex);
    return Put(channels, int(Impl(this)->live.size()));
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    const uint64_t clock = Impl(this)->dspClock.load(std::memory_order_acquire);
    Put(hi, unsigned(clock >> 32));
    return Put(lo, unsigned(clock & 0xFFFFFFFFu));
}

// ---- recording ----

namespace
{
std::vector<FMOD_RECORD_SCRIPT> s_RecordScript;
bool s_RecordScripted = false;

// The capture devices OpenAL lists (a list of names ended by an empty one).
std::vector<std::string> CaptureDeviceNames()
{
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (; list != nullptr && *list != '\0'; list += std::strlen(list) + 1)
        names.emplace_back(list);
    return names;
}

int RecordDriverCount() { return s_RecordScripted ? int(s_RecordScript.size()) : int(CaptureDeviceNames().size()); }

void StoreSample(uint8_t* at, FMOD_SOUND_FORMAT format, float value)
{
    const double x = std::clamp(double(value), -1.0, 1.0);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: *at = uint8_t(std::lround(x * 127.0) + 128); break;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        const int16_t v = int16_t(std::lround(x * 32767.0));
        std::memcpy(at, &v, 2);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        const int32_t v = int32_t(std::lround(x * 8388607.0));
        at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM32:
    {
        const int32_t v = int32_t(std::lround(x * 2147483647.0));
        std::memcpy(at, &v, 4);
        break;
    }
    default:
    {
        const float v = float(x);
        std::memcpy(at, &v, 4);
        break;
    }
    }
}
} // namespace


void SystemI::StopRecording(size_t index)
{
    Recording recording = recordings[index];
    recordings.erase(recordings.begin() + ptrdiff_t(index));
    if (recording.capture != nullptr)
    {
        alcCaptureStop(recording.capture);
        alcCaptureCloseDevice(recording.capture);
    }
    // The buffer a channel plays is refreshed once the recording has ended.
    Upload(*recording.sound);
}

void SystemI::PollRecordings()
{
    std::vector<float> samples;
    for (size_t i = 0; i < recordings.size();)
    {
        Recording& recording = recordings[i];
        DecodedSound& pcm = recording.sound->pcm;
        const unsigned room = recording.loop ? pcm.frames : pcm.frames - recording.position;
        unsigned got = 0;
        if (recording.capture != nullptr)
        {
            ALCint available = 0;
            alcGetIntegerv(recording.capture, ALC_CAPTURE_SAMPLES, 1, &available);
            got = std::min<unsigned>(unsigned(std::max(available, 0)), room);
            std::vector<int16_t> raw(got);
            if (got != 0)
                alcCaptureSamples(recording.capture, raw.data(), ALCsizei(got));
            samples.resize(got);
            for (unsigned f = 0; f < got; ++f)
                samples[f] = float(raw[f]) / 32767.0f;
        }
        else if (size_t(recording.driver) < s_RecordScript.size() && s_RecordScript[size_t(recording.driver)].read != nullptr)
        {
            samples.resize(room);
            const FMOD_RECORD_SCRIPT& script = s_RecordScript[size_t(recording.driver)];
            got = std::min(room, script.read(script.user, samples.data(), room, recording.rate));
        }
        const size_t sampleBytes = size_t(BytesPerSample(pcm.format));
        for (unsigned f = 0; f < got; ++f)
        {
            for (int c = 0; c < pcm.channels; ++c)
                StoreSample(pcm.bytes.data() + (size_t(recording.position) * size_t(pcm.channels) + size_t(c)) * sampleBytes, pcm.format,
                            samples[f]);
            if (++recording.position == pcm.frames)
                recording.position = 0;
        }
        const bool full = !recording.loop && recording.position == 0 && got != 0;
        if (full)
            StopRecording(i);
        else
            ++i;
    }
}

FMOD_RESULT System::getRecordNumDrivers(int* numdrivers) { return Put(numdrivers, RecordDriverCount()); }

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    const std::string text = s_RecordScripted
                                 ? std::string(s_RecordScript[size_t(id)].name != nullptr ? s_RecordScript[size_t(id)].name : "")
                                 : CaptureDeviceNames()[size_t(id)];
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", text.c_str());
    if (guid != nullptr)
        *guid = FMOD_GUID{};
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency)
{
    if (id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    if (s_RecordScripted)
    {
        const FMOD_RECORD_SCRIPT& script = s_RecordScript[size_t(id)];
        Put(caps, script.caps);
        Put(minfrequency, script.minFrequency);
        return Put(maxfrequency, script.maxFrequency);
    }
    // OpenAL Soft captures 16-bit and resamples any rate it is asked for.
    Put(caps, FMOD_CAPS(FMOD_CAPS_OUTPUT_FORMAT_PCM16));
    Put(minfrequency, 8000);
    return Put(maxfrequency, 96000);
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    SoundI* target = Impl(sound);
    if (target->pcm.type != FMOD_SOUND_TYPE_USER || target->pcm.frames == 0)
        return FMOD_ERR_FORMAT;
    for (size_t i = 0; i < self->recordings.size(); ++i)
        if (self->recordings[i].driver == id)
            self->StopRecording(i--);
    SystemI::Recording recording;
    recording.driver = id;
    recording.sound = target;
    recording.loop = loop;
    recording.rate = target->pcm.rate;
    if (!s_RecordScripted)
    {
        const std::string name = CaptureDeviceNames()[size_t(id)];
        recording.capture = alcCaptureOpenDevice(name.c_str(), ALCuint(recording.rate), AL_FORMAT_MONO16, ALCsizei(recording.rate));
        if (recording.capture == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        alcCaptureStart(recording.capture);
    }
    self->recordings.push_back(recording);
    return FMOD_OK;
}

FMOD_RESULT System::recordStop(int id)
{
    SystemI* self = Impl(this);
    for (size_t i = 0; i < self->recordings.size(); ++i)
        if (self->recordings[i].driver == id)
        {
            self->StopRecording(i);
            return FMOD_OK;
        }
    return FMOD_OK;
}

FMOD_RESULT System::getRecordPosition(int id, unsigned int* position)
{
    SystemI* self = Impl(this);
    for (const SystemI::Recording& recording : self->recordings)
        if (recording.driver == id)
            return Put(position, recording.position);
    return Put(position, 0u);
}

FMOD_RESULT System::isRecording(int id, bool* recording)
{
    SystemI* self = Impl(this);
    for (const SystemI::Recording& running : self->recordings)
        if (running.driver == id)
            return Put(recording, true);
    return Put(recording, false);
}
FMOD_RESULT System::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT System::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

FMOD_RESULT System::setLoopbackTimeSource(double (*seconds)(void*), void* user)
{
    SystemI* self = Impl(this);
    self->timeSource = seconds;
    self->timeUser = user;
    self->lastTime = seconds != nullptr ? seconds(user) : 0.0;
    self->pendingFrames = 0.0;
    return FMOD_OK;
}

FMOD_RESULT System::renderLoopback(float* out, unsigned int frames)
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (!self->loopback)
        return FMOD_ERR_UNSUPPORTED;
    if (out == nullptr && frames != 0)
        return FMOD_ERR_INVALID_PARAM;
    self->Render(out, frames);
    self->WriteCapture(out, frames);
    return FMOD_OK;
}

FMOD_RESULT System::isLoopbackOutput(bool* loopback) { return Put(loopback, Impl(this)->loopback); }

// ---- Sound ----

FMOD_RESULT Sound::release()
{
    SoundI* self = Impl(this);
    SystemI* system = self->system;
    if (self->parent != nullptr)
        return FMOD_OK; // subsounds go with their bank
    if (self->openState.load() == FMOD_OPENSTATE_LOADING)
        system->WaitOpen(self);
    for (size_t i = 0; i < system->recordings.size();)
    {
        if (system->recordings[i].sound != self)
        {
            ++i;
            continue;
        }
        if (system->recordings[i].capture != nullptr)
            alcCaptureCloseDevice(system->recordings[i].capture);
        system->recordings.erase(system->recordings.begin() + ptrdiff_t(i));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
        std::vector<SoundI*> all = self->subsounds;
        all.push_back(self);
        std::vector<ChannelI*> stopping;
        for (ChannelI* channel : system->live)
            if (std::find(all.begin(), all.end(), channel->sound) != all.end())
                stopping.push_back(channel);
        for (ChannelI* channel : stopping)
            system->EndChannel(*channel);
        if (system->mixContext != nullptr)
        {
            for (SoundI* sound : all)
                system->DropExtraBuffers(*sound);
            ContextScope scope(system->mixContext);
            for (SoundI* sound : all)
                if (sound->buffer != 0)
                    alDeleteBuffers(1, &sound->buffer);
        }
    }
    for (SoundI* sub : self->subsounds)
        delete sub;
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), self), system->sounds.end());
    delete self;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    SoundI* self = Impl(this);
    if (ptr1 == nullptr || len1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (self->reportedFormat != self->pcm.format || BytesPerSample(self->pcm.format) == 0 || self->decoder != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    if (offset >= self->pcm.bytes.size())
        return FMOD_ERR_INVALID_PARAM;
    *ptr1 = self->pcm.bytes.data() + offset;
    *len1 = unsigned(std::min<size_t>(length, self->pcm.bytes.size() - offset));
    Put(ptr2, static_cast<void*>(nullptr));
    Put(len2, 0u);
    self->locked = true;
    return FMOD_OK;
}

FMOD_RESULT Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    SoundI* self = Impl(this);
    if (!self->locked)
        return FMOD_ERR_INVALID_PARAM;
    self->locked = false;
    return self->system->Upload(*self);
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SoundI* self = Impl(this);
    self->defaultFrequency = frequency;
    self->defaultVolume = volume;
    self->defaultPan = pan;
    self->defaultPriority = priority;
    return FMOD_OK;
}
FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SoundI* self = Impl(this);
    Put(frequency, self->defaultFrequency);
    Put(volume, self->defaultVolume);
    Put(pan, self->defaultPan);
    return Put(priority, self->defaultPriority);
}
FMOD_RESULT Sound::set3DMinMaxDistance(float min, float max)
{
    if (min < 0.0f || max < min)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->minDistance = min;
    Impl(this)->maxDistance = max;
    return FMOD_OK;
}
FMOD_RESULT Sound::get3DMinMaxDistance(float* min, float* max)
{
    Put(min, Impl(this)->minDistance);
    return Put(max, Impl(this)->maxDistance);
}
FMOD_RESULT Sound::getName(char* name, int namelen)
{
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", Impl(this)->name.c_str());
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    SoundI* self = Impl(this);
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    const DecodedSound& pcm = self->pcm;
    if (self->Endless() && (lengthtype == FMOD_TIMEUNIT_PCM || lengthtype == FMOD_TIMEUNIT_MS || lengthtype == FMOD_TIMEUNIT_PCMBYTES))
        return Put(length, 0xFFFFFFFFu);
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_PCM: *length = pcm.frames; return FMOD_OK;
    case FMOD_TIMEUNIT_MS: *length = pcm.rate > 0 ? unsigned(uint64_t(pcm.frames) * 1000 / unsigned(pcm.rate)) : 0; return FMOD_OK;
    case FMOD_TIMEUNIT_PCMBYTES:
        *length = self->decoder != nullptr ? unsigned(uint64_t(pcm.frames) * unsigned(pcm.channels * BytesPerSample(pcm.format)))
                                           : unsigned(pcm.bytes.size());
        return FMOD_OK;
    default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    SoundI* self = Impl(this);
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    Put(type, self->pcm.type);
    Put(format, self->reportedFormat);
    Put(channels, self->pcm.channels);
    return Put(bits, self->pcm.bits);
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    SoundI* self = Impl(this);
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    return Put(numsubsounds, int(self->subsounds.size()));
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    SoundI* self = Impl(this);
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (index < 0 || size_t(index) >= self->subsounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self->subsounds[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    const FMOD_OPENSTATE state = FMOD_OPENSTATE(Impl(this)->openState.load(std::memory_order_acquire));
    Put(percentbuffered, state == FMOD_OPENSTATE_READY ? 100u : 0u);
    Put(starving, false);
    Put(diskbusy, state == FMOD_OPENSTATE_LOADING);
    return Put(openstate, state);
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SoundI* self = Impl(this);
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    const FMOD_MODE dimensionBits = FMOD_2D | FMOD_3D;
    FMOD_MODE changed = self->mode;
    if (mode & loopBits)
        changed = (changed & ~loopBits) | (mode & loopBits);
    if (mode & dimensionBits)
        changed = (changed & ~dimensionBits) | (mode & dimensionBits);
    self->mode = changed;
    return FMOD_OK;
}
FMOD_RESULT Sound::getMode(FMOD_MODE* mode) { return Put(mode, Impl(this)->mode); }
FMOD_RESULT Sound::setLoopCount(int loopcount) { return Put(&Impl(this)->loopCount, loopcount); }
FMOD_RESULT Sound::getLoopCount(int* loopcount) { return Put(loopcount, Impl(this)->loopCount); }

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopend < loopstart)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->loopStart = loopstart;
    Impl(this)->loopEnd = loopend;
    return FMOD_OK;
}
FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT, unsigned int* loopend, FMOD_TIMEUNIT)
{
    Put(loopstart, Impl(this)->loopStart);
    return Put(loopend, Impl(this)->loopEnd);
}
FMOD_RESULT Sound::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT Sound::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

// ---- Channel ----

namespace
{
// Runs `apply` on a live channel under the mix lock with its context current.
template<typename F>
FMOD_RESULT WithChannel(Channel* channel, F apply)
{
    ChannelI* self = Impl(channel);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    ContextScope scope(self->system->ContextOf(*self));
    return apply(*self);
}

template<typename T>
FMOD_RESULT ReadChannel(Channel* channel, T* out, T ChannelI::*field)
{
    ChannelI* self = Impl(channel);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = self->*field;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT Channel::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

FMOD_RESULT Channel::stop()
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    self->system->EndChannel(*self);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.paused = paused;
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPaused(bool* paused) { return ReadChannel(this, paused, &ChannelI::paused); }

FMOD_RESULT Channel::setVolume(float volume)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.volume = std::clamp(volume, 0.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getVolume(float* volume) { return ReadChannel(this, volume, &ChannelI::volume); }

FMOD_RESULT Channel::setFrequency(float frequency)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (!(frequency > 0.0f))
            return FMOD_ERR_INVALID_PARAM;
        c.frequency = frequency;
        c.system->ApplyPitch(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getFrequency(float* frequency) { return ReadChannel(this, frequency, &ChannelI::frequency); }

FMOD_RESULT Channel::setPan(float pan)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.pan = std::clamp(pan, -1.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPan(float* pan) { return ReadChannel(this, pan, &ChannelI::pan); }

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
            return FMOD_ERR_INVALID_PARAM;
        c.delayHi[delaytype] = delayhi;
        c.delayLo[delaytype] = delaylo;
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    Put(delayhi, self->delayHi[delaytype]);
    return Put(delaylo, self->delayLo[delaytype]);
}

FMOD_RESULT Channel::setMute(bool mute)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.mute = mute;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getMute(bool* mute) { return ReadChannel(this, mute, &ChannelI::mute); }

FMOD_RESULT Channel::setPriority(int priority)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (priority < 0 || priority > 256)
            return FMOD_ERR_INVALID_PARAM;
        c.priority = priority;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPriority(int* priority) { return ReadChannel(this, priority, &ChannelI::priority); }

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](ChannelI& c) {
        const DecodedSound& pcm = c.sound->pcm;
        uint64_t frame = position;
        if (postype == FMOD_TIMEUNIT_MS)
            frame = uint64_t(position) * unsigned(pcm.rate) / 1000;
        else if (postype == FMOD_TIMEUNIT_PCMBYTES)
            frame = position / unsigned(std::max(1, pcm.channels * BytesPerSample(pcm.format)));
        else if (postype != FMOD_TIMEUNIT_PCM)
            return FMOD_ERR_INVALID_PARAM;
        if (c.sound->Endless())
        {
            // A stream pulled from a callback cannot seek; staying where it is, is fine.
            return frame == c.system->StreamPosition(c) ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
        }
        if (frame >= pcm.frames)
            return FMOD_ERR_INVALID_PARAM;
        if (c.sound->decoder == nullptr)
        {
            alSourcei(c.source, AL_SAMPLE_OFFSET, ALint(frame));
            return FMOD_OK;
        }
        // A file stream seeks its decoder and queues its blocks again from there;
        // a download not that far yet answers not ready, and the channel plays on.
        const FMOD_RESULT seek = c.sound->decoder->Seek(frame);
        if (seek != FMOD_OK)
        {
            c.sound->decoder->Seek(c.streamNext);
            return seek == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_INVALID_PARAM;
        }
        ALint state = 0;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        c.system->DropStream(c);
        alSourceRewind(c.source);
        const FMOD_RESULT started = c.system->StartStream(c, frame);
        if (state == AL_PLAYING)
            alSourcePlay(c.source);
        return started;
    });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (position == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        ALint offset = 0;
        alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
        const uint64_t frame = c.sound->Streamed() ? c.system->StreamPosition(c) : uint64_t(std::max(offset, 0));
        const DecodedSound& pcm = c.sound->pcm;
        if (postype == FMOD_TIMEUNIT_PCM)
            *position = unsigned(frame);
        else if (postype == FMOD_TIMEUNIT_MS)
            *position = unsigned(uint64_t(frame) * 1000 / unsigned(std::max(pcm.rate, 1)));
        else if (postype == FMOD_TIMEUNIT_PCMBYTES)
            *position = unsigned(frame) * unsigned(pcm.channels * BytesPerSample(pcm.format));
        else
            return FMOD_ERR_INVALID_PARAM;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (prop == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        c.reverb = *prop;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop) { return ReadChannel(this, prop, &ChannelI::reverb); }

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.group = channelgroup != nullptr ? Impl(channelgroup) : c.system->master;
        c.system->Rehome(c);
        c.system->ApplyGain(c);
        c.system->ApplyPitch(c);
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    return Put(channelgroup, static_cast<ChannelGroup*>(self->group));
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    return WithChannel(this, [&](ChannelI& c) { return Put(&c.callback, callback); });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (pos != nullptr)
            c.position = *pos;
        if (vel != nullptr)
            c.velocity = *vel;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    Put(pos, self->position);
    return Put(vel, self->velocity);
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (mindistance < 0.0f || maxdistance < mindistance)
            return FMOD_ERR_INVALID_PARAM;
        c.minDistance = mindistance;
        c.maxDistance = maxdistance;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    Put(mindistance, self->minDistance);
    return Put(maxdistance, self->maxDistance);
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (orientation == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        c.coneOrientation = *orientation;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation) { return ReadChannel(this, orientation, &ChannelI::coneOrientation); }

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.dopplerLevel = std::clamp(level, 0.0f, 5.0f);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DDopplerLevel(float* level) { return ReadChannel(this, level, &ChannelI::dopplerLevel); }

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.panLevel = std::clamp(level, 0.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DPanLevel(float* level) { return ReadChannel(this, level, &ChannelI::panLevel); }

FMOD_RESULT Channel::set3DSpread(float angle)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.spread = std::clamp(angle, 0.0f, 360.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DSpread(float* angle) { return ReadChannel(this, angle, &ChannelI::spread); }

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    *isplaying = true;
    return FMOD_OK;
}
FMOD_RESULT Channel::isVirtual(bool* isvirtual) { return Put(isvirtual, false); }
FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    return Put(sound, static_cast<Sound*>(self->sound));
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return WithChannel(this, [&](ChannelI& c) {
        const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
        if (mode & loopBits)
        {
            c.mode = (c.mode & ~loopBits) | (mode & loopBits);
            // A stream loops by the blocks it queues, never by its source.
            const bool loop = !c.sound->Streamed() && (c.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI));
            alSourcei(c.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        }
        if (mode & (FMOD_2D | FMOD_3D))
            c.mode = (c.mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getMode(FMOD_MODE* mode) { return ReadChannel(this, mode, &ChannelI::mode); }
FMOD_RESULT Channel::setLoopCount(int loopcount)
{
    return WithChannel(this, [&](ChannelI& c) { return Put(&c.loopCount, loopcount); });
}
FMOD_RESULT Channel::getLoopCount(int* loopcount) { return ReadChannel(this, loopcount, &ChannelI::loopCount); }
FMOD_RESULT Channel::addDSP(DSP*, DSPConnection** connection)
{
    Put(connection, static_cast<DSPConnection*>(nullptr));
    return Impl(this)->alive ? FMOD_ERR_UNSUPPORTED : FMOD_ERR_INVALID_HANDLE;
}
FMOD_RESULT Channel::getIndex(int* index) { return ReadChannel(this, index, &ChannelI::index); }
FMOD_RESULT Channel::setUserData(void* userdata)
{
    // Allowed on an ending channel: its end callback clears it.
    return Put(&Impl(this)->userData, userdata);
}
FMOD_RESULT Channel::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

// ---- ChannelGroup ----

FMOD_RESULT ChannelGroup::release()
{
    ChannelGroupI* self = Impl(this);
    SystemI* system = self->system;
    if (self == system->master)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    ChannelGroupI* parent = self->parent != nullptr ? self->parent : system->master;
    for (ChannelGroupI* child : self->children)
    {
        child->parent = parent;
        parent->children.push_back(child);
    }
    if (self->parent != nullptr)
        self->parent->children.erase(std::remove(self->parent->children.begin(), self->parent->children.end(), self),
                                     self->parent->children.end());
    for (ChannelI* channel : system->live)
        if (channel->group == self)
            channel->group = parent;
    for (DSPI* dsp : self->dsps)
        dsp->attachedTo = nullptr;
    self->dsps.clear();
    self->parent = nullptr;
    system->DropSubMix(*self);
    system->RehomeAll();
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), self), system->groups.end());
    system->RefreshGroupTree(parent);
    delete self;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

namespace
{
template<typename F>
FMOD_RESULT ChangeGroup(ChannelGroup* group, F change)
{
    ChannelGroupI* self = Impl(group);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    change(*self);
    ContextScope scope(self->system->mixContext);
    self->system->RefreshGroupTree(self);
    return FMOD_OK;
}
} // namespace

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.volume = std::max(volume, 0.0f); });
}
FMOD_RESULT ChannelGroup::getVolume(float* volume) { return Put(volume, Impl(this)->volume); }
FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!(pitch > 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.pitch = pitch; });
}
FMOD_RESULT ChannelGroup::getPitch(float* pitch) { return Put(pitch, Impl(this)->pitch); }
FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.paused = paused; });
}
FMOD_RESULT ChannelGroup::getPaused(bool* paused) { return Put(paused, Impl(this)->paused); }
FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    return ChangeGroup(this, [&](ChannelGroupI& g) { g.mute = mute; });
}
FMOD_RESULT ChannelGroup::getMute(bool* mute) { return Put(mute, Impl(this)->mute); }

FMOD_RESULT ChannelGroup::stop()
{
    ChannelGroupI* self = Impl(this);
    SystemI* system = self->system;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    std::vector<ChannelI*> stopping;
    for (ChannelI* channel : system->live)
        for (ChannelGroupI* g = channel->group; g != nullptr; g = g->parent)
            if (g == self)
            {
                stopping.push_back(channel);
                break;
            }
    for (ChannelI* channel : stopping)
        system->EndChannel(*channel);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    ChannelGroupI* self = Impl(this);
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* child = Impl(group);
    for (ChannelGroupI* g = self; g != nullptr; g = g->parent)
        if (g == child)
            return FMOD_ERR_INVALID_PARAM; // would make a cycle
    return ChangeGroup(this, [&](ChannelGroupI& parent) {
        if (child->parent != nullptr)
            child->parent->children.erase(std::remove(child->parent->children.begin(), child->parent->children.end(), child),
                                          child->parent->children.end());
        child->parent = &parent;
        parent.children.push_back(child);
        parent.system->RehomeAll();
    });
}
FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups) { return Put(numgroups, int(Impl(this)->children.size())); }
FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    ChannelGroupI* self = Impl(this);
    if (group == nullptr || index < 0 || size_t(index) >= self->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group) { return Put(group, static_cast<ChannelGroup*>(Impl(this)->parent)); }

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    ChannelGroupI* self = Impl(this);
    if (connection != nullptr)
        *connection = nullptr;
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* system = self->system;
    DSPI* unit = Impl(dsp);
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    if (unit->attachedTo != nullptr)
        unit->remove();
    if (self != system->master && self->submix == nullptr)
    {
        // The group's channels move to a sub-mix of their own, where its units run.
        const FMOD_RESULT made = system->MakeSubMix(*self);
        if (made != FMOD_OK)
            return made;
        system->RehomeAll();
    }
    // Added at the head: it processes the group's block first.
    self->dsps.insert(self->dsps.begin(), unit);
    unit->attachedTo = self;
    if (connection != nullptr)
        *connection = &unit->connection;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    ChannelGroupI* self = Impl(this);
    if (self->head == nullptr)
    {
        self->head = std::make_unique<DSPI>();
        self->head->system = self->system;
    }
    return Put(dsp, static_cast<DSP*>(self->head.get()));
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", Impl(this)->name.c_str());
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    ChannelGroupI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    int count = 0;
    for (ChannelI* channel : self->system->live)
        count += channel->group == self ? 1 : 0;
    return Put(numchannels, count);
}
FMOD_RESULT ChannelGroup::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT ChannelGroup::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

// ---- DSP ----

FMOD_RESULT DSP::release()
{
    DSPI* self = Impl(this);
    remove();
    if (self->description.release != nullptr)
        self->description.release(&self->state);
    delete self;
    return FMOD_OK;
}
FMOD_RESULT DSP::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

FMOD_RESULT DSP::remove()
{
    DSPI* self = Impl(this);
    if (self->attachedTo == nullptr)
        return FMOD_OK;
    SystemI* system = self->system;
    std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
    ChannelGroupI* group = self->attachedTo;
    group->dsps.erase(std::remove(group->dsps.begin(), group->dsps.end(), self), group->dsps.end());
    self->attachedTo = nullptr;
    if (group->dsps.empty() && group != system->master)
        system->DropSubMix(*group); // its channels go back to the mix above
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutputConnection(DSPConnection** connection)
{
    return Put(connection, static_cast<DSPConnection*>(&Impl(this)->connection));
}
FMOD_RESULT DSP::addDryPath(DSPConnection** connection)
{
    DSPI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    if (self->dry == nullptr)
    {
        self->dry = std::make_unique<DSPConnectionI>();
        self->dry->output = self;
        self->dry->mix.store(0.0f, std::memory_order_relaxed);
    }
    return Put(connection, static_cast<DSPConnection*>(self->dry.get()));
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    Impl(this)->bypass.store(bypass, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSP::getBypass(bool* bypass) { return Put(bypass, Impl(this)->bypass.load(std::memory_order_relaxed)); }
FMOD_RESULT DSP::setActive(bool active)
{
    Impl(this)->active.store(active, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSP::getActive(bool* active) { return Put(active, Impl(this)->active.load(std::memory_order_relaxed)); }

FMOD_RESULT DSP::setParameter(int index, float value)
{
    DSPI* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (self->description.setparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    if (self->description.paramdesc != nullptr) // into the unit's declared range
        value = std::clamp(value, self->description.paramdesc[index].min, self->description.paramdesc[index].max);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    return self->description.setparameter(&self->state, index, value);
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSPI* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (self->description.getparameter == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    char text[32] = {};
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    const FMOD_RESULT result = self->description.getparameter(&self->state, index, value, text);
    if (valuestr != nullptr && valuestrlen > 0)
        snprintf(valuestr, size_t(valuestrlen), "%s", text);
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* numparams) { return Put(numparams, Impl(this)->description.numparameters); }
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPI* self = Impl(this);
    if (name != nullptr)
    {
        std::memcpy(name, self->description.name, sizeof(self->description.name));
        name[sizeof(self->description.name) - 1] = '\0';
    }
    Put(version, self->description.version);
    Put(channels, self->description.channels);
    Put(configwidth, 0);
    return Put(configheight, 0);
}
FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type) { return Put(type, Impl(this)->type); }
FMOD_RESULT DSP::setUserData(void* userdata)
{
    DSPI* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex); // the mix reads it for each block
    self->userData = userdata;
    self->state.plugindata = userdata;
    return FMOD_OK;
}
FMOD_RESULT DSP::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

// ---- DSPConnection, Reverb ----

namespace
{
// The mix lock of a zone's system, when it is still part of a running mix.
class ReverbLock
{
public:
    explicit ReverbLock(ReverbI& zone) : m_Mutex(zone.system != nullptr ? &zone.system->mixMutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->lock();
    }
    ~ReverbLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->unlock();
    }
    ReverbLock(const ReverbLock&) = delete;
    ReverbLock& operator=(const ReverbLock&) = delete;

private:
    std::recursive_mutex* m_Mutex;
};
} // namespace

FMOD_RESULT DSPConnection::getInput(DSP** input) { return Put(input, static_cast<DSP*>(static_cast<DSPConnectionI*>(this)->input)); }
FMOD_RESULT DSPConnection::getOutput(DSP** output) { return Put(output, static_cast<DSP*>(static_cast<DSPConnectionI*>(this)->output)); }
FMOD_RESULT DSPConnection::setMix(float volume)
{
    static_cast<DSPConnectionI*>(this)->mix.store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT DSPConnection::getMix(float* volume)
{
    return Put(volume, static_cast<DSPConnectionI*>(this)->mix.load(std::memory_order_relaxed));
}

FMOD_RESULT Reverb::release()
{
    ReverbI* self = static_cast<ReverbI*>(this);
    if (self->system != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
        std::vector<ReverbI*>& list = self->system->reverbs;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }
    delete self;
    return FMOD_OK;
}
FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}
FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    Put(position, self->position);
    Put(mindistance, self->minDistance);
    return Put(maxdistance, self->maxDistance);
}
FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    self->properties = *properties;
    self->Configure();
    return FMOD_OK;
}
FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties) { return Put(properties, static_cast<ReverbI*>(this)->properties); }
FMOD_RESULT Reverb::setActive(bool active)
{
    ReverbI* self = static_cast<ReverbI*>(this);
    ReverbLock lock(*self);
    self->active = active;
    return FMOD_OK;
}
FMOD_RESULT Reverb::getActive(bool* active) { return Put(active, static_cast<ReverbI*>(this)->active); }
} // namespace FMOD

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    for (const FMOD::ErrorText& entry : FMOD::kErrorTexts)
        if (entry.code == result)
            return entry.text;
    return "Unknown error.";
}

FMOD_RESULT FMOD_SetRecordScript(const FMOD_RECORD_SCRIPT* drivers, int count)
{
    FMOD::s_RecordScript.assign(drivers, drivers + (drivers != nullptr && count > 0 ? count : 0));
    FMOD::s_RecordScripted = drivers != nullptr;
    return FMOD_OK;
}
