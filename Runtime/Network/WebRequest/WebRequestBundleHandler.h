#pragma once
// A download handler that streams an asset bundle: the body goes into the
// legacy web stream's decoder as it arrives (only its header is buffered),
// and with a version given, a bundle the cache already holds is loaded from
// there before any transfer (the request then ends as served, error 1).
// Threading: PrepareBeforeSend, ReceiveData, CompleteContent and OnAbort on
// the request's worker; the bundle is made for scripts on the main thread,
// which also integrates the cached load the worker waits for.
// Ownership: the handler holds one reference of its stream.
// Errors: a header that is no web stream logs "Unable to parse Velka Web
// Stream, header is invalid or corrupt" and a failing stream "Error while
// downloading Asset Bundle: %s"; both refuse the data, so the transfer ends
// with "Unable to write data". A cached entry that does not load logs a
// warning and the bundle is downloaded.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

class AssetBundle;
class WebStream;

class DownloadHandlerAssetBundle final : public DownloadHandler
{
public:
    // Without the cache.
    static DownloadHandlerAssetBundle* Create(const char* url, uint32_t crc);
    // From the cache when it holds the version; a download fills it.
    static DownloadHandlerAssetBundle* Create(const char* url, const Hash128& version, uint32_t crc);

    WebRequestError PrepareBeforeSend() override;
    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint32_t) override {}
    void CompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint32_t GetContentLength() const override;
    uint32_t GetDataSize() const override;
    float GetProgress() const override;

    // Main thread: the cached or streamed bundle, made from the stream on
    // the first call once the stream is complete; null without one.
    AssetBundle* GetAssetBundle();
    WebStream* GetWebStream() const { return m_Stream.load(std::memory_order_acquire); }

    DownloadHandlerAssetBundle(const char* url, const Hash128& version, uint32_t crc, bool useCache);
    ~DownloadHandlerAssetBundle() override;

private:
    // Logs the stream's failure.
    bool StreamFailed(WebStream& stream);
    // Runs a cached load of the URL and version to its end: the bundle's
    // instance ID, or 0 with the error.
    int LoadFromCache(std::string& error);

    std::vector<uint8_t, stl_allocator<uint8_t, MemLabelIdentifier::kMemWebRequest>> m_Header;
    std::atomic<uint32_t> m_HeaderSize{0};
    std::atomic<WebStream*> m_Stream{nullptr};
    std::atomic<uint64_t> m_StreamBytes{0};
    Hash128 m_Version;
    uint32_t m_CRC;
    VelkaStr m_URL;
    bool m_UseCache;
    // The bundle's instance ID (0: none); objects are looked up on the
    // main thread.
    std::atomic<int> m_BundleID{0};
};
