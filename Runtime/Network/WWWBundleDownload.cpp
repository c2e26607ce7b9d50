#include "Runtime/Network/WWWBundleDownload.h"

#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/Cache/WWWCached.h"
#include "Runtime/Files/Loading/LoadingHooks.h"

namespace
{
class WWWBundleDownload final : public CachedBundleDownload
{
public:
    WWWBundleDownload(const char* url, bool caching, const Hash128& versionHash, uint32_t crc)
        : m_URL(url != nullptr ? url : ""), m_WWW(WWW::Create(url, nullptr, -1, WWWHeaders(), false, caching, versionHash, crc))
    {
    }
    ~WWWBundleDownload() override { m_WWW->Release(); }

    bool IsDone() override { return m_WWW->IsDone(); }
    float GetProgress() override { return m_WWW->GetProgress(); }
    int GetSize() override { return int(m_WWW->PeekSize()); }
    std::string GetError() override { return m_WWW->GetError(); }
    bool HasDownloadedOK() override { return m_WWW->IsDone() && m_WWW->GetError().empty(); }
    // The request has its own thread: a step may wait for all of it.
    void WaitStep() override { m_WWW->WaitUntilDone(); }
    void SetThreadPriority(ThreadPriority priority) override { m_WWW->SetThreadPriority(priority); }
    bool IsCaching() override { return m_WWW->IsCached(); }
    // The cache writer never asks for the download to start over.
    bool WantsFreshDownload() override { return false; }
    AssetBundle* GetAssetBundle() override
    {
        if (m_Bundle == nullptr && m_WWW->GetWebStream() != nullptr && m_WWW->CheckReadable())
            m_Bundle = ExtractAssetBundleFromWebStream(m_WWW->GetWebStream(), m_URL.c_str(), true);
        return m_Bundle;
    }
    void Dispose() override { m_WWW->Cancel(); }

private:
    std::string m_URL;
    WWW* m_WWW;
    AssetBundle* m_Bundle = nullptr;
};

constexpr HookRow kNetworkHookRows[] = {
    VELKA_HOOK_ROW(LoadingHooks, cachedBundleDownload, &CreateWWWBundleDownload),
};
} // namespace

CachedBundleDownload* CreateWWWBundleDownload(const char* url, bool caching, const Hash128& versionHash, uint32_t crc)
{
    return new WWWBundleDownload(url, caching, versionHash, crc);
}

std::span<const HookRow> NetworkHookRows() { return HookRows(kNetworkHookRows); }
