#pragma once
// The sound manager turns audio data into layer sounds and hands out weak,
// reference-counted SoundHandles to them. Behind a handle stands one
// SoundHandle::Instance: one layer sound (opened from a streamed resource,
// made from memory or callbacks, or adopted), its load state, its channels
// and the channels that wait for it to load. Non-blocking loads are polled
// once per frame; a sound nobody references is disposed and destroyed by
// the next Update.
// Threading: main thread only (AssertMainThread on every entry); the
// handle records count with atomics.
// Errors: creation failures give null handles with a logged error; queries
// report failed layer calls and answer 0.
#include <atomic>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Containers/VelkaStr.h"

class SoundManager;
class SoundHandleAPI;

// The user data sounds and channels give to the layer: a tag (the CRC-32 of
// the type's signature text), the object and that text.
struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* object = nullptr;
    const char* signature = nullptr;
};

// The resource a sound was opened from.
struct SoundResourceKey
{
    VelkaStr path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool operator==(const SoundResourceKey& other) const { return offset == other.offset && size == other.size && path == other.path; }
};

struct SoundHandleShared
{
    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadStateLoadingFile = 1,
        kLoadStateLoadingSubsound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
    enum Flags : unsigned
    {
        kFlagShareable = 1,
        kFlagOneSoundPerChannel = 2,
    };
};

// What scripts read as AudioClip.loadState: 0 unloaded, 1 loading (both loading states), 2 loaded, 3 failed.
int ScriptLoadState(SoundHandleShared::LoadState state);

class SoundHandle
{
public:
    class Instance;
    // The weak-reference record: the instance holds one reference of its own
    // until it is destroyed or disposed, then clears the pointer.
    struct WeakHandleRecord
    {
        std::atomic<int> references{1};
        Instance* instance = nullptr;
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    bool IsValid() const { return GetInstance() != nullptr; }
    bool IsNull() const { return !IsValid(); }
    Instance* GetInstance() const { return m_Record != nullptr ? m_Record->instance : nullptr; }
    // The query interface, or null (checks the main thread).
    SoundHandleAPI* operator->() const;
    void Release();
    // A channel for the sound (null for a null handle or a failed sound). May
    // replace this handle by one of a sibling for one-sound-per-channel sounds.
    SoundChannel CreateChannel(bool paused);
    int ReferenceCount() const { return m_Record != nullptr ? m_Record->references.load() : 0; }

private:
    WeakHandleRecord* m_Record = nullptr;
};

class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    unsigned GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    float GetFrequency() const;
    // Exchange float samples with the sound; counts are sample frames.
    bool GetData(float* data, unsigned samples, unsigned offsetSamples, const char* clipName = "", int clipInstanceID = 0) const;
    bool SetData(const float* data, unsigned samples, unsigned offsetSamples, const char* clipName = "", int clipInstanceID = 0);
    FMOD::Sound* GetFMODSound() const;
    FMOD_MODE GetMode() const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance(SoundManager& manager, int subsoundIndex, FMOD_MODE mode, unsigned flags, int clipInstanceID);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    static uint32_t UserDataTag();

    FMOD_RESULT UpdateLoadState();
    void LogMissingSubsound(int index, int count) const;
    void ReleaseIfNotReferenced();
    void Dispose();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);

    SoundManager& m_Manager;
    SoundUserDataGeneric m_UserData;
    int m_SubsoundIndex = -1;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kLoadStateNone;
    FMOD_MODE m_Mode = 0;
    int m_ClipInstanceID = 0;
    unsigned m_Flags = 0;
    SoundResourceKey m_Resource;
    // Bound channels (weak: a channel that ends reads null) and channels
    // still waiting for the sound (owned until bound).
    std::vector<SoundChannel> m_Channels;
    std::vector<SoundChannelInstance*> m_PendingChannels;
    Instance* m_SiblingPrev = this;
    Instance* m_SiblingNext = this;
    int m_PollCount = 0;
    bool m_Disposed = false;
    WeakHandleRecord* m_Record = nullptr;

private:
    friend class SoundManager;
    void JoinSiblingRing(Instance& other);
    void LeaveSiblingRing();
    // Starts one waiting channel on the loaded sound; true when it left the pending list.
    bool StartPendingChannel(SoundChannelInstance& channel);
};

struct SoundManagerStatistics
{
    int loaded = 0;
    int loadPolls = 0;
    int disposedVisited = 0;
    int disposedStillLoading = 0;
};

class SoundManager
{
public:
    explicit SoundManager(FMOD::System& system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens a sound from a streamed resource; shares a loaded shareable one
    // of the same resource, subsound and mode unless forceNew.
    SoundHandle GetHandle(const SoundResourceKey& resource, int subsoundIndex, FMOD_MODE mode, unsigned flags, int clipInstanceID,
                          bool forceNew = false);
    SoundHandle GetHandleFromFMODSound(FMOD::Sound* sound, unsigned flags, int clipInstanceID);
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, unsigned flags,
                            int clipInstanceID);
    bool AwaitLoading(SoundHandle::Instance& instance);

    void DisposeSound(SoundHandle::Instance& instance);
    void DynamicUnload(SoundHandle::Instance* instance);
    void Update();
    void FlushDisposedSounds();

    FMOD::System& GetSystem() const { return m_System; }
    const SoundManagerStatistics& GetStatistics() const { return m_Statistics; }
    int LoadingCount() const { return int(m_Loading.size()); }
    int LoadedCount() const { return int(m_Loaded.size()); }
    int DisposedCount() const { return int(m_Disposed.size()); }

    // The modified-clips list (by clip instance ID).
    void RegisterModifiedClip(int clipInstanceID);
    void UnregisterModifiedClip(int clipInstanceID);
    const std::vector<int>& GetModifiedClips() const { return m_ModifiedClips; }

private:
    friend class SoundHandle::Instance;
    enum class List
    {
        kNone,
        kLoading,
        kLoaded,
        kDisposed
    };
    void MoveTo(SoundHandle::Instance& instance, List list);
    void Unlist(SoundHandle::Instance& instance);
    std::vector<SoundHandle::Instance*>* ListOf(List list);
    List ListContaining(const SoundHandle::Instance& instance) const;
    void Destroy(SoundHandle::Instance* instance);

    FMOD::System& m_System;
    std::vector<SoundHandle::Instance*> m_Loading;
    std::vector<SoundHandle::Instance*> m_Loaded;
    std::vector<SoundHandle::Instance*> m_Disposed;
    std::vector<int> m_ModifiedClips;
    SoundManagerStatistics m_Statistics;
};

// The audio manager's sound manager; null while the system is not running.
SoundManager* GetSoundManager();
