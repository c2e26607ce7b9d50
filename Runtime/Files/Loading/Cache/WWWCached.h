#pragma once
// The download request behind loading a bundle "from the cache or else
// download it first": it tries a cached load of the address and version;
// when that finds nothing it downloads with caching on and then loads the
// freshly cached entry. Its only result is an asset bundle.
//
// Downloads come through a factory (the web layer installs it; tests
// install fakes). Threading: main thread only; waiting keeps the preload
// manager's integration running. Ownership: reference counted like the
// web layer's requests; the last Release deletes it.
#include <atomic>
#include <string>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"

class AssetBundle;
class LoadCachedAssetBundleOperation;

// What WWWCached needs of a download.
class CachedBundleDownload
{
public:
    virtual ~CachedBundleDownload() = default;
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetSize() = 0;
    // Empty without an error.
    virtual std::string GetError() = 0;
    virtual bool HasDownloadedOK() = 0;
    // One step of waiting for the download.
    virtual void WaitStep() = 0;
    virtual void SetThreadPriority(ThreadPriority priority) = 0;
    // Whether the download was written into the bundle cache.
    virtual bool IsCaching() = 0;
    // The cache writer asks for the download to start over.
    virtual bool WantsFreshDownload() = 0;
    // The bundle made from the download itself (not cached).
    virtual AssetBundle* GetAssetBundle() = 0;
    virtual void Dispose() = 0;
};

// The downloads come from LoadingHooks::cachedBundleDownload.

class WWWCached
{
public:
    WWWCached(const char* url, const Hash128& versionHash, uint32_t crc);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // The data accessors log that only the bundle can be read.
    const void* GetData();
    const char* GetText();
    float GetProgress();
    int GetSize();
    float GetUploadProgress() { return 0.0f; }
    std::string GetError();
    bool HasDownloadedOK();
    bool IsDone() { return Update(); }
    bool Update();
    void BlockUntilDone();
    AssetBundle* GetAssetBundle();
    void SetThreadPriority(ThreadPriority priority);
    void Dispose();
    bool IsLoadedFromCache() const { return m_LoadedFromCache; }

private:
    ~WWWCached();
    void StartDownload(bool caching);
    void ReleaseDownload();
    void ReleaseLoad();
    AssetBundle* LoadedBundle() const;

    std::atomic<int> m_RefCount{1};
    VelkaStr m_URL;
    Hash128 m_VersionHash;
    uint32_t m_CRC;
    ThreadPriority m_Priority = kNormalPriority;
    std::string m_Error;
    CachedBundleDownload* m_Download = nullptr;
    LoadCachedAssetBundleOperation* m_Load = nullptr;
    bool m_LoadedFromCache = false;
    bool m_Done = false;
    bool m_HandedOut = false;
};
