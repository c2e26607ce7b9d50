/*
 * Runs a bundle request as a small state machine that moves when Update is called, directly or
 * through IsDone and BlockUntilDone. While m_Download is null the cached load in m_Load is the
 * active step; otherwise the download is. A cached download hands over to a new cached load, and
 * an entry that is missing hands over to a download. A failure stores m_Error, sets m_Done and
 * returns false once; the following Update returns true.
 */
#include "Runtime/Files/Loading/Cache/WWWCached.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/LoadCachedAssetBundleOperation.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"

namespace
{
// The pause between two polls in the waiting loops.
constexpr double kWaitSeconds = 0.05;

// Asked anew at each decision, because caching may be switched off while a request is running.
bool CacheEnabled()
{
    CachingManager* manager = GetCachingManagerPtr();
    return manager != nullptr && manager->GetEnabled() && manager->GetCurrentCache() != nullptr;
}
} // namespace

WWWCached::WWWCached(const char* url, const Hash128& versionHash, uint32_t crc) : m_URL(url), m_VersionHash(versionHash), m_CRC(crc)
{
    // With caching off there is no cached load to try, and the download starts at once without
    // writing to the cache.
    if (CacheEnabled())
        m_Load = CreateLoadCachedAssetBundleOperation(m_URL, m_VersionHash, m_CRC);
    if (m_Load == nullptr)
        StartDownload(CacheEnabled());
}

WWWCached::~WWWCached()
{
    ReleaseLoad();
    ReleaseDownload();
}

void WWWCached::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes writes of other holders visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WWWCached::ReleaseDownload()
{
    delete m_Download;
    m_Download = nullptr;
}

// The operation is reference counted, so this gives up the request's own reference and does not
// delete it directly.
void WWWCached::ReleaseLoad()
{
    if (m_Load != nullptr)
        m_Load->Release();
    m_Load = nullptr;
}

// Replaces any current download. The stored priority is applied here because it may have been set
// before a download existed. If no download can be made, the request ends with an error.
void WWWCached::StartDownload(bool caching)
{
    ReleaseDownload();
    printf_console("starting www download: %s\n", m_URL.c_str());
    if (auto download = GetLoadingHooks().cachedBundleDownload)
        m_Download = download(m_URL.c_str(), caching, m_VersionHash, m_CRC);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(m_Priority);
    else
    {
        m_Error = "Could not start the download.";
        m_Done = true;
    }
}

// Never waits: it gives null while the cached load is still running.
AssetBundle* WWWCached::LoadedBundle() const { return m_Load != nullptr && m_Load->IsDone() ? m_Load->GetAssetBundle() : nullptr; }

const void* WWWCached::GetData() { VELKA_ERROR_RETURN("WWWCached data can only be accessed using the assetBundle property!", nullptr); }

const char* WWWCached::GetText() { VELKA_ERROR_RETURN("WWWCached data can only be accessed using the assetBundle property!", nullptr); }

// During the first cached load there is no download to ask, so the progress is 0 until the bundle
// is there.
float WWWCached::GetProgress()
{
    if (m_LoadedFromCache || LoadedBundle() != nullptr)
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

int WWWCached::GetSize()
{
    if (m_LoadedFromCache || LoadedBundle() != nullptr)
        return 0;
    return m_Download != nullptr ? m_Download->GetSize() : 0;
}

// The request's own text comes first, since the download it was copied from may already be
// deleted.
std::string WWWCached::GetError()
{
    if (!m_Error.empty())
        return m_Error;
    return m_Download != nullptr ? m_Download->GetError() : std::string();
}

bool WWWCached::HasDownloadedOK()
{
    const std::string error = GetError();
    if (!error.empty())
    {
        VELKA_ERROR_RETURN(
            ("You are trying to load data from a www stream which had the following error when downloading.\n" + error).c_str(), false);
    }
    return m_Download != nullptr ? m_Download->HasDownloadedOK() : true;
}

// Does at most one transition per call. False means call again, also right after a failure or a
// switch to another step.
bool WWWCached::Update()
{
    if (m_Done)
        return true;
    if (m_Download == nullptr)
    {
        if (m_Load == nullptr)
            return true;
        if (!m_Load->IsDone())
            return false;
        if (AssetBundle* bundle = m_Load->GetAssetBundle())
        {
            VelkaStr message;
            // A bundle can load and still be refused here; the request then ends with the message
            // as its error.
            if (!CheckRuntimeCompatibility(*bundle, m_URL.c_str(), message))
            {
                m_Error = message.c_str();
                m_Done = true;
                return false;
            }
            return true;
        }
        // An entry that is not there is downloaded (without caching when
        // the download just cached it); any other failure ends it.
        if (!m_Load->IsMissing())
        {
            m_Error = m_Load->GetError();
            m_Done = true;
            ReleaseLoad();
            return false;
        }
        // Keeps the request from looping. A first miss has m_LoadedFromCache false and downloads
        // with caching; after that load m_LoadedFromCache is true, so a second miss downloads
        // without caching and takes the bundle from the download itself.
        const bool caching = !m_LoadedFromCache && CacheEnabled();
        m_LoadedFromCache = false;
        ReleaseLoad();
        StartDownload(caching);
        return false;
    }
    if (!m_Download->IsDone())
        return false;
    // A copy, so the text is still valid after ReleaseDownload below.
    const std::string error = m_Download->GetError();
    // Without caching the download object stays alive on success, because GetAssetBundle takes the
    // bundle from it.
    if (!m_Download->IsCaching())
    {
        if (error.empty())
            return true;
        m_Error = error;
        m_Done = true;
        ReleaseDownload();
        return false;
    }
    if (error.empty())
    {
        m_LoadedFromCache = true;
        printf_console("loading from cache: %s\n", m_URL.c_str());
        // The fresh entry is loaded with the same version and CRC as the first try. The download
        // is deleted once the load exists; if none is made, a new download replaces it.
        m_Load = CreateLoadCachedAssetBundleOperation(m_URL, m_VersionHash, m_CRC);
        if (m_Load != nullptr)
            ReleaseDownload();
        else
            StartDownload(CacheEnabled());
        return false;
    }
    if (m_Download->WantsFreshDownload())
    {
        StartDownload(CacheEnabled());
        return false;
    }
    m_Error = error;
    m_Done = true;
    ReleaseDownload();
    return false;
}

// The waiting thread is the one that integrates loads, so it must keep calling UpdatePreloading; a
// plain sleep could wait forever.
void WWWCached::BlockUntilDone()
{
    while (!Update())
    {
        if (m_Download != nullptr)
            m_Download->WaitStep();
        if (m_Load != nullptr)
            GetPreloadManager().UpdatePreloading();
        Thread::Sleep(kWaitSeconds);
    }
}

AssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr && !m_Download->IsCaching())
        return m_Download->GetAssetBundle();
    if (m_Load != nullptr)
    {
        // From here on the caller answers for the bundle, and Dispose leaves it loaded.
        m_HandedOut = true;
        return m_Load->GetAssetBundle();
    }
    return nullptr;
}

void WWWCached::SetThreadPriority(ThreadPriority priority)
{
    m_Priority = priority;
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

// Waits for an unfinished cached load so that its bundle can be found and unloaded. m_Done then
// keeps later Update calls from starting anything new.
void WWWCached::Dispose()
{
    if (m_Download != nullptr)
        m_Download->Dispose();
    if (m_Load != nullptr && !m_HandedOut)
    {
        while (!m_Load->IsDone())
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(kWaitSeconds);
        }
        // A bundle nobody took would stay loaded for good.
        if (AssetBundle* bundle = m_Load->GetAssetBundle())
            UnloadAssetBundle(*bundle, true);
    }
    m_Done = true;
}
