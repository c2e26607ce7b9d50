#include "Runtime/Network/WebRequest/WebRequestBundleHandler.h"

#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/LoadCachedAssetBundleOperation.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"

namespace
{
DownloadHandlerAssetBundle* Make(const char* url, const Hash128& version, uint32_t crc, bool useCache)
{
    void* memory = VELKA_MALLOC_NULL(kMemWebRequest, sizeof(DownloadHandlerAssetBundle));
    return memory != nullptr ? new (memory) DownloadHandlerAssetBundle(url, version, crc, useCache) : nullptr;
}

AssetBundle* BundleOf(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(AssetBundle)) ? static_cast<AssetBundle*>(object) : nullptr;
}

void UnregisterBundle(void* data)
{
    if (AssetBundle* bundle = BundleOf(int(reinterpret_cast<intptr_t>(data))))
        GetAssetBundleManager().UnregisterAssetBundle(*bundle);
}
} // namespace

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const char* url, uint32_t crc) { return Make(url, Hash128(), crc, false); }

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const char* url, const Hash128& version, uint32_t crc)
{
    return Make(url, version, crc, true);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, const Hash128& version, uint32_t crc, bool useCache)
    : m_Version(version), m_CRC(crc), m_URL(url != nullptr ? url : ""), m_UseCache(useCache)
{
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    if (WebStream* stream = m_Stream.exchange(nullptr, std::memory_order_acq_rel))
    {
        stream->StopAndJoin();
        stream->Release();
    }
}

int DownloadHandlerAssetBundle::LoadFromCache(std::string& error)
{
    // Integrated by the main thread's preload updates; this worker waits.
    LoadCachedAssetBundleOperation* load = CreateLoadCachedAssetBundleOperation(m_URL, m_Version, m_CRC);
    if (load == nullptr)
    {
        error = "the cached load could not start";
        return 0;
    }
    while (!load->IsDone())
    {
        if (IsWebRequestModuleStopping())
        {
            load->Release();
            error = "the player is shutting down";
            return 0;
        }
        Thread::Sleep(0.01);
    }
    const int bundle = load->GetError().empty() ? load->GetAssetBundleInstanceID() : 0;
    error = load->GetError();
    load->Release();
    return bundle;
}

WebRequestError DownloadHandlerAssetBundle::PrepareBeforeSend()
{
    if (!m_UseCache || !GetCachingManager().IsVersionCached(m_URL, m_Version))
        return kWebErrorOK;
    std::string error;
    if (const int bundle = LoadFromCache(error))
    {
        m_BundleID.store(bundle, std::memory_order_release);
        return kWebErrorOKCached;
    }
    if (IsWebRequestModuleStopping())
        return kWebErrorAborted;
    WarningString(Format("Error loading asset bundle from cache, will attempt to redownload: %s", error.c_str()).c_str());
    return kWebErrorOK;
}

bool DownloadHandlerAssetBundle::StreamFailed(WebStream& stream)
{
    if (!stream.HasFailed())
        return false;
    ErrorString(Format("Error while downloading Asset Bundle: %s", stream.GetFailure().c_str()).c_str());
    return true;
}

uint32_t DownloadHandlerAssetBundle::ReceiveData(const void* bytes, uint32_t length)
{
    WebStream* stream = m_Stream.load(std::memory_order_acquire);
    if (stream != nullptr)
    {
        stream->Feed(bytes, length, false);
        m_StreamBytes.fetch_add(length, std::memory_order_relaxed);
        return StreamFailed(*stream) ? 0 : length;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    m_Header.insert(m_Header.end(), data, data + length);
    m_HeaderSize.store(uint32_t(m_Header.size()), std::memory_order_relaxed);
    const int parsed = ParseWebStreamHeader(m_Header.data(), m_Header.size());
    if (parsed == WebStream::kInvalid)
    {
        ErrorString("Unable to parse Velka Web Stream, header is invalid or corrupt");
        return 0;
    }
    if (parsed == WebStream::kNeedsMoreData)
        return length;
    WebStreamCreateInfo info;
    if (m_UseCache)
    {
        // The stream also fills the cache entry of this version.
        info.cacheName = m_URL;
        info.versionHash = m_Version;
    }
    info.expectedCRC = m_CRC;
    stream = CreateWebStream(info);
    if (stream == nullptr)
    {
        ErrorString("Unable to parse Velka Web Stream, header is invalid or corrupt");
        return 0;
    }
    stream->Feed(m_Header.data(), m_Header.size(), false);
    m_StreamBytes.store(m_Header.size(), std::memory_order_relaxed);
    m_Stream.store(stream, std::memory_order_release);
    decltype(m_Header)().swap(m_Header);
    m_HeaderSize.store(0, std::memory_order_relaxed);
    return StreamFailed(*stream) ? 0 : length;
}

void DownloadHandlerAssetBundle::CompleteContent()
{
    WebStream* stream = m_Stream.load(std::memory_order_acquire);
    if (stream == nullptr || stream->HasFailed())
        return;
    stream->Feed(nullptr, 0, true);
    stream->WaitAndUpdate();
    // A stream that filled the cache wrote the bundle's files there: the
    // bundle is opened from that entry, as any cached bundle is.
    if (m_UseCache && stream->IsComplete())
    {
        std::string error;
        if (const int bundle = LoadFromCache(error))
            m_BundleID.store(bundle, std::memory_order_release);
        else
            ErrorString(Format("Error while downloading Asset Bundle: %s", error.c_str()).c_str());
    }
}

void DownloadHandlerAssetBundle::OnAbort()
{
    // The bundle manager is the main thread's.
    if (const int bundle = m_BundleID.exchange(0, std::memory_order_acq_rel))
        RunOnMainThread(&UnregisterBundle, reinterpret_cast<void*>(intptr_t(bundle)));
    if (WebStream* stream = m_Stream.exchange(nullptr, std::memory_order_acq_rel))
    {
        stream->StopAndJoin();
        stream->Release();
    }
}

uint32_t DownloadHandlerAssetBundle::GetContentLength() const { return GetDataSize(); }

uint32_t DownloadHandlerAssetBundle::GetDataSize() const
{
    if (m_Stream.load(std::memory_order_acquire) != nullptr)
        return uint32_t(m_StreamBytes.load(std::memory_order_relaxed));
    return m_HeaderSize.load(std::memory_order_relaxed);
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    WebStream* stream = m_Stream.load(std::memory_order_acquire);
    return stream != nullptr ? stream->GetProgressOfRequiredLevels() : 0.0f;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (AssetBundle* bundle = BundleOf(m_BundleID.load(std::memory_order_acquire)))
        return bundle;
    WebStream* stream = m_Stream.load(std::memory_order_acquire);
    // An unfinished or failed stream holds no bundle yet; a cached one's
    // bundle came from the cache.
    if (stream == nullptr || !stream->IsComplete() || m_UseCache)
        return nullptr;
    AssetBundle* bundle = ExtractAssetBundleFromWebStream(stream, m_URL.c_str(), true);
    if (bundle != nullptr)
        m_BundleID.store(bundle->GetInstanceID(), std::memory_order_release);
    return bundle;
}
