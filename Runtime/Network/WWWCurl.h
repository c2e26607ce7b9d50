#pragma once
// WWWCurl: a download over HTTP or HTTPS, one libcurl transfer on a thread
// of its own ("WWWCurl") per request. The thread fills a growing byte
// buffer, collects the response headers, keeps the progress and a time
// estimate and turns an HTTP status of 400 or more into the request's error.
// Bytes that begin a legacy web stream are handed to a WebStream as they
// arrive; the request is then done when that stream is.
// Server certificates are always verified against the system's store.
// Threads: Create, Cancel and the readers from any thread; the bytes are read
// under the partial-data lock (WWWLock). The last Release deletes the request
// on the thread that makes it; that stops a running transfer at its next
// callback and joins the thread.
// Errors: reported through GetError, never thrown; creation errors leave the
// request done at once with no thread.
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Download/WWW.h"

#include <atomic>
#include <cstdint>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>


// The request header every request to an "http…" URL carries.
void AddVelkaVersionHeader(const char* url, WWWHeaders& headers);
// The proxy of a desktop proxy list ("http=host:port;ftp=…" or
// "host:port;…"); empty for none.
std::string ProxyFromList(std::string_view list);
// The error an HTTP status line makes (code and reason, as the line has
// them), or empty: only the first line of the header text counts.
std::string HttpStatusError(const std::string& responseHeaders);
// Seconds still to wait at the rate seen so far (+inf with nothing yet).
double EstimateTimeRemaining(double downloaded, double total, double elapsedSeconds);
// The capacity the buffer grows to for n more bytes, given the total the
// server announced (0 when unknown); 0 when the data would pass the 32-bit
// size.
uint32_t GrowBufferCapacity(uint32_t capacity, uint32_t size, uint32_t n, uint32_t knownTotal);
// A proxy value as it may be printed: the password of a "user:password@" part masked.
std::string MaskProxyPassword(const std::string& proxy);
// The proxy every libcurl transfer of the player uses: VELKA_PROXYSERVER
// (logged, its password masked) or the desktop's list; empty for none, which
// a transfer must still set, so that libcurl picks none of its own.
std::string ChooseCurlProxy();
// The certificates SetAdditionalTrustedCertificates gave, for transfers that
// install AddTrustedCertificates as their TLS context function.
bool HasAdditionalTrustedCertificates();
CURLcode AddTrustedCertificates(CURL* curl, void* sslContext, void* userData);

class WWWCurl final : public WWW
{
public:
    // The most an announced Content-Length reserves at once; more grows as the bytes come.
    static constexpr uint32_t kMaxReserve = 64u << 20;
    // The most response header text kept, over all redirects; a server that
    // sends more is cut off. Below libcurl's own bound, so that this one
    // speaks whatever the library's version.
    static constexpr size_t kMaxResponseHeaders = 256u << 10;

    // postLength −1 without data: a GET. The headers are sent as given
    // (WWW::Create adds the version header).
    static WWWCurl* Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached = false,
                           const Hash128& versionHash = Hash128(), uint32_t crc = 0);

    // The tests' seam: PEM certificates that later transfers of this process
    // trust besides the system's store, which they never replace (empty:
    // none). Nothing but code calls it: no variable or option reaches it.
    static void SetAdditionalTrustedCertificates(const std::string& pem);

    const uint8_t* GetData() override;
    const uint8_t* PeekData() const override { return m_Data; }
    size_t GetSize() override;
    size_t PeekSize() const override { return m_Size.load(std::memory_order_acquire); }
    double GetTimeRemaining() const override;
    void LockBuffer() override { m_Lock.lock(); }
    void UnlockBuffer() override { m_Lock.unlock(); }
    void Cancel() override;
    bool IsDone() const override;
    std::string GetError() const override;
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    float GetUploadProgress() const override { return m_UploadProgress.load(std::memory_order_relaxed); }
    const char* GetUrl() const override { return m_Url.c_str(); }
    void WaitUntilDone() override;
    int GetKind() const override { return kKindDownload; }
    WebStream* GetWebStream() const override { return m_WebStream.load(std::memory_order_acquire); }
    bool IsCached() const override;
    void SetThreadPriority(ThreadPriority priority) override;
    bool IsThreadFinished() const override { return !m_Thread.IsRunning(); }
    bool NotifyWhenTransferEnds(void (*function)(void* userData), void* userData) override;

    // 0 at start, −1 after a creation error, else libcurl's result code.
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }

    // The fuzzer's way in: a request that starts no transfer, and the
    // transfer's callbacks as libcurl calls them (a header line, a block of
    // the body, a progress report), on the caller's thread.
    struct Callbacks
    {
        static WWWCurl* CreateWithoutTransfer(const char* url);
        static size_t Header(WWWCurl& www, const char* bytes, size_t size);
        static size_t Write(WWWCurl& www, const char* bytes, size_t size);
        static int Progress(WWWCurl& www, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
        // The bytes the buffer holds room for.
        static uint32_t Capacity(const WWWCurl& www);
    };

private:
    WWWCurl(bool cached, const Hash128& versionHash, uint32_t crc) : WWW(cached, versionHash, crc) {}
    ~WWWCurl() override;

    void StartDownload(const char* url, const void* postData, int postLength, const WWWHeaders& headers);
    static void* DownloadThread(void* self);
    int Perform();
    void SetupProxy(CURL* curl);
    size_t AppendData(const void* bytes, size_t n);
    void Prefault(size_t end);
    void FeedWebStream(bool final);
    void EndTransfer();

    static size_t WriteCallback(char* bytes, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    static size_t HeaderCallback(char* bytes, size_t size, size_t count, void* self);

    mutable std::mutex m_Lock; // the buffer lock: growth of the bytes
    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    size_t m_Prefaulted = 0; // download thread only
    std::atomic<size_t> m_Size{0};
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint32_t> m_ExpectedLength{0};
    std::atomic<double> m_TimeRemaining{0.0};
    double m_StartTime = 0.0;
    bool m_StatusChecked = false; // download thread only
    std::string m_PostData;
    int m_PostLength = -1;
    size_t m_PostOffset = 0;
    WWWHeaders m_Headers;
    struct curl_slist* m_HeaderList = nullptr;
    std::string m_Url;
    std::atomic<int> m_Result{0};
    std::mutex m_JoinLock; // joins from several readers
    // Set once by the download thread; the request holds one reference.
    std::atomic<WebStream*> m_WebStream{nullptr};
    bool m_HeaderChecked = false; // download thread only
    uint32_t m_BytesFed = 0;      // under the buffer lock
    std::atomic<bool> m_FinalFed{false};
    std::mutex m_EndLock; // the end notification
    std::atomic<bool> m_TransferEnded{false};
    void (*m_EndFunction)(void* userData) = nullptr;
    void* m_EndUserData = nullptr;
    Thread m_Thread;
};
