/*
 * Loads sounds through FMOD, hands them out as counted weak handles and plays them on channels.
 * GetHandle, createSound and GetHandleFromFMODSound make an Instance and put it on one of three
 * lists: loading, loaded or disposed. Update polls the loads, starts the plays that waited for
 * them and destroys disposed instances whose load has ended. An instance keeps one reference to
 * its own record, so a count of one means that no handle is left. Disposing only moves an instance
 * to the disposed list; the deletion follows in Update, which has to keep running for sounds to
 * start and to go away.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
const char* const kSoundManagerFile = "Runtime/Audio/sound/SoundManager";
// UserDataTag hashes this text, so changing a single character changes the tag.
const char* const kInstanceSignature = "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundHandle::Instance>(void)";

using Record = SoundHandle::WeakHandleRecord;

// Relaxed order is enough for counting up, since the caller already reaches the record through a
// live reference. A null record, as in an empty handle, is ignored.
void AddReference(Record* record)
{
    if (record != nullptr)
        record->references.fetch_add(1, std::memory_order_relaxed);
}

// True when the record is gone.
bool DropReference(Record* record)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier writes visible before the delete.
    if (record != nullptr && record->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        delete record;
        return true;
    }
    return false;
}

// Failure counts as an end too, because a failed load makes no further progress and polling it
// would go on forever.
bool LoadEnded(SoundHandleShared::LoadState state)
{
    return state == SoundHandleShared::kLoadStateLoaded || state == SoundHandleShared::kLoadStateFailed;
}

// The format must hold exactly one %s for the argument. Text beyond 1023 characters is cut off by
// snprintf.
void LogObject(const char* format, const char* argument, int instanceID, bool warning)
{
    char message[1024];
    std::snprintf(message, sizeof(message), format, argument);
    if (warning)
        WarningStringObject(message, instanceID);
    else
        ErrorStringObject(message, instanceID);
}

// Logs a failed play; true when the channel is to wait (streaming overloaded).
void LogPlayFailure(FMOD_RESULT result, int clipInstanceID)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", clipInstanceID);
    else if (result == FMOD_ERR_NOTREADY)
        LogObject("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result), clipInstanceID, true);
    else
        LogObject("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result), clipInstanceID, false);
}
} // namespace

// Yields the result of ReportFMODError, which callers compare with FMOD_OK, so a call can be
// reported and tested in one condition. #call puts the text of the call into the report.
#define VELKA_REPORT_SOUND(call) ReportFMODError((call), kSoundManagerFile, __LINE__, #call)
#define VELKA_SOUND_WATCHDOG(dog) (dog).Check(kSoundManagerFile, __LINE__)

int ScriptLoadState(SoundHandleShared::LoadState state)
{
    switch (state)
    {
    // File and subsound are two stages inside the loader, but a script sees one loading state.
    case SoundHandleShared::kLoadStateLoadingFile:
    case SoundHandleShared::kLoadStateLoadingSubsound: return 1;
    case SoundHandleShared::kLoadStateLoaded: return 2;
    case SoundHandleShared::kLoadStateFailed: return 3;
    default: return 0;
    }
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance) : m_Record(instance != nullptr ? instance->m_Record : nullptr) { AddReference(m_Record); }

SoundHandle::SoundHandle(const SoundHandle& other) : m_Record(other.m_Record) { AddReference(m_Record); }

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Covers assigning a handle to itself and two handles of the same sound, as well as two empty
    // ones; no count changes.
    if (other.m_Record == m_Record)
        return *this;
    // The new reference is taken before the old one is dropped, so releasing the previous sound
    // cannot take away the record being assigned.
    AddReference(other.m_Record);
    Record* previous = m_Record;
    m_Record = other.m_Record;
    // The instance is read out now, because DropReference may delete the record that points to it.
    Instance* instance = previous != nullptr ? previous->instance : nullptr;
    if (!DropReference(previous) && instance != nullptr)
        instance->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle() { Release(); }

void SoundHandle::Release()
{
    Record* previous = m_Record;
    // Clearing the member first makes a second Release, such as the destructor's after an explicit
    // one, do nothing.
    m_Record = nullptr;
    Instance* instance = previous != nullptr ? previous->instance : nullptr;
    // If the record survives, the reference left may be the instance's own, so the instance checks
    // whether it is still wanted.
    if (!DropReference(previous) && instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandleAPI* SoundHandle::operator->() const
{
    AssertMainThread("SoundHandleAPI *__cdecl SoundHandle::operator ->(void) const");
    return GetInstance();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (instance == nullptr)
        return SoundChannel();
    // The handle itself is passed along, since the instance may point it at a sibling sound when
    // it is already busy with another play.
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandleAPI ----

namespace
{
// The downcast is unchecked and relies on the API object being the base part of an Instance.
const SoundHandle::Instance* Self(const SoundHandleAPI* api) { return static_cast<const SoundHandle::Instance*>(api); }
bool IsLoaded(const SoundHandleAPI* api)
{
    // Both tests are needed: UpdateLoadState sets m_Sound for a subsound that is still loading,
    // while createSound marks an instance loaded before its sound exists.
    return api != nullptr && Self(api)->m_LoadState == SoundHandleShared::kLoadStateLoaded && Self(api)->m_Sound != nullptr;
}
} // namespace

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const { return Self(this)->m_LoadState; }
FMOD::Sound* SoundHandleAPI::GetFMODSound() const { return Self(this)->m_Sound; }
FMOD_MODE SoundHandleAPI::GetMode() const { return Self(this)->m_Mode; }

// Counts sample frames, so a stereo clip of one second at 44100 Hz gives 44100, not 88200. Zero
// stands for a sound that is not loaded as well as for a failed query.
unsigned SoundHandleAPI::GetLengthPCM() const
{
    if (!IsLoaded(this))
        return 0;
    const SoundHandle::Instance* instance = Self(this);
    unsigned length = 0;
    if (VELKA_REPORT_SOUND(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)) != FMOD_OK)
        return 0;
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    if (!IsLoaded(this))
        return 0.0f;
    const SoundHandle::Instance* instance = Self(this);
    unsigned length = 0;
    if (VELKA_REPORT_SOUND(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)) != FMOD_OK)
        return 0.0f;
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    if (!IsLoaded(this))
        return 0;
    const SoundHandle::Instance* instance = Self(this);
    int channels = 0;
    if (VELKA_REPORT_SOUND(instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)) != FMOD_OK)
        return 0;
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    if (!IsLoaded(this))
        return 0.0f;
    const SoundHandle::Instance* instance = Self(this);
    float frequency = 0.0f;
    // This is the default playback frequency kept with the sound, which is why getDefaults is
    // asked and not getFormat.
    if (VELKA_REPORT_SOUND(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)) != FMOD_OK)
        return 0.0f;
    return frequency;
}

namespace
{
// Size of one value of one channel. Zero marks a format that ToPCM and FromPCM cannot convert;
// SetData and GetData refuse the sound on it.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

// Full scale and beyond is held at the format's extremes.
template<class T, int kScale>
T FloatToPCM(float value)
{
    // With a scale of 32768, 0.5 becomes 16384, 1.0 is held at 32767 and -1.0 gives -32768. The
    // comparisons come before the cast because converting an out-of-range float to an integer is
    // undefined. Values between are truncated towards zero.
    const float scaled = value * float(kScale);
    if (scaled >= float(kScale - 1))
        return T(kScale - 1);
    if (scaled <= -float(kScale))
        return T(-kScale);
    return T(scaled);
}

// count is the number of single values over all channels, not of frames: 100 stereo frames are 200
// values.
void ToPCM(const float* in, void* out, unsigned count, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (unsigned i = 0; i < count; ++i)
            static_cast<int8_t*>(out)[i] = FloatToPCM<int8_t, 128>(in[i]);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (unsigned i = 0; i < count; ++i)
            static_cast<int16_t*>(out)[i] = FloatToPCM<int16_t, 32768>(in[i]);
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (unsigned i = 0; i < count; ++i)
        {
            const int32_t v = FloatToPCM<int32_t, 8388608>(in[i]);
            // There is no 24-bit integer type, so each value is written as three bytes, lowest
            // first. 0.5 gives 4194304, or 0x400000, stored as 00 00 40.
            uint8_t* bytes = static_cast<uint8_t*>(out) + i * 3;
            bytes[0] = uint8_t(v & 0xFF);
            bytes[1] = uint8_t((v >> 8) & 0xFF);
            bytes[2] = uint8_t((v >> 16) & 0xFF);
        }
        break;
    // Float data is copied as it is, so values beyond full scale are kept here, unlike in the
    // integer formats.
    case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(out, in, size_t(count) * sizeof(float)); break;
    default: break;
    }
}

// Inverse of ToPCM with the same scales: a 16-bit 16384 reads back as 0.5, and the largest value,
// 32767, comes out just below 1.0.
void FromPCM(const void* in, float* out, unsigned count, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (unsigned i = 0; i < count; ++i)
            out[i] = float(static_cast<const int8_t*>(in)[i]) * (1.0f / 128.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (unsigned i = 0; i < count; ++i)
            out[i] = float(static_cast<const int16_t*>(in)[i]) * (1.0f / 32768.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (unsigned i = 0; i < count; ++i)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(in) + i * 3;
            int32_t v = int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16));
            // Bit 23 is the sign. Three bytes FF FF FF assemble to 16777215, and subtracting
            // 16777216 gives the intended -1.
            if (v & 0x800000)
                v -= 0x1000000;
            out[i] = float(v) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(out, in, size_t(count) * sizeof(float)); break;
    default: break;
    }
}
} // namespace

bool SoundHandleAPI::SetData(const float* data, unsigned samples, unsigned offsetSamples, const char* clipName, int clipInstanceID)
{
    AssertMainThread("bool __cdecl SoundHandleAPI::SetData(const float *,unsigned int,unsigned int)");
    SoundHandle::Instance* instance = const_cast<SoundHandle::Instance*>(Self(this));
    // There is nothing to write to until the load has produced a sound; the caller only gets
    // false, without a message.
    if (instance->m_Sound == nullptr)
        return false;
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        ErrorStringObject("Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
                          "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
                          "DecompressOnLoad on the AudioClip will allow modification of the data.",
                          clipInstanceID);
        return false;
    }
    // GetHandle can give a shareable instance to several clips, so writing here would change the
    // audio of all of them.
    if (instance->m_Flags & SoundHandleShared::kFlagShareable)
    {
        ErrorStringObject("Cannot set data on shared sample", clipInstanceID);
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int numChannels = 0, bitsPerSample = 0;
    VELKA_REPORT_SOUND(instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample));
    const int bytes = BytesPerSample(format);
    // A failed getFormat ends here too, since the format then keeps its starting value
    // FMOD_SOUND_FORMAT_NONE, which has size 0.
    if (bytes == 0)
    {
        ErrorStringObject(
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.",
            clipInstanceID);
        return false;
    }
    unsigned clipSampleCount = 0;
    VELKA_REPORT_SOUND(instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM));
    // Too much data is cut, not refused: 120 frames for a clip of 100 write the first 100, warn
    // about 20 and still return true.
    if (samples > clipSampleCount)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Data too long to fit the audioclip: %s. %i sample(s) discarded", clipName,
                      int(samples - clipSampleCount));
        WarningStringObject(message, clipInstanceID);
        samples = clipSampleCount;
    }
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned len1 = 0, len2 = 0;
    // samples and offsetSamples count frames while lock wants bytes. For 16-bit stereo, an offset
    // of 10 frames is 2 * 2 * 10 = 40 bytes.
    const unsigned offsetBytes = unsigned(numChannels) * unsigned(bytes) * offsetSamples;
    const unsigned lengthBytes = samples * unsigned(bytes) * unsigned(numChannels);
    FMOD_RESULT result;
    if (VELKA_REPORT_SOUND(result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)) != FMOD_OK)
        return false;
    if (ptr2 == nullptr)
        ToPCM(data, ptr1, samples * unsigned(numChannels), format);
    else
    {
        // A range running past the end of the sound comes back from lock in two blocks, the second
        // one at the sound's start. For a 16-bit mono clip of 100 frames, writing 50 at offset 80
        // gives blocks of 40 and 60 bytes: 20 values go to the end and the next 30, from data +
        // 20, to the beginning.
        ToPCM(data, ptr1, len1 / unsigned(bytes), format);
        ToPCM(data + len1 / unsigned(bytes), ptr2, len2 / unsigned(bytes), format);
    }
    // unlock needs the very pointers and lengths that lock returned; every path after a successful
    // lock has to reach it.
    VELKA_REPORT_SOUND(instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

// Mirrors SetData in its checks and byte arithmetic, but accepts shareable sounds, since reading
// changes nothing for the other clips. data must have room for samples times the channel count.
bool SoundHandleAPI::GetData(float* data, unsigned samples, unsigned offsetSamples, const char* clipName, int clipInstanceID) const
{
    AssertMainThread("bool __cdecl SoundHandleAPI::GetData(float *,unsigned int,unsigned int) const");
    const SoundHandle::Instance* instance = Self(this);
    if (instance->m_Sound == nullptr)
        return false;
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        ErrorStringObject("Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
                          "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
                          "to DecompressOnLoad on the AudioClip will allow modification of the data.",
                          clipInstanceID);
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int numChannels = 0, bitsPerSample = 0;
    VELKA_REPORT_SOUND(instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample));
    const int bytes = BytesPerSample(format);
    if (bytes == 0)
    {
        ErrorStringObject(
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.",
            clipInstanceID);
        return false;
    }
    unsigned clipSampleCount = 0;
    VELKA_REPORT_SOUND(instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM));
    if (samples > clipSampleCount)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Data longer than the AudioClip: %s. %i sample(s) copied", clipName, int(clipSampleCount));
        WarningStringObject(message, clipInstanceID);
        samples = clipSampleCount;
    }
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned len1 = 0, len2 = 0;
    const unsigned offsetBytes = unsigned(numChannels) * unsigned(bytes) * offsetSamples;
    const unsigned lengthBytes = samples * unsigned(bytes) * unsigned(numChannels);
    FMOD_RESULT result;
    if (VELKA_REPORT_SOUND(result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)) != FMOD_OK)
        return false;
    // The array was sized for lengthBytes, so a larger locked range is not copied at all. The lock
    // is still undone below.
    if (len1 + len2 > lengthBytes)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Array can not hold the number of samples (%d)", int(len1 + len2 - lengthBytes));
        WarningStringObject(message, clipInstanceID);
    }
    else if (ptr2 == nullptr)
        FromPCM(ptr1, data, samples * unsigned(numChannels), format);
    else
    {
        // The wrapped case of SetData in reverse: the second block continues in data right after
        // the values of the first.
        FromPCM(ptr1, data, len1 / unsigned(bytes), format);
        FromPCM(ptr2, data + len1 / unsigned(bytes), len2 / unsigned(bytes), format);
    }
    VELKA_REPORT_SOUND(instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

// ---- SoundHandle::Instance ----

uint32_t SoundHandle::Instance::UserDataTag()
{
    // Computed on the first call and kept. The hash covers the characters without the terminating
    // zero.
    static const uint32_t tag = CRC32Finish(CRC32Update(kCRC32Start, kInstanceSignature, std::strlen(kInstanceSignature)));
    return tag;
}

// Creates the record behind all handles to this instance and holds a reference of its own to it.
// The new instance is on no list yet; the code creating it has to call MoveTo.
SoundHandle::Instance::Instance(SoundManager& manager, int subsoundIndex, FMOD_MODE mode, unsigned flags, int clipInstanceID)
    : m_Manager(manager), m_SubsoundIndex(subsoundIndex), m_Mode(mode), m_ClipInstanceID(clipInstanceID), m_Flags(flags)
{
    m_UserData.tag = UserDataTag();
    // FMOD is given the address of m_UserData, so the instance has to stay in place as long as its
    // sound exists.
    m_UserData.object = this;
    m_UserData.signature = kInstanceSignature;
    m_Record = new Record;
    m_Record->instance = this;
}

SoundHandle::Instance::~Instance()
{
    AssertMainThread("__cdecl SoundHandle::Instance::~Instance(void)");
    LoopWatchdog watchdog;
    // Channels that never started belong to the instance, so they are deleted here. Stop is
    // skipped for those already stopped, so that they are not ended twice.
    for (SoundChannelInstance* pending : m_PendingChannels)
    {
        VELKA_SOUND_WATCHDOG(watchdog);
        if (!pending->IsStoppedBeforeStart())
            pending->Stop();
        delete pending;
    }
    m_PendingChannels.clear();
    // Started channels are only stopped, not deleted here; stopping one ends it through FMOD's
    // callback.
    for (SoundChannel& channel : m_Channels)
    {
        VELKA_SOUND_WATCHDOG(watchdog);
        if (SoundChannelInstance* bound = channel.Get())
            bound->Stop();
    }
    m_Channels.clear();
    if (m_Record != nullptr)
    {
        // Handles still held elsewhere keep the record alive and read null from now on.
        m_Record->instance = nullptr;
        DropReference(m_Record);
        m_Record = nullptr;
    }
    LeaveSiblingRing();
    // This must come after the channels are gone: a reference dropped while they end can reach
    // ReleaseIfNotReferenced, which may put this instance back on the disposed list.
    m_Manager.Unlist(*this);
    // Releasing an FMOD container also releases its subsounds, so m_Sound is released by itself
    // only when no container is held.
    if (m_FSB != nullptr)
        VELKA_REPORT_SOUND(m_FSB->release());
    else if (m_Sound != nullptr)
        VELKA_REPORT_SOUND(m_Sound->release());
}

// Inserts other directly after this instance: joining C to the ring A, B at A gives A, C, B. other
// leaves its former ring first, so that ring stays closed.
void SoundHandle::Instance::JoinSiblingRing(Instance& other)
{
    other.LeaveSiblingRing();
    other.m_SiblingNext = m_SiblingNext;
    other.m_SiblingPrev = this;
    m_SiblingNext->m_SiblingPrev = &other;
    m_SiblingNext = &other;
}

void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrev->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrev = m_SiblingPrev;
    // Linking to itself makes a ring of one, so leaving again, as the destructor does after
    // Dispose, changes nothing.
    m_SiblingPrev = m_SiblingNext = this;
}

// Moves the load forward by at most one stage per call, from file to subsound to loaded, so a
// container needs at least two calls. While FMOD is still working, the open state is returned in
// place of an error code; a load that has failed returns FMOD_OK and shows only in m_LoadState.
FMOD_RESULT SoundHandle::Instance::UpdateLoadState()
{
    AssertMainThread("FMOD_RESULT __cdecl SoundHandle::Instance::UpdateLoadState(void)");
    FMOD_OPENSTATE openState = FMOD_OPENSTATE_READY;
    unsigned percent = 0;
    bool starving = false, diskBusy = false;
    if (m_LoadState == SoundHandleShared::kLoadStateLoadingFile)
    {
        const FMOD_RESULT result = m_FSB->getOpenState(&openState, &percent, &starving, &diskBusy);
        if (result != FMOD_OK)
            return result;
        if (openState == FMOD_OPENSTATE_ERROR)
        {
            m_LoadState = SoundHandleShared::kLoadStateFailed;
            return FMOD_OK;
        }
        if (openState != FMOD_OPENSTATE_READY)
            return FMOD_RESULT(openState);
        VELKA_REPORT_SOUND(m_FSB->setUserData(&m_UserData));
        int numSubSounds = 0;
        VELKA_REPORT_SOUND(m_FSB->getNumSubSounds(&numSubSounds));
        if (numSubSounds > 0)
        {
            FMOD::Sound* subsound = nullptr;
            // An index of -1, meaning none was chosen, selects the first subsound.
            const int index = std::max(m_SubsoundIndex, 0);
            if (index < numSubSounds && m_FSB->getSubSound(index, &subsound) == FMOD_OK && subsound != nullptr)
            {
                m_Sound = subsound;
                m_LoadState = SoundHandleShared::kLoadStateLoadingSubsound;
            }
            else
            {
                // Damaged stored data: a load that waited for the subsound would never end.
                LogMissingSubsound(index, numSubSounds);
                m_LoadState = SoundHandleShared::kLoadStateFailed;
            }
        }
        else
        {
            // A file without subsounds is itself the sound. The pointer moves over and m_FSB is
            // cleared, so that the sound has one owner and is released once.
            m_Sound = m_FSB;
            m_FSB = nullptr;
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
        }
        return FMOD_OK;
    }
    if (m_LoadState == SoundHandleShared::kLoadStateLoadingSubsound)
    {
        const FMOD_RESULT result = m_Sound->getOpenState(&openState, &percent, &starving, &diskBusy);
        if (result != FMOD_OK)
            return result;
        if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kLoadStateFailed;
        else if (openState == FMOD_OPENSTATE_READY)
        {
            // The tag set on the container does not reach the subsound, which therefore gets the
            // user data itself once it is open.
            VELKA_REPORT_SOUND(m_Sound->setUserData(&m_UserData));
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
        }
        else
            return FMOD_RESULT(openState);
    }
    return FMOD_OK;
}

void SoundHandle::Instance::LogMissingSubsound(int index, int count) const
{
    const Object* clip = Object::IDToPointer(m_ClipInstanceID);
    // The clip is looked up by its ID because it may be gone by the time the load ends; the ID
    // then stands in for the name.
    const std::string name = clip != nullptr ? std::string(clip->GetName()) : "(instance " + std::to_string(m_ClipInstanceID) + ")";
    char message[1024];
    std::snprintf(message, sizeof(message), "The AudioClip %s asks for subsound %d of %s, which holds %d subsound%s: it is not loaded.",
                  name.c_str(), index, m_Resource.path.c_str(), count, count == 1 ? "" : "s");
    ErrorStringObject(message, m_ClipInstanceID);
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // One reference is the instance's own, so here no handle and no channel holds the sound. An
    // instance that is still loading stays where it is, whatever its count.
    if (m_Record != nullptr && m_Record->references.load(std::memory_order_acquire) == 1 && LoadEnded(m_LoadState))
        m_Manager.DisposeSound(*this);
}

void SoundHandle::Instance::Dispose()
{
    // Each handle is copied, so its record outlives the Stop that ends the channel.
    for (SoundChannel channel : m_Channels)
        if (SoundChannelInstance* bound = channel.Get())
            bound->Stop();
    // Waiting channels are stopped but stay listed; the destructor deletes them.
    for (SoundChannelInstance* pending : m_PendingChannels)
        if (!pending->IsStoppedBeforeStart())
            pending->Stop();
    if (m_Record != nullptr)
    {
        // Cutting the record makes every handle read null at once, although the instance lives on
        // until Update destroys it. With m_Record null, ReleaseIfNotReferenced does nothing more.
        m_Record->instance = nullptr;
        DropReference(m_Record);
        m_Record = nullptr;
    }
    LeaveSiblingRing();
    // If stopping the channels already dropped the last reference, the instance is disposed by now
    // and this call returns without effect.
    m_Manager.DisposeSound(*this);
}

bool SoundHandle::Instance::StartPendingChannel(SoundChannelInstance& channel)
{
    FMOD::Channel* fmodChannel = nullptr;
    // The FMOD channel is created paused, so nothing is heard before the buffered parameters and
    // the volume are in place.
    const FMOD_RESULT result = m_Manager.GetSystem().playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel);
    if (result == FMOD_OK && fmodChannel != nullptr)
    {
        channel.SetFMODChannel(fmodChannel);
        channel.UpdateVolume();
        // Comes last, since it may unpause the channel.
        channel.UpdatePauseState();
        m_Channels.push_back(channel.GetHandle());
        return true;
    }
    LogPlayFailure(result == FMOD_OK ? FMOD_ERR_INTERNAL : result, m_ClipInstanceID);
    // Both loops in Update keep a channel that gets false here in the pending list and try it
    // again on a later pass.
    return false;
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AssertMainThread("SoundChannel __cdecl SoundHandle::Instance::CreateChannel(SoundHandle &,bool)");
    if (m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    // Ended channels read null. They are dropped first so that the busy test below sees only
    // channels that still exist.
    std::erase_if(m_Channels, [](const SoundChannel& channel) { return channel.IsNull(); });
    // Such a sound carries one play at a time, so a further play while one is running or waiting
    // gets a sound of its own.
    if ((m_Flags & SoundHandleShared::kFlagOneSoundPerChannel) && !(m_Channels.empty() && m_PendingChannels.empty()))
    {
        // The last argument forces a new instance; without it GetHandle could return this same
        // busy one.
        SoundHandle sibling = m_Manager.GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, m_ClipInstanceID, true);
        Instance* other = sibling.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Joining the ring lets DynamicUnload reach every copy of the sound from any one of them.
        JoinSiblingRing(*other);
        if (other->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // From here on the caller's handle refers to the sibling. This instance stays referenced
        // through the channels that are using it.
        handle = sibling;
        // The new sibling has no channels, so the nested call passes the busy test and goes no
        // deeper.
        if (other->m_LoadState == SoundHandleShared::kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannelInstance* waiting = new SoundChannelInstance(paused);
        waiting->HoldSound(handle);
        other->m_PendingChannels.push_back(waiting);
        return waiting->GetHandle();
    }
    SoundChannelInstance* channel = new SoundChannelInstance(paused);
    channel->HoldSound(handle);
    // The caller gets a usable handle right away; Update starts the channel when the load has
    // ended, or deletes it if the load fails.
    if (m_LoadState != SoundHandleShared::kLoadStateLoaded)
    {
        m_PendingChannels.push_back(channel);
        return channel->GetHandle();
    }
    FMOD::Channel* fmodChannel = nullptr;
    const FMOD_RESULT result = m_Manager.GetSystem().playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel);
    // FMOD cannot start the stream yet. The channel is kept, and Update tries again on its passes
    // over the loaded list.
    if (result == FMOD_ERR_NOTREADY)
    {
        LogPlayFailure(result, m_ClipInstanceID);
        m_PendingChannels.push_back(channel);
        return channel->GetHandle();
    }
    if (result != FMOD_OK || fmodChannel == nullptr)
    {
        LogPlayFailure(result == FMOD_OK ? FMOD_ERR_INTERNAL : result, m_ClipInstanceID);
        // No retry follows for other errors, so the channel, not yet on any list, is deleted and
        // the caller gets an empty handle.
        delete channel;
        return SoundChannel();
    }
    // The handle is taken before binding because the channel may end while its parameters are
    // sent. In that case bound reads null, the channel pointer must not be used again and nothing
    // is listed.
    SoundChannel bound = channel->GetHandle();
    channel->SetFMODChannel(fmodChannel);
    if (bound.IsValid())
        m_Channels.push_back(bound);
    return bound;
}

// ---- SoundManager ----

SoundManager::SoundManager(FMOD::System& system) : m_System(system) {}

SoundManager::~SoundManager()
{
    LoopWatchdog watchdog;
    // Running loads are finished, not abandoned. m_System.update lets FMOD advance between polls,
    // and the short sleep avoids a busy loop.
    while (!m_Loading.empty())
    {
        VELKA_SOUND_WATCHDOG(watchdog);
        Update();
        m_System.update();
        if (!m_Loading.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!m_Loaded.empty())
    {
        VELKA_SOUND_WATCHDOG(watchdog);
        // Dispose moves the instance to the disposed list, which shrinks m_Loaded from its end.
        m_Loaded.back()->Dispose();
    }
    // Destroys what was just disposed while the FMOD system can still be used to release the
    // sounds.
    FlushDisposedSounds();
    m_ModifiedClips.clear();
}

std::vector<SoundHandle::Instance*>* SoundManager::ListOf(List list)
{
    switch (list)
    {
    case List::kLoading: return &m_Loading;
    case List::kLoaded: return &m_Loaded;
    case List::kDisposed: return &m_Disposed;
    default: return nullptr;
    }
}

SoundManager::List SoundManager::ListContaining(const SoundHandle::Instance& instance) const
{
    auto contains = [&](const std::vector<SoundHandle::Instance*>& list) {
        return std::find(list.begin(), list.end(), &instance) != list.end();
    };
    if (contains(m_Loading))
        return List::kLoading;
    if (contains(m_Loaded))
        return List::kLoaded;
    if (contains(m_Disposed))
        return List::kDisposed;
    return List::kNone;
}

// Searches all three lists, so the caller need not know where the instance is; one that is on none
// is fine.
void SoundManager::Unlist(SoundHandle::Instance& instance)
{
    for (std::vector<SoundHandle::Instance*>* list : {&m_Loading, &m_Loaded, &m_Disposed})
        std::erase(*list, &instance);
}

// Removing before adding keeps an instance on at most one list. List::kNone has no vector, so it
// only removes.
void SoundManager::MoveTo(SoundHandle::Instance& instance, List list)
{
    Unlist(instance);
    if (std::vector<SoundHandle::Instance*>* target = ListOf(list))
        target->push_back(&instance);
}

// The destructor takes the instance off its list, so no caller has to do that first.
void SoundManager::Destroy(SoundHandle::Instance* instance) { delete instance; }

namespace
{
// Loop points of an AAC clip's sound: past the codec's priming samples to
// the end of the clip's own length.
void SetAACLoopPoints(FMOD::Sound* sound, int clipInstanceID)
{
    Object* object = Object::IDToPointer(clipInstanceID);
    // The class check has to precede the cast below, as an instance ID can belong to any kind of
    // object.
    if (sound == nullptr || object == nullptr || !object->IsDerivedFrom(CLASS_ID(SampleClip)))
        return;
    const SampleClip& clip = static_cast<const SampleClip&>(*object);
    if (clip.GetCompressionFormat() != kAudioCompressionAAC)
        return;
    // A clip of 2 seconds at 44100 Hz ends at 88200 + kAACPrimingSamples. Shifting both ends by
    // the priming length keeps the loop as long as the clip.
    const unsigned end = unsigned(int(float(clip.GetFrequency()) * clip.GetLengthSeconds())) + kAACPrimingSamples;
    VELKA_REPORT_SOUND(sound->setLoopPoints(kAACPrimingSamples, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM));
}
} // namespace

SoundHandle SoundManager::GetHandle(const SoundResourceKey& resource, int subsoundIndex, FMOD_MODE mode, unsigned flags, int clipInstanceID,
                                    bool forceNew)
{
    AssertMainThread(
        "SoundHandle __cdecl SoundManager::GetHandle(const StreamedResource &,int,unsigned int,unsigned int,SampleClip *,bool)");
    // An instance is reused only when resource, subsound and mode all match and it is marked
    // shareable. Only the loaded list is searched, so a request made during a non-blocking load of
    // the same sound starts a load of its own.
    if (!forceNew)
        for (SoundHandle::Instance* instance : m_Loaded)
            if ((instance->m_Flags & SoundHandleShared::kFlagShareable) && instance->m_Resource == resource &&
                instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode && !instance->m_Disposed &&
                instance->m_LoadState != SoundHandleShared::kLoadStateFailed)
                return SoundHandle(instance);

    // The instance has to exist before the sound, because FMOD receives the address of its user
    // data in the creation call.
    SoundHandle::Instance* instance = new SoundHandle::Instance(*this, subsoundIndex, mode, flags, clipInstanceID);
    instance->m_LoadState = SoundHandleShared::kLoadStateLoadingFile;
    instance->m_Resource = resource;
    const bool nonBlocking = (mode & FMOD_NONBLOCKING) != 0;
    MoveTo(*instance, nonBlocking ? List::kLoading : List::kLoaded);

    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = int(sizeof(exinfo));
    // Offset and length pick the clip's bytes out of a file that may hold many.
    exinfo.length = unsigned(resource.size);
    exinfo.fileoffset = unsigned(resource.offset);
    exinfo.userdata = &instance->m_UserData;
    if (!nonBlocking)
        exinfo.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    FMOD_RESULT result = m_System.createSound(resource.path.c_str(), mode, &exinfo, &instance->m_FSB);
    // A blocking open first suggests the FSB type; on a format mismatch it tries once more and
    // lets FMOD detect the type.
    if (result == FMOD_ERR_FORMAT && !nonBlocking)
    {
        exinfo.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = m_System.createSound(resource.path.c_str(), mode, &exinfo, &instance->m_FSB);
    }
    if (result != FMOD_OK || instance->m_FSB == nullptr)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)", resource.path.c_str(),
                      FMOD_ErrorString(result));
        ErrorStringObject(message, clipInstanceID);
        // With no sound stored, the destructor has nothing to release.
        instance->m_FSB = nullptr;
        Destroy(instance);
        return SoundHandle();
    }
    if (!nonBlocking && !AwaitLoading(*instance))
    {
        Destroy(instance);
        return SoundHandle();
    }
    // A loaded single file has become the instance's sound (m_FSB is then null).
    SetAACLoopPoints(instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB, clipInstanceID);
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(FMOD::Sound* sound, unsigned flags, int clipInstanceID)
{
    AssertMainThread("SoundHandle __cdecl SoundManager::GetHandleFromFMODSound(FMOD::Sound *,unsigned int,SampleClip *)");
    if (sound == nullptr)
        return SoundHandle();
    // A sound that is already wrapped yields its existing instance, since two instances would each
    // release it. The flags passed in have no effect then.
    for (SoundHandle::Instance* instance : m_Loaded)
        if (instance->m_Sound == sound && !instance->m_Disposed)
            return SoundHandle(instance);
    // Starts with no subsound and mode 0; the real mode is read from the sound just below. The
    // instance owns the sound from here and releases it when destroyed.
    SoundHandle::Instance* instance = new SoundHandle::Instance(*this, -1, 0, flags, clipInstanceID);
    instance->m_Sound = sound;
    VELKA_REPORT_SOUND(sound->getMode(&instance->m_Mode));
    instance->m_LoadState = SoundHandleShared::kLoadStateLoaded;
    MoveTo(*instance, List::kLoaded);
    return SoundHandle(instance);
}

FMOD_RESULT SoundManager::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, unsigned flags,
                                      int clipInstanceID)
{
    AssertMainThread("FMOD_RESULT __cdecl SoundManager::createSound(const char *,unsigned int,FMOD_CREATESOUNDEXINFO *,SoundHandle &,"
                     "unsigned int,SampleClip *)");
    SoundHandle::Instance* instance = new SoundHandle::Instance(*this, -1, mode, flags, clipInstanceID);
    // There is no container stage on this path, so the state is loaded from the start. A
    // non-blocking instance therefore moves to the loaded list on the next Update without a poll
    // of FMOD.
    instance->m_LoadState = SoundHandleShared::kLoadStateLoaded;
    MoveTo(*instance, (mode & FMOD_NONBLOCKING) ? List::kLoading : List::kLoaded);
    // Overwrites the userdata of the caller's structure, so a value put there before is lost.
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    const FMOD_RESULT result = m_System.createSound(name, mode, exinfo, &instance->m_Sound);
    if (result != FMOD_OK)
    {
        instance->m_Sound = nullptr;
        Destroy(instance);
        // On failure the caller's handle is emptied, so it does not go on naming an earlier sound.
        handle.Release();
        return result;
    }
    if (!(mode & FMOD_NONBLOCKING) && !AwaitLoading(*instance))
    {
        Destroy(instance);
        handle.Release();
        return FMOD_ERR_FILE_NOTFOUND;
    }
    SetAACLoopPoints(instance->m_Sound, clipInstanceID);
    handle = SoundHandle(instance);
    return FMOD_OK;
}

// Does not wait: a blocking open has done its work when createSound returns, so only the state has
// to catch up. The first call goes from file to subsound or straight to loaded, the second from
// subsound to loaded. Only a failed load gives false.
bool SoundManager::AwaitLoading(SoundHandle::Instance& instance)
{
    if (!LoadEnded(instance.m_LoadState))
        instance.UpdateLoadState();
    if (!LoadEnded(instance.m_LoadState))
        instance.UpdateLoadState();
    return instance.m_LoadState != SoundHandleShared::kLoadStateFailed;
}

void SoundManager::DisposeSound(SoundHandle::Instance& instance)
{
    // Several paths can dispose the same instance, so a repeated call has to be harmless.
    if (instance.m_Disposed)
        return;
    MoveTo(instance, List::kDisposed);
    instance.m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    if (instance == nullptr)
        return;
    // The ring is collected first because Dispose takes each member out of it, which would break a
    // walk along the links.
    std::vector<SoundHandle::Instance*> ring;
    SoundHandle::Instance* member = instance;
    // Testing at the end handles an instance without siblings: its next link is itself, so the
    // ring has one member.
    do
    {
        ring.push_back(member);
        member = member->m_SiblingNext;
    } while (member != instance);
    for (SoundHandle::Instance* each : ring)
        each->Dispose();
}

void SoundManager::RegisterModifiedClip(int clipInstanceID)
{
    // Removing an earlier entry keeps each ID in the list once, with the latest registration at
    // the end.
    std::erase(m_ModifiedClips, clipInstanceID);
    m_ModifiedClips.push_back(clipInstanceID);
}

void SoundManager::UnregisterModifiedClip(int clipInstanceID) { std::erase(m_ModifiedClips, clipInstanceID); }

void SoundManager::Update()
{
    SoundChannelInstance::UpdateAll();
    SoundManagerStatistics statistics;

    LoopWatchdog loadingWatchdog;
    // A copy is walked, since MoveTo and Dispose change m_Loading inside the loop.
    const std::vector<SoundHandle::Instance*> loading = m_Loading;
    for (SoundHandle::Instance* instance : loading)
    {
        VELKA_SOUND_WATCHDOG(loadingWatchdog);
        ++statistics.loadPolls;
        ++instance->m_PollCount;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            // Plays waiting for it never start; a clip still holding it reads the failure.
            std::vector<SoundChannelInstance*> pending = std::move(instance->m_PendingChannels);
            // A moved-from vector has no guaranteed content, so it is emptied explicitly. The
            // channels are taken out first because deleting one can release its hold on this
            // instance.
            instance->m_PendingChannels.clear();
            for (SoundChannelInstance* channel : pending)
            {
                if (!channel->IsStoppedBeforeStart())
                    channel->Stop();
                delete channel;
            }
            // Deleting the channels may have dropped the last reference and disposed the instance;
            // moving it to the loaded list would then undo that.
            if (instance->m_Disposed)
                continue;
            // More than one reference means a handle exists besides the instance's own, so the
            // failed instance is kept for its holder.
            if (instance->m_Record != nullptr && instance->m_Record->references.load(std::memory_order_acquire) > 1)
                MoveTo(*instance, List::kLoaded);
            else
                instance->Dispose();
            continue;
        }
        if (instance->m_LoadState != SoundHandleShared::kLoadStateLoaded)
            continue;
        const bool hadPending = !instance->m_PendingChannels.empty();
        bool anyWaiting = false;
        std::vector<SoundChannelInstance*> stillPending;
        for (SoundChannelInstance* channel : instance->m_PendingChannels)
        {
            if (channel->IsStoppedBeforeStart())
            {
                delete channel;
                continue;
            }
            // Set before the start is tried, so a play that FMOD refuses still counts as wanted.
            anyWaiting = true;
            if (!instance->StartPendingChannel(*channel))
                stillPending.push_back(channel);
        }
        instance->m_PendingChannels = std::move(stillPending);
        // If every waiting play was stopped before the load ended, the sound is disposed. With two
        // waiting and one stopped it stays, and so does a sound that had no plays waiting at all.
        if (hadPending && !anyWaiting)
            instance->Dispose();
        else
            MoveTo(*instance, List::kLoaded);
    }

    // A play refused while streaming was overloaded is tried again each frame.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Loaded))
    {
        if (instance->m_PendingChannels.empty() || instance->m_LoadState != SoundHandleShared::kLoadStateLoaded)
            continue;
        std::vector<SoundChannelInstance*> stillPending;
        for (SoundChannelInstance* channel : instance->m_PendingChannels)
        {
            if (channel->IsStoppedBeforeStart())
                delete channel;
            else if (!instance->StartPendingChannel(*channel))
                stillPending.push_back(channel);
        }
        instance->m_PendingChannels = std::move(stillPending);
    }

    // A disposed instance whose load is still running is polled here until
    // the load ends, then destroyed like the others.
    LoopWatchdog disposedWatchdog;
    // Copied because Destroy removes the instance from m_Disposed through its destructor.
    const std::vector<SoundHandle::Instance*> disposed = m_Disposed;
    for (SoundHandle::Instance* instance : disposed)
    {
        VELKA_SOUND_WATCHDOG(disposedWatchdog);
        ++statistics.disposedVisited;
        if (!LoadEnded(instance->m_LoadState))
        {
            ++instance->m_PollCount;
            instance->UpdateLoadState();
        }
        // The state is read again after the poll, so a load that ended just now is destroyed in
        // the same pass.
        if (LoadEnded(instance->m_LoadState))
            Destroy(instance);
        else
            ++statistics.disposedStillLoading;
    }
    statistics.loaded = int(m_Loaded.size());
    // The counts are gathered in a local and stored at the end, so readers get the figures of one
    // complete pass.
    m_Statistics = statistics;
}

// Blocks until the disposed list is empty, including instances whose load is still running.
void SoundManager::FlushDisposedSounds()
{
    LoopWatchdog watchdog;
    for (int pass = 0; !m_Disposed.empty(); ++pass)
    {
        VELKA_SOUND_WATCHDOG(watchdog);
        // The first pass does not sleep, as instances whose load has already ended are gone after
        // a single Update.
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        m_System.update();
    }
}

SoundManager* GetSoundManager()
{
    AssertMainThread("SoundManager *__cdecl GetSoundManager(void)");
    AudioManager* manager = GetAudioManagerPtr();
    // Null while there is no audio manager, so callers have to check the result.
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

#undef VELKA_SOUND_WATCHDOG
#undef VELKA_REPORT_SOUND
