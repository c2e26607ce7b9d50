#include "Runtime/Network/WWWCurl.h"

#include "External/Win32/TextUnits.h"
#include "External/Win32/WinHttp.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Scene/DelayedCallManager.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <limits>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr const char* kVelkaVersion = "5.2.4f1";
constexpr const char* kUserAgent = "VelkaPlayer/5.2.4f1 (https://velka.invalid)";
constexpr const char* kCancelled = "WWW request was cancelled";
constexpr const char* kHeadersTooLarge = "WWW: the response headers are larger than 256 KiB";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 32;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Counts as libcurl reports them, rounded to single precision and then to
// the nearest whole number, halves upward.
double RoundedCount(int64_t count) { return std::floor(double(float(count)) + 0.5); }

std::mutex g_TrustedLock;
std::string g_AdditionalTrusted;

} // namespace

CURLcode AddTrustedCertificates(CURL*, void* context, void*)
{
    std::lock_guard<std::mutex> lock(g_TrustedLock);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    BIO* bio = BIO_new_mem_buf(g_AdditionalTrusted.data(), int(g_AdditionalTrusted.size()));
    if (bio == nullptr)
        return CURLE_OUT_OF_MEMORY;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
    {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(bio);
    return CURLE_OK;
}

bool HasAdditionalTrustedCertificates()
{
    std::lock_guard<std::mutex> lock(g_TrustedLock);
    return !g_AdditionalTrusted.empty();
}

namespace
{

// The current user's proxy list, as UTF-8; empty for none.
std::string DesktopProxyList()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    std::string list = config.lpszProxy != nullptr ? win32::ToUTF8(config.lpszProxy) : std::string();
    WinHttpFreeIEProxyConfig(&config);
    return list;
}
} // namespace

namespace
{
// One wait of CallWhenDone: the request it holds a reference on and what to call.
struct WhenDoneRecord
{
    WWW* www;
    void (*function)(Object* target, void* userData);
    void* userData;
    void (*cleanup)(void* userData);
};

constexpr int kWhenDoneMode = kDelayedCallFrame | kDelayedCallNotBeforeNextFrame;

bool IsRecord(void* userData, void* record) { return userData == record; }

void WhenDoneStep(Object* target, void* userData)
{
    WhenDoneRecord* record = static_cast<WhenDoneRecord*>(userData);
    if (!record->www->IsDone())
        return;
    record->function(target, record->userData);
    // The function may have cancelled the wait already (a coroutine stopped in it).
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(target), &WhenDoneStep, &IsRecord, record);
}

void WhenDoneCleanup(void* userData)
{
    WhenDoneRecord* record = static_cast<WhenDoneRecord*>(userData);
    record->www->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    delete record;
}
} // namespace

void WWW::CallWhenDone(WWW* www, void (*function)(Object* target, void* userData), Object* target, void* userData,
                       void (*cleanup)(void* userData))
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    www->Retain();
    manager->CallDelayed(&WhenDoneStep, PPtr<Object>(target), 0.0f, new WhenDoneRecord{www, function, userData, cleanup}, -1.0f,
                         &WhenDoneCleanup, kWhenDoneMode);
}

namespace
{
struct WhenDoneMatch
{
    bool (*predicate)(void* userData, void* context);
    void* context;
};

bool MatchesWaiter(void* userData, void* match)
{
    const WhenDoneMatch& m = *static_cast<const WhenDoneMatch*>(match);
    return m.predicate == nullptr || m.predicate(static_cast<WhenDoneRecord*>(userData)->userData, m.context);
}
} // namespace

void WWW::CancelCallWhenDone(Object* target, bool (*predicate)(void* userData, void* context), void* context)
{
    WhenDoneMatch match{predicate, context};
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(target), &WhenDoneStep, &MatchesWaiter, &match);
}

void AddVelkaVersionHeader(const char* url, WWWHeaders& headers)
{
    if (url != nullptr && strncmp(url, "http", 4) == 0)
        headers["X-Velka-Version"] = kVelkaVersion;
}

std::string ProxyFromList(std::string_view list)
{
    if (size_t at = list.find("http="); at != std::string_view::npos)
    {
        std::string_view rest = list.substr(at + 5);
        return std::string(rest.substr(0, rest.find(';')));
    }
    if (list.find('=') == std::string_view::npos)
        return std::string(list.substr(0, list.find(';')));
    return {};
}

std::string HttpStatusError(const std::string& responseHeaders)
{
    if (responseHeaders.compare(0, 4, "HTTP") != 0)
        return {};
    std::string line = responseHeaders.substr(0, responseHeaders.find('\n'));
    size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return {};
    std::string status = line.substr(blank + 1);
    int code = 0;
    if (sscanf(status.c_str(), "%d", &code) == 1 && code >= 400)
        return status;
    return {};
}

double EstimateTimeRemaining(double downloaded, double total, double elapsedSeconds)
{
    if (downloaded <= 0.0)
        return std::numeric_limits<double>::infinity();
    double remaining = std::max(total - downloaded, 0.0);
    double elapsed = std::max(elapsedSeconds, 0.1);
    return remaining / (downloaded / elapsed);
}

uint32_t GrowBufferCapacity(uint32_t capacity, uint32_t size, uint32_t n, uint32_t knownTotal)
{
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int32_t>::max());
    if (uint64_t(size) + n > kLimit)
        return 0;
    // An announced total is taken at once only within the reserve bound, so
    // a server's claim alone never makes a huge allocation.
    uint64_t grown;
    if (knownTotal != 0 && uint64_t(capacity) + n <= knownTotal && knownTotal - capacity <= WWWCurl::kMaxReserve)
        grown = knownTotal;
    else
        grown = uint64_t(double(capacity) * 1.5 + double(n));
    grown = std::max<uint64_t>(grown, uint64_t(size) + n);
    return uint32_t(std::min(grown, kLimit));
}

std::string MaskProxyPassword(const std::string& proxy)
{
    size_t at = proxy.rfind('@');
    if (at == std::string::npos)
        return proxy;
    size_t start = proxy.find("://");
    start = start == std::string::npos || start > at ? 0 : start + 3;
    size_t colon = proxy.find(':', start);
    if (colon == std::string::npos || colon > at)
        return proxy;
    return proxy.substr(0, colon + 1) + "***" + proxy.substr(at);
}

void WWWCurl::SetAdditionalTrustedCertificates(const std::string& pem)
{
    std::lock_guard<std::mutex> lock(g_TrustedLock);
    g_AdditionalTrusted = pem;
}

WWWCurl* WWWCurl::Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached,
                         const Hash128& versionHash, uint32_t crc)
{
    WWWCurl* www = new WWWCurl(cached, versionHash, crc);
    www->StartDownload(url, postData, postLength, headers);
    return www;
}

WWW* WWW::Create(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool, bool cached,
                 const Hash128& versionHash, uint32_t crc)
{
    WWWHeaders copy = headers;
    AddVelkaVersionHeader(url, copy);
    return WWWCurl::Create(url, postData, postLength, copy, cached, versionHash, crc);
}

void WWWCurl::StartDownload(const char* url, const void* postData, int postLength, const WWWHeaders& headers)
{
    m_StartTime = Now();
    m_TimeRemaining.store(std::numeric_limits<double>::infinity());
    m_Url = url != nullptr ? url : "";
    if (postData == nullptr && postLength > 0)
    {
        m_Result.store(-1);
        SetError("Internal error when creating request. Post data is NULL but length is larger than 0");
        m_Progress.store(1.0f);
        return;
    }
    if (postData != nullptr && postLength == 0)
    {
        m_Result.store(-1);
        SetError("Error when creating request. POST request with a zero-sized post buffer is not supported.");
        m_Progress.store(1.0f);
        return;
    }
    m_Headers = headers;
    if (postData != nullptr && postLength >= 0)
    {
        m_PostData.assign(static_cast<const char*>(postData), size_t(postLength));
        m_PostLength = postLength;
    }
    static std::once_flag s_CurlInit;
    std::call_once(s_CurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_Thread.SetName("WWWCurl");
    m_Thread.Run(&WWWCurl::DownloadThread, this);
}

void* WWWCurl::DownloadThread(void* self)
{
    // With CURLOPT_NOSIGNAL libcurl leaves SIGPIPE alone, and the TLS
    // library writes to the socket with write(): a server that closes early
    // would end the whole player. Blocked on this thread, the write fails
    // with EPIPE and the transfer ends with its error instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    WWWCurl* www = static_cast<WWWCurl*>(self);
    const int result = www->Perform();
    www->m_Result.store(result, std::memory_order_release);
    // A stream is told that its data is complete only by a whole transfer.
    if (result == 0 && !www->m_Abort.load() && www->GetErrorText().empty() && www->GetTransportMessage().empty())
        www->FeedWebStream(true);
    www->EndTransfer();
    return nullptr;
}

void WWWCurl::EndTransfer()
{
    void (*function)(void*) = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_EndLock);
        m_TransferEnded.store(true, std::memory_order_release);
        function = m_EndFunction;
        userData = m_EndUserData;
    }
    if (function != nullptr)
        function(userData);
}

bool WWWCurl::NotifyWhenTransferEnds(void (*function)(void* userData), void* userData)
{
    {
        std::lock_guard<std::mutex> lock(m_EndLock);
        // A request that failed at creation never ran a thread.
        if (!m_TransferEnded.load(std::memory_order_relaxed) && m_Thread.IsRunning())
        {
            m_EndFunction = function;
            m_EndUserData = userData;
            return true;
        }
    }
    function(userData);
    return true;
}

WWWCurl::~WWWCurl()
{
    m_Abort.store(true);
    {
        std::lock_guard<std::mutex> lock(m_JoinLock);
        m_Thread.WaitForExit(false);
    }
    WebStream* stream = m_WebStream.load();
    if (stream != nullptr)
        stream->StopAndJoin();
    curl_slist_free_all(m_HeaderList);
    free(m_Data);
    if (stream != nullptr)
        stream->Release();
}

void WWWCurl::FeedWebStream(bool final)
{
    if (!m_HeaderChecked)
    {
        int answer;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            answer = ParseWebStreamHeader(m_Data, m_Size.load());
        }
        if (answer == WebStream::kParsed)
        {
            WebStreamCreateInfo info;
            if (m_Cached)
            {
                info.cacheName = VelkaStr(m_Url.c_str());
                info.versionHash = m_VersionHash;
            }
            info.expectedCRC = m_CRC;
            info.decompressionPriority = GetThreadPriority();
            m_WebStream.store(CreateWebStream(info), std::memory_order_release);
            m_HeaderChecked = true;
        }
        else if (answer == WebStream::kInvalid)
            m_HeaderChecked = true;
    }
    WebStream* stream = m_WebStream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    const uint32_t size = uint32_t(m_Size.load());
    stream->Feed(m_Data + m_BytesFed, size - m_BytesFed, final);
    m_BytesFed = size;
    if (final)
        m_FinalFed.store(true, std::memory_order_release);
}

int WWWCurl::Perform()
{
    CURL* curl = curl_easy_init();
    int result = 1;
    if (curl != nullptr)
    {
        // libcurl writes its message here on this thread; it reaches the
        // request under the lock once the transfer has ended.
        char message[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, m_Url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WWWCurl::WriteCallback);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
        if (HasAdditionalTrustedCertificates())
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddTrustedCertificates);
        if (m_PostLength >= 0)
        {
            m_PostOffset = 0;
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, &WWWCurl::ReadCallback);
            char length[16];
            snprintf(length, sizeof(length), "%d", m_PostLength);
            m_Headers["Content-Length"] = length;
            m_Headers["Expect"] = "";
        }
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
        for (const auto& [name, value] : m_Headers)
            m_HeaderList = curl_slist_append(m_HeaderList, (name + ": " + value).c_str());
        if (m_HeaderList != nullptr)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WWWCurl::ProgressCallback);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // Redirects stay on the web: a server can never point the player at a local file.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WWWCurl::HeaderCallback);
        SetupProxy(curl);
        result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        SetTransportMessage(message);
    }
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_TimeRemaining.store(0.0);
    return result;
}

std::string ChooseCurlProxy()
{
    if (const char* proxy = getenv("VELKA_PROXYSERVER"); proxy != nullptr)
    {
        printf_console("Setting up proxyserver from VELKA_PROXYSERVER environment variable. Setting to: %s\n",
                       MaskProxyPassword(proxy).c_str());
        return proxy;
    }
    return ProxyFromList(DesktopProxyList());
}

void WWWCurl::SetupProxy(CURL* curl)
{
    // An empty proxy keeps libcurl from choosing one of its own from the environment.
    const std::string proxy = ChooseCurlProxy();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

size_t WWWCurl::AppendData(const void* bytes, size_t n)
{
    if (n == 0)
        return 0;
    size_t size = m_Size.load(std::memory_order_relaxed);
    if (size + n > m_Capacity)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        uint32_t capacity = 0;
        if (n <= std::numeric_limits<uint32_t>::max())
            capacity = GrowBufferCapacity(m_Capacity, uint32_t(size), uint32_t(n), m_ExpectedLength.load());
        void* grown = capacity != 0 ? realloc(m_Data, capacity) : nullptr;
        if (grown == nullptr)
        {
            ErrorString("WWW: out of memory");
            return 0;
        }
        m_Data = static_cast<uint8_t*>(grown);
        m_Capacity = capacity;
        // A moved block keeps only what was copied.
        m_Prefaulted = std::min(m_Prefaulted, size);
    }
    Prefault(size + n);
    memcpy(m_Data + size, bytes, n);
    m_Size.store(size + n, std::memory_order_release);
    return n;
}

void WWWCurl::Prefault(size_t end)
{
    // A large body is written from start to end at once: mapping its pages
    // a window ahead takes one call per window instead of a page fault per
    // 4 KiB page. Only an optimisation, so a refusal changes nothing.
    constexpr size_t kThreshold = 4u << 20;
    constexpr size_t kWindow = 2u << 20;
    if (m_Capacity < kThreshold || end <= m_Prefaulted)
        return;
    static const uintptr_t s_Page = uintptr_t(sysconf(_SC_PAGESIZE));
    const size_t until = std::min<size_t>(m_Capacity, end + kWindow);
    const uintptr_t first = (uintptr_t(m_Data) + m_Prefaulted) & ~(s_Page - 1);
    const uintptr_t last = (uintptr_t(m_Data) + until) & ~(s_Page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    m_Prefaulted = until;
}

size_t WWWCurl::WriteCallback(char* bytes, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return size_t(-1);
    const size_t appended = www->AppendData(bytes, size * count);
    if (appended != 0)
        www->FeedWebStream(false);
    return appended;
}

size_t WWWCurl::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return CURL_READFUNC_ABORT;
    size_t n = std::min(www->m_PostData.size() - www->m_PostOffset, size * count);
    memcpy(buffer, www->m_PostData.data() + www->m_PostOffset, n);
    www->m_PostOffset += n;
    return n;
}

int WWWCurl::ProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return -1;
    if (downloadTotal > 0)
    {
        www->m_Progress.store(float(downloaded) / float(downloadTotal));
        www->m_ExpectedLength.store(uint32_t(std::min<int64_t>(downloadTotal, std::numeric_limits<uint32_t>::max())));
        www->m_TimeRemaining.store(EstimateTimeRemaining(RoundedCount(downloaded), RoundedCount(downloadTotal), Now() - www->m_StartTime));
        www->m_UploadProgress.store(1.0f);
    }
    else if (uploadTotal > 0)
        www->m_UploadProgress.store(float(uploaded) / float(uploadTotal));
    return 0;
}

size_t WWWCurl::HeaderCallback(char* bytes, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return size_t(-1);
    size_t n = size * count;
    std::string line(bytes, n);
    line.resize(strlen(line.c_str()));
    unsigned long announced = 0;
    if (sscanf(line.c_str(), "Content-Length:%lu", &announced) == 1)
    {
        uint32_t expected = uint32_t(std::min<unsigned long>(announced, std::numeric_limits<uint32_t>::max()));
        std::lock_guard<std::mutex> lock(www->m_Lock);
        if (expected > www->m_Capacity)
        {
            www->m_ExpectedLength.store(expected);
            uint32_t reserve = std::min(expected, kMaxReserve);
            if (reserve > www->m_Capacity)
            {
                // A failed reservation keeps the buffer; the data then grows as it comes.
                if (void* grown = realloc(www->m_Data, reserve); grown != nullptr)
                {
                    www->m_Data = static_cast<uint8_t*>(grown);
                    www->m_Capacity = reserve;
                    www->m_Prefaulted = std::min(www->m_Prefaulted, www->m_Size.load(std::memory_order_relaxed));
                }
            }
        }
    }
    // Only this thread appends, so the size cannot grow between the check and the append.
    if (www->GetResponseHeadersSize() + line.size() + 2 > kMaxResponseHeaders)
    {
        www->SetError(kHeadersTooLarge);
        return 0;
    }
    www->AppendResponseHeaderLine(line);
    // Only the first status line of the whole text decides.
    if (!www->m_StatusChecked)
    {
        www->m_StatusChecked = true;
        std::string error = HttpStatusError(www->GetResponseHeaders());
        if (!error.empty())
            www->SetError(error);
    }
    return n;
}

const uint8_t* WWWCurl::GetData()
{
    WaitUntilDone();
    return m_Data;
}

size_t WWWCurl::GetSize()
{
    WaitUntilDone();
    return PeekSize();
}

double WWWCurl::GetTimeRemaining() const
{
    if (IsDone())
        return 0.0;
    return m_TimeRemaining.load();
}

void WWWCurl::Cancel()
{
    SetError(kCancelled);
    if (m_Thread.IsRunning())
        m_Abort.store(true);
}

void WWWCurl::WaitUntilDone()
{
    {
        // Joining twice is harmless; the thread's handle goes with the first join.
        std::lock_guard<std::mutex> lock(m_JoinLock);
        m_Thread.WaitForExit(false);
    }
    // Only a stream that was given all its data can finish; one cut off
    // with the transfer would be waited for forever.
    WebStream* stream = GetWebStream();
    if (stream != nullptr && m_FinalFed.load(std::memory_order_acquire))
        stream->WaitAndUpdate();
}

bool WWWCurl::IsDone() const
{
    WebStream* stream = GetWebStream();
    // Once the transfer has ended only the thread's exit is left, which a
    // reader of the data waits for.
    if (stream == nullptr)
        return m_TransferEnded.load(std::memory_order_acquire) || IsThreadFinished();
    if (stream->HasFailed() || stream->IsComplete())
        return true;
    // A transfer that failed never completes its stream.
    return IsThreadFinished() && !m_FinalFed.load(std::memory_order_acquire);
}

std::string WWWCurl::GetError() const
{
    // The request's own error, then the stream's failure, then libcurl's message.
    std::string error = GetErrorText();
    if (!error.empty())
        return error;
    if (WebStream* stream = GetWebStream(); stream != nullptr && stream->HasFailed())
        return stream->GetFailure() + " URL: " + m_Url;
    return GetTransportMessage();
}

bool WWWCurl::IsCached() const
{
    WebStream* stream = GetWebStream();
    return stream != nullptr ? stream->HasCacheName() : m_Cached;
}

void WWWCurl::SetThreadPriority(ThreadPriority priority)
{
    WWW::SetThreadPriority(priority);
    if (WebStream* stream = GetWebStream())
        stream->SetDecompressionPriority(priority);
    if (m_Thread.IsRunning())
        m_Thread.SetPriority(priority);
}

WWWCurl* WWWCurl::Callbacks::CreateWithoutTransfer(const char* url)
{
    WWWCurl* www = new WWWCurl(false, Hash128(), 0);
    www->m_Url = url != nullptr ? url : "";
    return www;
}

size_t WWWCurl::Callbacks::Header(WWWCurl& www, const char* bytes, size_t size)
{
    return HeaderCallback(const_cast<char*>(bytes), 1, size, &www);
}

size_t WWWCurl::Callbacks::Write(WWWCurl& www, const char* bytes, size_t size)
{
    return WriteCallback(const_cast<char*>(bytes), 1, size, &www);
}

int WWWCurl::Callbacks::Progress(WWWCurl& www, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded)
{
    return ProgressCallback(&www, downloadTotal, downloaded, uploadTotal, uploaded);
}

uint32_t WWWCurl::Callbacks::Capacity(const WWWCurl& www)
{
    std::lock_guard<std::mutex> lock(www.m_Lock);
    return www.m_Capacity;
}
