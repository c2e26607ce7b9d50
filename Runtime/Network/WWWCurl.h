#pragma once
// WWWCurl: a download over HTTP or HTTPS, one libcurl transfer on a thread
// of its own ("WWWCurl") per request. The thread fills a growing byte
// buffer, collects the response headers, keeps the progress and a time
// estimate and turns an HTTP status of 400 or more into the request's error.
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
#include <map>
#include <mutex>
#include <string>
#include <string_view>

typedef void CURL;

// Header names are ordered case-sensitively: "Content-Length" and
// "content-length" are two keys.
using WWWHeaders = std::map<std::string, std::string>;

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

class WWWCurl final : public WWW
{
public:
    // The most an announced Content-Length reserves at once; more grows as the bytes come.
    static constexpr uint32_t kMaxReserve = 64u << 20;
    // The most response header text kept, over all redirects; a server that
    // sends more is cut off. Below libcurl's own bound, so that this one
    // speaks whatever the library's version.
    static constexpr size_t kMaxResponseHeaders = 256u << 10;

    // postLength −1 without data: a GET.
    static WWWCurl* Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers);

    // The tests' seam: PEM certificates that later transfers of this process
    // trust besides the system's store, which they never replace (empty:
    // none). Nothing but code calls it: no variable or option reaches it.
    static void SetAdditionalTrustedCertificates(const std::string& pem);

    // WWW
    void LockPartialData() override { m_Lock.lock(); }
    void UnlockPartialData() override { m_Lock.unlock(); }
    const uint8_t* GetPartialData() const override { return m_Data; }
    size_t GetPartialSize() const override { return m_Size.load(std::memory_order_acquire); }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    bool IsDone() const override { return IsThreadFinished(); }
    float GetETA() const override { return float(GetTimeRemaining()); }
    const char* GetUrl() const override { return m_Url.c_str(); }

    // Wait for the transfer, then the bytes (valid while the request lives
    // and no other thread writes: after the wait nothing does).
    const uint8_t* GetData();
    size_t GetSize();
    const uint8_t* PeekData() const { return m_Data; }
    size_t PeekSize() const { return GetPartialSize(); }

    double GetTimeRemaining() const;
    float GetUploadProgress() const { return m_UploadProgress.load(std::memory_order_relaxed); }
    void Cancel();
    // The error, or empty when there is none.
    std::string GetError() const;
    void SetError(const std::string& error);
    std::string GetResponseHeaders() const;
    // Whether the bytes may be read now; logs why not.
    bool CheckReadable() const;
    void WaitUntilDone();
    bool IsThreadFinished() const { return !m_Thread.IsRunning(); }
    // 0 at start, −1 after a creation error, else libcurl's result code.
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }
    void SetThreadPriority(ThreadPriority priority);

private:
    WWWCurl() = default;
    ~WWWCurl() override;

    void StartDownload(const char* url, const void* postData, int postLength, const WWWHeaders& headers);
    static void* DownloadThread(void* self);
    int Perform();
    void SetupProxy(CURL* curl);
    size_t AppendData(const void* bytes, size_t n);

    static size_t WriteCallback(char* bytes, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    static size_t HeaderCallback(char* bytes, size_t size, size_t count, void* self);

    mutable std::mutex m_Lock;     // the buffer lock: growth of the bytes
    mutable std::mutex m_TextLock; // the texts, apart so a reader holding the buffer may ask for them
    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<size_t> m_Size{0};
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint32_t> m_ExpectedLength{0};
    std::atomic<double> m_TimeRemaining{0.0};
    double m_StartTime = 0.0;
    std::string m_Error;           // under m_TextLock
    std::string m_CurlMessage;     // libcurl's message of the transfer, under m_TextLock
    std::string m_ResponseHeaders; // under m_TextLock
    bool m_StatusChecked = false;  // download thread only
    std::string m_PostData;
    int m_PostLength = -1;
    size_t m_PostOffset = 0;
    WWWHeaders m_Headers;
    struct curl_slist* m_HeaderList = nullptr;
    std::string m_Url;
    std::atomic<int> m_Result{0};
    std::mutex m_JoinLock; // joins from several readers
    Thread m_Thread;
};
