#pragma once
// One HTTP transfer of a web request over a libcurl easy handle: the
// options for its method, URL, headers and handlers, libcurl's callbacks
// into the handlers and the response, and the outcome as a WebRequestError.
// Redirects are the request's own (libcurl follows none).
// Threading: Perform and the callbacks on the request's worker; Abort from
// any thread (it only sets the flag the callbacks read).
// Errors: answered, never logged.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "Runtime/Network/WebRequest/HeaderMap.h"
#include "Runtime/Network/WebRequest/WebRequestError.h"

typedef void CURL;
struct curl_slist;
class UploadHandler;
class DownloadHandler;

// The libcurl calls the transport makes, through one table so that tests
// can record them; the player's table is libcurl's own.
struct CurlFunctions
{
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* curl);
    int (*setoptLong)(CURL* curl, int option, long value);
    int (*setoptPointer)(CURL* curl, int option, const void* value);
    int (*setoptFunction)(CURL* curl, int option, void (*function)());
    int (*setoptOffset)(CURL* curl, int option, int64_t value);
    int (*perform)(CURL* curl);
    int (*getinfoLong)(CURL* curl, int info, long* value);
    curl_slist* (*slistAppend)(curl_slist* list, const char* line);
    void (*slistFreeAll)(curl_slist* list);
    int (*globalInit)(long flags);
    void (*globalCleanup)();
};
const CurlFunctions& GetLibcurlFunctions();
const CurlFunctions& GetCurlFunctions();
// Tests only: null restores libcurl's table.
void SetCurlFunctionsForTests(const CurlFunctions* functions);

// The limits on one response's headers; beyond them the header callback
// refuses the block and the transfer fails with "Unable to write data".
inline constexpr size_t kMaxResponseHeaderCount = 256;
inline constexpr size_t kMaxResponseHeaderBytes = 256u << 10;

class HttpResponse;

class CurlTransport
{
public:
    static constexpr const char* kUserAgent = "VelkaPlayer/5.2.4f1 (VelkaWebRequest/1.0, libcurl/7.24.0)";

    CurlTransport();
    ~CurlTransport();
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    WebRequestError Perform(std::string_view url, uint32_t timeoutMs, int method, std::string_view customMethod, bool chunked,
                            bool useHttpContinue, const HeaderMap& requestHeaders, UploadHandler* upload, DownloadHandler* download,
                            HttpResponse& response);
    void Abort() { m_Abort.store(true, std::memory_order_release); }
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire); }
    long GetResponseCode() const;
    void FreeHeaderList();
    // The easy handle (and its connection) goes once the request has no
    // transfer left; a later Perform fails as without a handle.
    void ReleaseHandle();

    // The callbacks as libcurl calls them (also the fuzzer's way in).
    static size_t WriteCallback(char* bytes, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* bytes, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t, int64_t, int64_t, int64_t);

    // The fuzzer's and tests' way to drive the callbacks without a transfer.
    void BeginForTests(HttpResponse* response, UploadHandler* upload, DownloadHandler* download);

private:
    std::atomic<bool> m_Abort{false};
    CURL* m_Curl = nullptr;
    curl_slist* m_HeaderList = nullptr;
    HttpResponse* m_Response = nullptr;
    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
    size_t m_HeaderBytes = 0;
    bool m_HeadersRefused = false;
};

// One transfer's result: the status and the response headers.
class HttpResponse
{
public:
    virtual ~HttpResponse() = default;
    virtual long GetCode() const { return m_Code; }
    virtual void SetCode(long code) { m_Code = code; }
    virtual bool IsError() const { return m_Code >= 400; }
    virtual bool IsComplete() const { return !IsRedirectCode(m_Code) && m_Code != 100 && m_Code != 101; }
    virtual bool IsRedirect() const { return IsRedirectCode(m_Code); }

    static bool IsRedirectCode(long code) { return code == 300 || code == 301 || code == 302 || code == 303 || code == 305 || code == 307; }

    HeaderMap& Headers() { return m_Headers; }
    const HeaderMap& Headers() const { return m_Headers; }

private:
    long m_Code = 0;
    HeaderMap m_Headers;
};
