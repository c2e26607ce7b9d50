/*
 * Owns the FMOD system and drives everything registered with it. AwakeFromLoad checks the settings
 * and starts the system through InitFMOD; m_SoundManager is created as the last step there, so the
 * other methods take a non-null m_SoundManager as proof of a complete start. Sources, listeners,
 * mixers and reverb zones join intrusive lists, and Update walks these in a fixed order before it
 * updates FMOD. A changed configuration goes through ReloadFMODSounds, which closes and reopens
 * the same system object, with registered participants called before and after. Microphone
 * recording, pause-corrected time and scheduled starts build on the same system and its clock.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AudioManager)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

std::atomic<int> gAudioOutputSampleRate{0};
// Holds the configured size, so 0 means the size was left to the sound layer.
std::atomic<int> gAudioDSPBufferSize{0};
// InitFMOD seeds this from the DSP clock, and MasterDSPRead then advances it from the mixer. The
// atomics here are independent values, so relaxed order is enough.
std::atomic<uint64_t> gAudioDSPTick{0};
std::atomic<uint32_t> gAudioEffectStateFlags{0};

namespace
{
const char* const kAudioManagerFile = "Runtime/Audio/AudioManager";

AudioManager::ConfigurationChangedCallback s_ConfigurationChanged = nullptr;
// Read while the output is being set up, so a change takes effect at the next start of the system.
bool s_PreferLoopback = false;
// Kept outside the manager so that it can be set before a manager exists; InitFMOD installs it.
FMOD_3D_ROLLOFFCALLBACK s_RolloffCallback = nullptr;

// Without a sound device the loopback is rendered at each update for the
// time that passed: the game's time in batch mode (a run is then the same
// every time), else the real time. Before the time manager exists and once
// it is gone (the updates of the shut-down) batch mode stays on the game's
// last time: falling back to the real time would mix the whole run's real
// time into the capture's end.
double s_LastBatchGameTime = 0.0;
double PlayerLoopbackSeconds(void*)
{
    if (!IsBatchmode())
        return GetTimeSinceStartup();
    if (TimeManager* time = GetTimeManagerPtr())
        s_LastBatchGameTime = time->GetCurTime();
    return s_LastBatchGameTime;
}
// Handed to the system in InitFMOD. A source set later is used from the next start on.
double (*s_LoopbackSeconds)(void*) = &PlayerLoopbackSeconds;
void* s_LoopbackUser = nullptr;

void DefaultExit(int code) { std::exit(code); }
// Exit handler and clock can be replaced, and passing null to the setters restores these defaults.
LoopWatchdog::ExitHandler s_WatchdogExit = &DefaultExit;
LoopWatchdog::Clock s_WatchdogClock = &GetTimeSinceStartup;

// The layer's file access goes through the engine's file system.
FMOD_RESULT AudioFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    // The nothrow form turns a failed allocation into an FMOD error code, so no exception passes
    // through the sound layer.
    FileAccessor* file = new (std::nothrow) FileAccessor();
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    const VelkaStr path = PathToAbsolutePath(name);
    if (!file->Open(FileEntryData(path.c_str()), kFileOpenRead, kFileOpenFlagNone))
    {
        delete file;
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *filesize = unsigned(file->Size());
    *handle = file;
    // The layer now holds the accessor as its handle and gives it back to AudioFileClose, which
    // deletes it.
    return FMOD_OK;
}

FMOD_RESULT AudioFileClose(void* handle, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    // A null handle counts as closed. The accessor is deleted even when Close fails, so the handle
    // is gone after this call either way.
    const bool closed = file == nullptr || file->Close();
    delete file;
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t count = 0;
    if (!file->Read(sizebytes, buffer, &count))
        return FMOD_ERR_FILE_BAD;
    *bytesread = unsigned(count);
    // A short read still reports its byte count along with end of file: asking for 4096 bytes with
    // 1000 left gives 1000 and FMOD_ERR_FILE_EOF.
    return count < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioFileSeek(void* handle, unsigned int pos, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return FMOD_ERR_INTERNAL;
    // FMOD passes an absolute position, hence the seek from the beginning.
    return file->Seek(int64_t(pos), kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// The three memory hooks derive the label from the type in the same way, so a block is resized and
// freed under the label it was allocated with. Alignment is 16 bytes in both allocation and
// reallocation.
void* AudioAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*) { return VELKA_MALLOC_ALIGNED(FMODMemoryLabel(type), size, 16); }
void* AudioRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return VELKA_REALLOC_ALIGNED(FMODMemoryLabel(type), ptr, size, 16);
}
void AudioFree(void* ptr, FMOD_MEMORY_TYPE type, const char*) { VELKA_FREE(FMODMemoryLabel(type), ptr); }

// The master DSP counts the frames mixed and passes the block through.
FMOD_RESULT MasterDSPRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels, int)
{
    // The length counts frames, not single samples, so a block of 1024 adds 1024 whatever the
    // number of channels.
    gAudioDSPTick.fetch_add(length, std::memory_order_relaxed);
    // Samples are interleaved: 1024 stereo frames are 2048 floats, or 8192 bytes.
    std::memcpy(out, in, size_t(length) * size_t(inchannels) * sizeof(float));
    return FMOD_OK;
}

float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Gives 0 without a system. GetDSPTime checks for that before it divides.
int SoftwareRate(FMOD::System* system)
{
    int rate = 0;
    if (system != nullptr)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

// The system callback is a static function, so it finds its manager here. InitFMOD sets the
// pointer and MainThreadCleanup clears it.
AudioManager* s_CallbackManager = nullptr;
} // namespace

// A macro, so that the log shows the text of the call and the line where it stands.
#define VELKA_REPORT_AUDIO(call) ReportFMODError((call), kAudioManagerFile, __LINE__, #call)

// Hands the result back unchanged, so a call can be wrapped without losing its value. It logs
// failures but does not change the control flow.
FMOD_RESULT ReportFMODError(FMOD_RESULT result, const char* file, int line, const char* callText)
{
    if (result != FMOD_OK)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", file, line, callText, FMOD_ErrorString(result));
        ErrorString(message);
    }
    return result;
}

// Logs an error and returns; the calling function carries on, so this does not block use from
// another thread.
void AssertMainThread(const char* functionSignature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    char message[512];
    std::snprintf(message, sizeof(message), "Function %s may only be called from main thread!", functionSignature);
    ErrorString(message);
}

// The time limit counts from construction, so the object belongs in front of the loop and Check
// inside it.
LoopWatchdog::LoopWatchdog() : m_Start(s_WatchdogClock()) {}

void LoopWatchdog::Check(const char* file, int line)
{
    if (s_WatchdogClock() - m_Start < kLimitSeconds)
        return;
    char message[512];
    std::snprintf(message, sizeof(message), "Stuck in loop at %s line %d", file, line);
    printf_console("%s\n", message);
    ErrorString(message);
    // The default handler ends the process. With a replaced handler that returns, Check returns
    // too, and reports again at the next call past the limit.
    s_WatchdogExit(1);
}

void LoopWatchdog::SetExitHandler(ExitHandler handler) { s_WatchdogExit = handler != nullptr ? handler : &DefaultExit; }
void LoopWatchdog::SetClock(Clock clock) { s_WatchdogClock = clock != nullptr ? clock : &GetTimeSinceStartup; }

// Computes 1 - (1 - level)^(1 / samples), the step factor with which a one-pole filter covers the
// fraction level of a jump in that many samples. Logarithm and power are approximated through the
// bits of the float. For level 0.5 and 10 samples the logarithm is -1, y is -0.1 and the result
// about 0.064.
float CalculateSmoothingCoefficient(float level, float samples)
{
    // No time to smooth over means a factor of 1, which reaches the target in one step. It also
    // keeps the division below away from zero.
    if (samples <= 0.0f)
        return 1.0f;
    const float x = 1.0f - level;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    // Bits 23 to 30 of an IEEE float hold the exponent with a bias of 127: 0.5 stores 126, which
    // gives -1.
    const float exponent = float(int((bits >> 23) & 0xFF) - 127);
    // Replacing the exponent field with that of 1.0 leaves the mantissa as a float from 1 up to
    // but not including 2.
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float m = mantissa - 1.0f;
    // The polynomial gives 0 at m = 0 and very nearly 1 at m = 1, so the approximation joins up
    // from one power of two to the next.
    const float log2x = exponent + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
    float y = log2x * (1.0f / samples);
    // Bounds the exponent for ldexp. A level of 1 makes x zero, which reads as exponent -127; with
    // 1 sample the power is then practically 0 and the result 1.
    if (y < -127.0f)
        y = -127.0f;
    // Splits y so that t lies in 0 to 1, where the second polynomial runs from 1 to 2. For y =
    // -0.1 the whole part is -1 and t is 0.9.
    const float whole = std::floor(y);
    const float t = y - whole;
    const float power = std::ldexp(1.0f + 0.6822701f * t + 0.31772992f * t * t, int(whole));
    return 1.0f - power;
}

// Does nothing for a node that is in no list.
void AudioRegistryNode::Unlink()
{
    if (m_List != nullptr)
        m_List->Remove(*this);
}

void AudioRegistry::PushBack(AudioRegistryNode& node)
{
    // A node can be in one list at a time, so adding it takes it off its old one. Adding it again
    // to the same list moves it to the back. ProcessScheduledSources depends on this.
    if (node.m_List != nullptr)
        node.m_List->Remove(node);
    node.m_List = this;
    node.m_Prev = m_Last;
    node.m_Next = nullptr;
    if (m_Last != nullptr)
        m_Last->m_Next = &node;
    else
        m_First = &node;
    m_Last = &node;
    ++m_Count;
}

void AudioRegistry::Remove(AudioRegistryNode& node)
{
    // Removing a node from a list it is not in is a no-op. RemoveAudioSource uses this to try two
    // lists without knowing which one holds the node.
    if (node.m_List != this)
        return;
    if (node.m_Prev != nullptr)
        node.m_Prev->m_Next = node.m_Next;
    else
        m_First = node.m_Next;
    if (node.m_Next != nullptr)
        node.m_Next->m_Prev = node.m_Prev;
    else
        m_Last = node.m_Prev;
    // The links are cleared, so a loop that may unlink its node has to fetch the successor
    // beforehand.
    node.m_Prev = node.m_Next = nullptr;
    node.m_List = nullptr;
    --m_Count;
}

// Unlinks nodes one at a time so that each knows it is in no list. The nodes belong to their
// owners and are not deleted.
void AudioRegistry::Clear()
{
    while (m_First != nullptr)
        Remove(*m_First);
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_SpeakerMode = 2;
    // Zero for the sample rate and the buffer size means that InitFMODOutput keeps the sound
    // layer's own value.
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin = "";
    m_DisableAudio = false;
}

// Runs after loading and in SetConfiguration, so values from a file or a script are in range
// before FMOD gets them. A sample rate of 192000, for example, becomes 96000, and a speaker mode
// of 0 becomes 1.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_SpeakerMode = ClampInt(m_SpeakerMode, 1, 7);
    m_SampleRate = ClampInt(m_SampleRate, 0, 96000);
    m_DSPBufferSize = ClampInt(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = ClampInt(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = ClampInt(m_RealVoiceCount, 1, 255);
}

MemLabelId FMODMemoryLabel(FMOD_MEMORY_TYPE type)
{
    switch (type)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE: return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA: return kMemFMODSample;
    case FMOD_MEMORY_DSP_BUFFER: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}

// Makes a stream with no file behind it: FMOD asks AudioClip::pcmread for samples. The clip is
// passed as a raw pointer, so it must outlive the sound. A failure is stored in the last-error
// members and not logged here.
FMOD::Sound* AudioManager::CreateFMODSoundFromMovie(AudioClip& clip, int channels, int frequency)
{
    if (m_FMODSystem == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    // The largest value stands in for a length that is not known in advance.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.decodebuffersize = 4096;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.defaultfrequency = frequency;
    exinfo.numchannels = channels;
    exinfo.pcmreadcallback = &AudioClip::pcmread;
    exinfo.userdata = &clip;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = m_FMODSystem->createSound(
        nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_IGNORETAGS, &exinfo, &sound);
    if (result != FMOD_OK)
    {
        m_LastErrorString = FMOD_ErrorString(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    // Opened as a looping sound and then switched, so the caller receives one that plays once
    // until told otherwise.
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}

// Reads the sound through the four AudioClip::Download callbacks, with the download as user data,
// so the download must stay alive as long as FMOD reads from it. Like the movie variant, it
// records an error without logging it.
FMOD::Sound* AudioManager::CreateFMODSoundFromWWW(WWW& download, int audioType, FMOD_SOUND_FORMAT format, int frequency, int channels,
                                                  bool stream, bool compressed, AudioClip&)
{
    if (m_FMODSystem == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.format = format;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = FMOD_SOUND_TYPE(audioType);
    exinfo.userdata = &download;
    exinfo.useropen = &AudioClip::DownloadOpen;
    exinfo.userclose = &AudioClip::DownloadClose;
    exinfo.userread = &AudioClip::DownloadRead;
    exinfo.userseek = &AudioClip::DownloadSeek;
    FMOD_MODE mode = FMOD_3D | FMOD_SOFTWARE | FMOD_LOOP_NORMAL;
    // MPEG data is searched for a valid frame, since the stream may not begin with one; for other
    // types the tags are skipped.
    mode |= audioType == FMOD_SOUND_TYPE_MPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    // Streaming takes precedence: the compressed flag matters only for a sound that is loaded
    // whole.
    mode |= stream ? FMOD_CREATESTREAM : compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    // Raw data has no header, so format, channel count and frequency are taken from exinfo.
    if (audioType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    FMOD::Sound* sound = nullptr;
    // The pointer is not text. FMOD passes the name argument on to the open callback, and here it
    // carries the download's address.
    const FMOD_RESULT result = m_FMODSystem->createSound(reinterpret_cast<const char*>(&download), mode, &exinfo, &sound);
    if (result != FMOD_OK)
    {
        m_LastErrorString = FMOD_ErrorString(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}

// Records the error for later queries and logs it. The error text is appended directly to the
// message, which is why the messages end in a space.
bool AudioManager::ValidateFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    VelkaStr text = message;
    text += m_LastErrorString;
    ErrorString(text.c_str());
    return false;
}

// Configures the output and starts the system. FMOD takes the output type, speaker mode, buffer
// size and software format before init, so those steps have to stay above it. The first step that
// cannot be recovered ends the method with false.
bool AudioManager::InitFMODOutput()
{
    const char* const kInitFailed = "FMOD failed to initialize ... ";
    const char* const kCapsFailed = "FMOD failed to get driver capabilities ... ";
    int numDrivers = 0;
    if (!ValidateFMODResult(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... "))
        return false;
    // Selecting the no-sound output here lets the rest of the start run the same way on a machine
    // without a device.
    if (numDrivers == 0 || m_DisableAudio || s_PreferLoopback)
        if (!ValidateFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    FMOD_RESULT result = m_FMODSystem->getDriver(&driver);
    if (result == FMOD_OK)
        result = m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_ControlPanelSpeakerMode);
    if (!ValidateFMODResult(result, kCapsFailed))
        return false;
    m_ActiveConfig = AudioConfiguration{m_SpeakerMode, m_DSPBufferSize, m_SampleRate, m_RealVoiceCount, m_VirtualVoiceCount};
    // The speaker mode is lowered to what the control panel reports: a setting of 5 with a
    // reported 2 uses 2. The SRS matrix mode is exempt from this comparison.
    if (int(m_ControlPanelSpeakerMode) < m_ActiveConfig.speakerMode && m_ActiveConfig.speakerMode != FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        m_ActiveConfig.speakerMode = int(m_ControlPanelSpeakerMode);
    // "fmodprofiler" is accepted: the profiler stays off, the flags normal.
    if (m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE(m_ActiveConfig.speakerMode)) != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!ValidateFMODResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
    }
    if (m_DSPBufferSize != 0)
    {
        // The number of buffers is read back first because the call sets both values, and the
        // settings hold just the length.
        int numBuffers = 0;
        if (!ValidateFMODResult(m_FMODSystem->getDSPBufferSize(nullptr, &numBuffers), "FMOD failed to get DSP Buffer size ... "))
            return false;
        if (!ValidateFMODResult(m_FMODSystem->setDSPBufferSize(unsigned(m_DSPBufferSize), numBuffers),
                                "FMOD failed to set DSP Buffer size ... "))
            return false;
    }
    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!ValidateFMODResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), kCapsFailed))
        return false;
    // A configured rate of 0 takes the rate the system reports, so a reported 48000 is passed back
    // as 48000.
    const int requested = m_ActiveConfig.sampleRate != 0 ? m_ActiveConfig.sampleRate : rate;
    result = m_FMODSystem->setSoftwareFormat(requested, format, 0, 8, resampler);
    // A refused rate falls back to the system's own instead of failing the start.
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!ValidateFMODResult(result, kCapsFailed))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    if (result != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        // A second attempt on the null output keeps the engine's audio code running, silently,
        // when the device cannot be opened.
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    }
    // This error gets a message of its own because the user can resolve it in the device settings.
    if (result == FMOD_ERR_OUTPUT_FORMAT)
        return ValidateFMODResult(result,
                                  "FMOD failed to initialize. This may be because your sound card is configured to give applications "
                                  "exclusive access, thus preventing Velka from using this device. You can change this in Control "
                                  "Panel > Audio Devices and Sound Themes > Playback Device > Properties > Options ... ");
    return ValidateFMODResult(result, kInitFailed);
}

const char* AudioManager::ChooseSoundBackEnds()
{
    // Left to itself OpenAL Soft starts every back end it was built with, JACK
    // first, whose client library leaves its database in /dev/shm at each run.
    // A list without a trailing comma keeps it to these.
    if (const char* user = getenv("ALSOFT_DRIVERS"))
        return user;
    // The last argument keeps an existing value. InitFMOD calls this before it creates the system,
    // so the variable is in place when the back ends are opened.
    setenv("ALSOFT_DRIVERS", kPlayerSoundBackEnds, 0);
    return getenv("ALSOFT_DRIVERS");
}

// Also used for restarts: CloseFMOD keeps the system object, so the creation block runs on the
// first start and the rest runs again. A return of false leaves m_SoundManager null.
bool AudioManager::InitFMOD()
{
    const char* const kInitFailed = "FMOD failed to initialize ... ";
    const char* const kGroupsFailed = "FMOD failed to setup channel groups ... ";
    if (m_DisableAudio)
        return false;
    ChooseSoundBackEnds();
    const VelkaStr level = GetFirstValueForARGV("fmoddebuglevel");
    FMOD::Debug_SetLevel(unsigned(std::strtol(level.c_str(), nullptr, 10)));
    if (m_FMODSystem == nullptr)
    {
        // FMOD accepts memory callbacks only before it has allocated anything, so this precedes
        // System_Create.
        FMOD::Memory_Initialize(nullptr, 0, &AudioAlloc, &AudioRealloc, &AudioFree, FMOD_MEMORY_ALL);
        FMOD::System* system = nullptr;
        if (!ValidateFMODResult(FMOD::System_Create(&system), kInitFailed))
            return false;
        m_FMODSystem = system;
        m_FMODSystem->setFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, nullptr, nullptr, -1);
    }
    if (!InitFMODOutput())
        return false;
    m_FMODSystem->setLoopbackTimeSource(s_LoopbackSeconds, s_LoopbackUser);
    if (!ValidateFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), kInitFailed))
        return false;
    // Set before the callback is installed, so that the callback finds its manager from the start.
    s_CallbackManager = this;
    if (!ValidateFMODResult(m_FMODSystem->setCallback(&AudioManager::SystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->set3DRolloffCallback(s_RolloffCallback), "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kGroupsFailed))
        return false;
    gAudioOutputSampleRate.store(SoftwareRate(m_FMODSystem), std::memory_order_relaxed);
    gAudioDSPBufferSize.store(m_DSPBufferSize, std::memory_order_relaxed);
    unsigned hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // The clock arrives as two 32-bit halves: hi = 1 and lo = 5 make 4294967301. Seeding the tick
    // with it lets MasterDSPRead count on from the clock.
    gAudioDSPTick.store((uint64_t(hi) << 32) | lo, std::memory_order_relaxed);

    FMOD_DSP_DESCRIPTION description{};
    std::snprintf(description.name, sizeof(description.name), "%s", "MasterDSP");
    description.read = &MasterDSPRead;
    // A failure here does not stop the start. Without this unit the mix still runs, but the tick
    // is not advanced.
    if (m_FMODSystem->createDSP(&description, &m_MasterDSP) == FMOD_OK && m_MasterDSP != nullptr)
        VELKA_REPORT_AUDIO(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    // Matches the names below index by index, so both arrays must keep the same order.
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                     &m_ChannelGroup_NoFX_UseVolume};
    const char* names[] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    for (int i = 0; i < 4; ++i)
        if (!ValidateFMODResult(m_FMODSystem->createChannelGroup(names[i], groups[i]), kGroupsFailed))
            return false;
    // Builds two branches under the master group, each with its UseVol group inside the IgnoreVol
    // one. Listener effects on FX_IgnoreVol therefore reach both FX groups, while the volume set
    // on the UseVol groups leaves sounds placed directly in the IgnoreVol groups alone.
    if (!ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kGroupsFailed) ||
        !ValidateFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kGroupsFailed) ||
        !ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kGroupsFailed) ||
        !ValidateFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), kGroupsFailed))
        return false;

    m_FMODSystem->update();
    // Replaces the lowered values from InitFMODOutput with the settings themselves. AwakeFromLoad
    // compares the two, and a lowered speaker mode kept here would look like a change and restart
    // the system at each awake.
    m_ActiveConfig = AudioConfiguration{m_SpeakerMode, m_DSPBufferSize, m_SampleRate, m_RealVoiceCount, m_VirtualVoiceCount};
    // Must remain the last step, because other methods read a non-null sound manager as a
    // completed start.
    m_SoundManager = std::make_unique<SoundManager>(*m_FMODSystem);
    return true;
}

// Sets the pointers to null so that ApplyVolume and AudioListener::ApplyFilters see that there is
// no group. The master group belongs to the system, so it is forgotten rather than released.
void AudioManager::ReleaseGroups()
{
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
                                     &m_ChannelGroup_NoFX_UseVolume};
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
}

namespace audiomanagerparticipants
{
std::vector<AudioManager::SystemParticipant> s_Participants;
} // namespace audiomanagerparticipants

AudioEffectRegistryEntry* AudioManager::GetSpatializerDefinition() const
{
    return m_DisableAudio ? nullptr : AudioEffectHost::GetSpatializerDefinition(m_SpatializerPlugin.c_str());
}

// Climbs from the object through its parents. A listener on a child of an object with a Rigidbody
// gets 1, the fixed step; without a body on the way up the result is 2.
int AudioManager::GetAutomaticUpdateMode(const Velka::GameObject& gameObject)
{
    for (const Transform* t = gameObject.QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        const Velka::GameObject* go = t->GetGameObjectPtr();
        if (go != nullptr && go->QueryComponentImplementation(CLASS_ID(Rigidbody)) != nullptr)
            return 1;
    }
    return 2;
}

void AudioManager::AddSystemParticipant(const SystemParticipant& participant)
{
    // The same pair of functions is kept once, so repeated class initialization does not run it
    // twice. Participants are later called in the order they were added.
    for (const SystemParticipant& known : audiomanagerparticipants::s_Participants)
        if (known.beforeClose == participant.beforeClose && known.afterRestart == participant.afterRestart)
            return;
    audiomanagerparticipants::s_Participants.push_back(participant);
}

// Takes things down from the users to the system: participants, mixers, groups, clip sounds, the
// sound manager, then the system itself. What was made by the system has to be let go while it is
// still open. The system object survives, so InitFMOD can open it again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    for (const SystemParticipant& participant : audiomanagerparticipants::s_Participants)
        if (participant.beforeClose != nullptr)
            participant.beforeClose();
    for (AudioRegistryNode* node = m_Mixers.First(); node != nullptr; node = AudioRegistry::Next(*node))
        static_cast<AudioMixer*>(node->owner)->ReleaseRuntime();
    ReleaseGroups();
    // The clips' sounds belong to the closing system.
    ObjectArray<Object*> clips;
    Object::FindObjectsOfType(CLASS_ID(AudioClip), clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReleaseSound();
    m_SoundManager.reset();
    m_FMODSystem->close();
}

// The order matters: the clips need the new system, and participants come after them with their
// effects and zones. The result of InitFMOD is not looked at here, so callers test m_SoundManager
// afterwards.
void AudioManager::ReloadFMODSounds()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // Every clip makes its sound again.
    ObjectArray<Object*> clips;
    Object::FindObjectsOfType(CLASS_ID(AudioClip), clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReloadFromDisk();
    for (const SystemParticipant& participant : audiomanagerparticipants::s_Participants)
        if (participant.afterRestart != nullptr)
            participant.afterRestart();
    // Passing false does not erase an earlier true, so a device change that is still pending is
    // reported as one.
    MarkConfigurationChanged(false);
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    if (m_DisableAudio)
        return;
    // Catches the first load as well as an earlier start that stopped halfway, which leaves a
    // system without a sound manager.
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
    {
        InitFMOD();
        m_IsPaused = false;
        if (m_SoundManager == nullptr)
            return;
    }
    const AudioConfiguration settings{m_SpeakerMode, m_DSPBufferSize, m_SampleRate, m_RealVoiceCount, m_VirtualVoiceCount};
    // InitFMOD has just copied the settings into m_ActiveConfig, so a fresh start does not restart
    // again here.
    if (!(settings == m_ActiveConfig))
    {
        ReloadFMODSounds();
        if (m_SoundManager == nullptr)
            return;
    }
    // Applied after a possible restart, because a restart creates new groups that know nothing of
    // the volume.
    ApplyVolume(m_Volume);
    m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::MainThreadCleanup()
{
    m_Sources.Clear();
    m_ScheduledSources.Clear();
    m_Listeners.Clear();
    // Mixer runtimes hold groups and units of the system about to go.
    for (AudioRegistryNode* node = m_Mixers.First(); node != nullptr; node = AudioRegistry::Next(*node))
        static_cast<AudioMixer*>(node->owner)->ReleaseRuntime();
    // Mixers are released in the loop above because CloseFMOD finds its mixers through this list,
    // which is empty from here on.
    m_Mixers.Clear();
    m_ReverbZones.Clear();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // Another manager may have registered itself in the meantime; its pointer is left in place.
    if (s_CallbackManager == this)
        s_CallbackManager = nullptr;
    Super::MainThreadCleanup();
}

// The pointer to member selects which callback to run, so one loop serves update, fixed update and
// pause changes.
void AudioManager::ForEach(const AudioRegistry& registry, void (*const AudioRegistryNode::Callbacks::*member)(void*))
{
    for (AudioRegistryNode* node = registry.First(); node != nullptr;)
    {
        // Fetched before the callback because a callback may unlink its own node, which clears
        // that node's links. This covers just the node itself, not the removal of its successor.
        AudioRegistryNode* next = AudioRegistry::Next(*node);
        if (node->callbacks != nullptr && node->callbacks->*member != nullptr)
            (node->callbacks->*member)(node->owner);
        node = next;
    }
}

// Scheduled starts come before the sources, so a source started here is updated in the same frame.
// Listeners also come first, so that sources can measure against this frame's position. FMOD is
// updated after them and receives the changes together.
void AudioManager::Update()
{
    if (m_SoundManager == nullptr)
        return;
    ForEach(m_Mixers, &AudioRegistryNode::Callbacks::update);
    ProcessScheduledSources();
    ForEach(m_Listeners, &AudioRegistryNode::Callbacks::update);
    ForEach(m_Sources, &AudioRegistryNode::Callbacks::update);
    ForEach(m_ReverbZones, &AudioRegistryNode::Callbacks::update);
    gAudioOutputSampleRate.store(SoftwareRate(m_FMODSystem), std::memory_order_relaxed);
    gAudioEffectStateFlags.store(kAudioEffectStatePlaying | (m_IsApplicationPaused ? kAudioEffectStatePaused : 0u),
                                 std::memory_order_relaxed);
    m_FMODSystem->update();
    // Requested by SystemCallback, which FMOD runs from inside its own update. The restart waits
    // until that call has returned, because closing a system during its own callback would pull it
    // away underneath.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ReloadFMODSounds();
    }
    // After a restart the notice has already been given and the pending flag is clear, so this
    // does not call twice.
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (m_SoundManager == nullptr)
        return;
    ForEach(m_Listeners, &AudioRegistryNode::Callbacks::fixedUpdate);
    ForEach(m_Sources, &AudioRegistryNode::Callbacks::fixedUpdate);
}

// Updates FMOD without touching the registered objects.
void AudioManager::UpdateFMOD()
{
    if (m_FMODSystem != nullptr)
        m_FMODSystem->update();
}

void AudioManager::SetPause(bool pause)
{
    if (pause == m_IsPaused)
        return;
    m_IsPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (pause == m_IsApplicationPaused)
        return;
    m_IsApplicationPaused = pause;
    UpdatePauseState();
}

// A pause of the application holds for everyone; the listener pause can be ignored by a caller
// that asks for it.
bool AudioManager::IsPaused(bool ignoreListenerPause) const { return m_IsApplicationPaused || (m_IsPaused && !ignoreListenerPause); }

// Both kinds of pause share one time span. The start tick is set by the first and kept when the
// second joins, and the span ends when neither is active. Paused at tick 48000 and resumed at
// 96000, 48000 ticks are added to m_PausedTicks.
void AudioManager::UpdatePauseState()
{
    if (m_SoundManager == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_IsPaused || m_IsApplicationPaused)
    {
        if (m_PauseStartTicks == 0)
            m_PauseStartTicks = now;
    }
    else if (m_PauseStartTicks != 0)
    {
        m_PausedTicks += now - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    ForEach(m_Sources, &AudioRegistryNode::Callbacks::pauseChanged);
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_SoundManager == nullptr)
        return 0;
    unsigned hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

double AudioManager::GetDSPTime() const
{
    if (m_SoundManager == nullptr)
        return 0.0;
    const int rate = SoftwareRate(m_FMODSystem);
    if (rate <= 0)
        return 0.0;
    // While paused the clock runs on but the result stands still at the start of the pause. At
    // 48000 Hz, a pause from tick 48000 to 96000 reads 1.0 s throughout; at tick 144000 the result
    // is (144000 - 48000) / 48000 = 2.0 s.
    const uint64_t ticks = IsPaused(false) ? m_PauseStartTicks - m_PausedTicks : GetDSPClock() - m_PausedTicks;
    return double(ticks) / double(rate);
}

void AudioManager::ApplyVolume(float volume)
{
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        VELKA_REPORT_AUDIO(m_ChannelGroup_FX_UseVolume->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        VELKA_REPORT_AUDIO(m_ChannelGroup_NoFX_UseVolume->setVolume(volume));
    // Tracks the volume in effect. SetVolume ends here as well, so the serialized m_Volume keeps
    // the project's setting.
    m_ActiveVolume = volume;
}

void AudioManager::SetVolume(float volume)
{
    if (m_SoundManager == nullptr)
        return;
    ApplyVolume(volume);
}

// Buffer size and sample rate are asked from the running system, so a setting of 0 comes back as
// the real value. Speaker mode and voice counts come from the stored configuration. Without a
// running system the result is a default configuration.
AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration config;
    if (m_SoundManager == nullptr)
        return config;
    config.speakerMode = m_ActiveConfig.speakerMode;
    ReportFMODError(m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL), kAudioManagerFile, __LINE__,
                    "m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL)");
    ReportFMODError(m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL), kAudioManagerFile, __LINE__,
                    "m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL)");
    config.numRealVoices = m_ActiveConfig.numRealVoices;
    config.numVirtualVoices = m_ActiveConfig.numVirtualVoices;
    return config;
}

// Restarts the system even when the values are the same. The clamped values are what counts, so a
// later GetConfiguration may differ from the argument.
bool AudioManager::SetConfiguration(const AudioConfiguration& config)
{
    if (m_SoundManager == nullptr)
        return false;
    m_SpeakerMode = config.speakerMode;
    m_DSPBufferSize = config.dspBufferSize;
    m_SampleRate = config.sampleRate;
    m_RealVoiceCount = config.numRealVoices;
    m_VirtualVoiceCount = config.numVirtualVoices;
    CheckConsistency();
    ReloadFMODSounds();
    // The update call serves as a probe: it reports an uninitialized system if the restart did not
    // succeed.
    return m_SoundManager != nullptr && m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

void AudioManager::MarkConfigurationChanged(bool deviceWasChanged)
{
    m_ConfigurationChangePending = true;
    // Stays true once set until the notice is given, so several changes before it merge into one.
    m_DeviceWasChanged = m_DeviceWasChanged || deviceWasChanged;
}

void AudioManager::SetConfigurationChangedCallback(ConfigurationChangedCallback callback) { s_ConfigurationChanged = callback; }

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    // Flags are copied and cleared before the callback, so a change raised inside it counts as new
    // instead of being wiped afterwards.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangePending = false;
    m_DeviceWasChanged = false;
    // A callback that calls SetConfiguration returns here through ReloadFMODSounds. The first call
    // runs at depth 1, the nested one at depth 2, and the third logs the error instead of calling,
    // which ends the recursion.
    ++m_ConfigurationChangeDepth;
    if (m_ConfigurationChangeDepth >= 3)
        ErrorString(
            "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after "
            "two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device "
            "changes.");
    else if (s_ConfigurationChanged != nullptr)
        s_ConfigurationChanged(deviceWasChanged);
    --m_ConfigurationChangeDepth;
}

// Reacts to a changed device list by moving to driver 0. The restart and the notice to scripts are
// left to Update; here they are just flagged.
FMOD_RESULT AudioManager::SystemCallback(void* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    FMOD::System* fmodSystem = static_cast<FMOD::System*>(system);
    AudioManager* manager = s_CallbackManager;
    if (fmodSystem == nullptr && manager != nullptr)
        fmodSystem = manager->m_FMODSystem;
    if (fmodSystem == nullptr)
        return FMOD_OK;
    int numDrivers = 0;
    FMOD_RESULT result = fmodSystem->getNumDrivers(&numDrivers);
    if (result != FMOD_OK)
        return result;
    // With no device left there is nothing to switch to, and no change is reported.
    if (numDrivers == 0)
        return FMOD_OK;
    result = fmodSystem->setDriver(0);
    if (manager != nullptr)
        manager->MarkConfigurationChanged(true);
    if (result != FMOD_OK)
    {
        char message[512];
        std::snprintf(
            message, sizeof(message),
            "Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to reset sound system.",
            FMOD_ErrorString(result));
        WarningString(message);
        if (manager != nullptr)
            manager->m_ResetRequested = true;
    }
    return result;
}

void AudioManager::AddAudioSource(AudioRegistryNode& source) { m_Sources.PushBack(source); }

void AudioManager::RemoveAudioSource(AudioRegistryNode& source)
{
    // The node is in one of the two lists at most, and the other call does nothing.
    m_Sources.Remove(source);
    m_ScheduledSources.Remove(source);
}

// The sign of the time selects its meaning, as ProcessScheduledSources reads it: positive is a
// point in DSP time, negative a delay from now, and zero starts at once. A playing source moves
// from the playing list to the scheduled one.
void AudioManager::ScheduleSource(AudioRegistryNode& source, double time)
{
    source.scheduledTime = time;
    m_ScheduledSources.PushBack(source);
}

void AudioManager::UnScheduleSource(AudioRegistryNode& source) { m_ScheduledSources.Remove(source); }
void AudioManager::AddAudioListener(AudioRegistryNode& listener) { m_Listeners.PushBack(listener); }
void AudioManager::RemoveAudioListener(AudioRegistryNode& listener) { m_Listeners.Remove(listener); }
void* AudioManager::GetAudioListener() const { return m_Listeners.Last() != nullptr ? m_Listeners.Last()->owner : nullptr; }
void AudioManager::AddAudioMixer(AudioRegistryNode& mixer) { m_Mixers.PushBack(mixer); }
void AudioManager::RemoveAudioMixer(AudioRegistryNode& mixer) { m_Mixers.Remove(mixer); }

// ---- microphones ----

int AudioManager::ReportRecordingError(const char* message, FMOD_RESULT result)
{
    char text[512];
    std::snprintf(text, sizeof(text), "%s. result=%d (%s)", message, int(result), FMOD_ErrorString(result));
    ErrorString(text);
    return 0;
}

// Rebuilds the map from name to device index along with the list. Without microphone permission
// both end up empty.
std::vector<VelkaStr> AudioManager::GetRecordDevices()
{
    std::vector<VelkaStr> names;
    m_MicrophoneDevices.clear();
    if (m_FMODSystem == nullptr || !GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone))
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return names;
    for (int i = 0; i < count; ++i)
    {
        char name[256] = {};
        m_FMODSystem->getRecordDriverInfo(i, name, 255, nullptr);
        VelkaStr unique = name;
        // Equal names get a number so that each can be selected: two devices called "Mic" are
        // listed as "Mic" and "Mic 1".
        for (int n = 1; m_MicrophoneDevices.count(unique) != 0; ++n)
        {
            char suffixed[300];
            std::snprintf(suffixed, sizeof(suffixed), "%s %i", name, n);
            unique = suffixed;
        }
        m_MicrophoneDevices[unique] = i;
        names.push_back(unique);
    }
    return names;
}

int AudioManager::GetMicrophoneDeviceIDFromName(const VelkaStr& name)
{
    // The map is filled on first use and then reused, so newly attached devices appear after the
    // next GetRecordDevices. An unknown name gives device 0.
    if (m_MicrophoneDevices.empty())
        GetRecordDevices();
    const auto found = m_MicrophoneDevices.find(name);
    return found != m_MicrophoneDevices.end() ? found->second : 0;
}

// Without a system the output values are not written, so the caller should set them beforehand.
void AudioManager::GetRecordDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency)
{
    if (m_FMODSystem == nullptr)
        return;
    FMOD_CAPS caps = 0;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, minFrequency, maxFrequency);
    if (result != FMOD_OK)
        ReportRecordingError("Failed to get record driver caps", result);
}

// Returns the instance ID of a new clip that is being recorded into, or 0 on failure. The variable
// failure names the current step, so the one error exit below can report which step went wrong.
int AudioManager::StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr || !GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone))
        return 0;
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    if (clip == nullptr)
        return 0;
    FMOD_CAPS caps = 0;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    FMOD::Sound* sound = nullptr;
    const char* failure = "Failed to get record driver caps";
    if (result == FMOD_OK)
    {
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
        int bytes = 2;
        // The first supported format in this order is used: 16 bit, 8 bit, 24 or 32 bit, then
        // float. If the device reports none of them, 16 bit remains.
        if (caps & FMOD_CAPS_OUTPUT_FORMAT_PCM16)
            format = FMOD_SOUND_FORMAT_PCM16, bytes = 2;
        else if (caps & FMOD_CAPS_OUTPUT_FORMAT_PCM8)
            format = FMOD_SOUND_FORMAT_PCM8, bytes = 1;
        else if (caps & (FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32))
        {
            const bool has24 = (caps & FMOD_CAPS_OUTPUT_FORMAT_PCM24) != 0;
            format = has24 ? FMOD_SOUND_FORMAT_PCM24 : FMOD_SOUND_FORMAT_PCM32;
            bytes = has24 ? 3 : 4;
        }
        else if (caps & FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT)
            format = FMOD_SOUND_FORMAT_PCMFLOAT, bytes = 4;
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = int(sizeof(exinfo));
        // Computed wide and refused past 32 bits rather than wrapping into a small buffer.
        const uint64_t length = uint64_t(bytes) * uint64_t(lengthSeconds) * uint64_t(frequency);
        // Zero marks a recording that is too long and is turned into an error below. Ten seconds
        // of 16-bit sound at 44100 Hz need 2 * 10 * 44100 = 882000 bytes.
        exinfo.length = length <= 0xFFFFFFFFull ? unsigned(length) : 0u;
        exinfo.numchannels = 1;
        exinfo.defaultfrequency = frequency;
        exinfo.format = format;
        failure = "Failed to create sound clip for recording";
        result = exinfo.length != 0 ? m_FMODSystem->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &exinfo, &sound)
                                    : FMOD_ERR_INVALID_PARAM;
        if (result == FMOD_OK)
        {
            clip->Reset();
            failure = "Starting Microphone failed";
            result = m_FMODSystem->recordStart(deviceID, sound, loop);
        }
    }
    if (result != FMOD_OK)
    {
        ReportRecordingError(failure, result);
        // Reached with a sound when recording could not start. The clip has not received it yet,
        // so it must be released here.
        if (sound != nullptr)
            sound->release();
        DestroySingleObject(clip);
        return 0;
    }
    // From here on the sound is in the clip's hands and this method no longer releases it.
    clip->InitWithFMODSound(sound);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

void AudioManager::EndRecord(int deviceID)
{
    if (m_FMODSystem != nullptr)
        m_FMODSystem->recordStop(deviceID);
}

bool AudioManager::IsRecording(int deviceID) const
{
    bool recording = false;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->isRecording(deviceID, &recording);
    return recording;
}

// The position counts samples from the start of the recording buffer and is 0 without a system.
unsigned AudioManager::GetRecordPosition(int deviceID) const
{
    unsigned position = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getRecordPosition(deviceID, &position);
    return position;
}

// Calls the owners directly instead of through callbacks, so the nodes in these lists must belong
// to an AudioSource and an AudioMixer respectively.
void AudioManager::ReapplyOutputGroups()
{
    for (AudioRegistryNode* node = m_Sources.First(); node != nullptr; node = AudioRegistry::Next(*node))
        static_cast<AudioSource*>(node->owner)->ApplyRouting();
    for (AudioRegistryNode* node = m_Mixers.First(); node != nullptr; node = AudioRegistry::Next(*node))
        static_cast<AudioMixer*>(node->owner)->UpdateOutputRouting();
}

void AudioManager::CleanupMixersRoutedInto(AudioMixer& mixer)
{
    for (AudioRegistryNode* node = m_Mixers.First(); node != nullptr;)
    {
        // Taken before Cleanup, which may unlink the mixer's node.
        AudioRegistryNode* next = AudioRegistry::Next(*node);
        AudioMixer* routed = static_cast<AudioMixer*>(node->owner);
        AudioMixerGroup* output = routed->GetOutputGroup();
        // A mixer without a constant is already cleaned up; this also ends stored loops.
        if (routed != &mixer && output != nullptr && output->GetAudioMixer() == &mixer && routed->GetConstant() != nullptr)
            routed->Cleanup();
        node = next;
    }
}
void AudioManager::AddAudioReverbZone(AudioRegistryNode& zone) { m_ReverbZones.PushBack(zone); }
void AudioManager::RemoveAudioReverbZone(AudioRegistryNode& zone) { m_ReverbZones.Remove(zone); }

// Empties the scheduled list: each source gets its start tick, moves to the playing list and is
// started.
void AudioManager::ProcessScheduledSources()
{
    // Read once for the whole pass, so sources scheduled with the same delay receive the same
    // start tick and begin together.
    const uint64_t now = GetDSPClock();
    while (AudioRegistryNode* node = m_ScheduledSources.First())
    {
        const double t = node->scheduledTime;
        if (t != 0.0)
        {
            const double ticks = double(SoftwareRate(m_FMODSystem)) * std::fabs(t);
            // A positive time excludes pauses, as GetDSPTime does, so the paused ticks are added
            // to get back to the raw clock: at 48000 Hz, 2.0 s with 24000 paused ticks gives
            // 120000. A time of -0.5 at tick 100000 gives 124000.
            const uint64_t start = (t > 0.0 ? m_PausedTicks : now) + uint64_t(ticks);
            // The start tick has to be known before startPlaying runs below.
            if (node->callbacks != nullptr && node->callbacks->scheduledStart != nullptr)
                node->callbacks->scheduledStart(node->owner, start);
        }
        // A source keeps one node: moving it to the playing list takes it off the scheduled one.
        m_Sources.PushBack(*node);
        if (node->callbacks != nullptr && node->callbacks->startPlaying != nullptr)
            node->callbacks->startPlaying(node->owner);
    }
}

void AudioManager::SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                         const FMOD_VECTOR& forward)
{
    if (m_SoundManager == nullptr)
        return;
    // FMOD takes forward before up, while this method receives up before forward. Both have the
    // same type, so the compiler would not notice a swap.
    VELKA_REPORT_AUDIO(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

void AudioManager::SetPreferLoopbackOutput(bool loopback) { s_PreferLoopback = loopback; }

void AudioManager::SetRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    // Stored for later starts and also passed to a system that is already running.
    s_RolloffCallback = callback;
    if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->m_FMODSystem != nullptr)
            manager->m_FMODSystem->set3DRolloffCallback(callback);
}

void AudioManager::SetLoopbackTimeSource(double (*seconds)(void*), void* user)
{
    s_LoopbackSeconds = seconds;
    s_LoopbackUser = user;
}

void AudioManager::ResetLoopbackTimeSource() { SetLoopbackTimeSource(&PlayerLoopbackSeconds, nullptr); }

AudioManager* GetAudioManagerPtr() { return static_cast<AudioManager*>(GetManagerPtrFromContext(ManagerContext::kAudioManager)); }
// Requires an existing manager; code that may run without one uses GetAudioManagerPtr and tests
// for null.
AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }

#undef VELKA_REPORT_AUDIO
