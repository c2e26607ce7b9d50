/*
 * Runs one HTTP transfer at a time on a libcurl easy handle, with its libcurl calls going through
 * a replaceable function table. Perform sets the options, builds the header list and blocks in
 * libcurl, which calls the static callbacks with the transport as their user data. Header blocks
 * are parsed into the response, body bytes go to the download handler and upload bytes come from
 * the upload handler. An abort is a flag that the progress, write and read callbacks poll and
 * answer with a value that makes libcurl give up. Perform then turns libcurl's result, that flag
 * and a header refusal into one error.
 */
#include "Runtime/Network/WebRequest/CurlTransport.h"

#include <cstdlib>
#include <curl/curl.h>
#include <string>

#include "Runtime/Network/WWWCurl.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

namespace
{
// curl_easy_setopt is variadic, so the compiler converts nothing to the type an option expects.
// Each wrapper fixes one argument type; a 64-bit option passed as a long would be misread where
// long has 32 bits.
int SetoptLong(CURL* curl, int option, long value) { return curl_easy_setopt(curl, CURLoption(option), value); }
int SetoptPointer(CURL* curl, int option, const void* value) { return curl_easy_setopt(curl, CURLoption(option), value); }
int SetoptFunction(CURL* curl, int option, void (*function)()) { return curl_easy_setopt(curl, CURLoption(option), function); }
int SetoptOffset(CURL* curl, int option, int64_t value) { return curl_easy_setopt(curl, CURLoption(option), curl_off_t(value)); }
int Perform(CURL* curl) { return curl_easy_perform(curl); }
int GetinfoLong(CURL* curl, int info, long* value) { return curl_easy_getinfo(curl, CURLINFO(info), value); }
int GlobalInit(long flags) { return curl_global_init(flags); }

// Filled by position: the entries must stay in the member order of CurlFunctions.
constexpr CurlFunctions kLibcurl = {
    &curl_easy_init, &curl_easy_cleanup, &SetoptLong,        &SetoptPointer,       &SetoptFunction, &SetoptOffset,
    &Perform,        &GetinfoLong,       &curl_slist_append, &curl_slist_free_all, &GlobalInit,     &curl_global_cleanup,
};

// Never holds null, since the setter puts kLibcurl in its place, so GetCurlFunctions can
// dereference it unchecked.
std::atomic<const CurlFunctions*> g_Functions{&kLibcurl};

// Erases the callback's type to fit the table's one function setter. The compiler no longer checks
// the signature, so it must match what the option calls.
template<class F>
void (*AsFunction(F* function))()
{
    return reinterpret_cast<void (*)()>(function);
}
} // namespace

const CurlFunctions& GetLibcurlFunctions() { return kLibcurl; }
const CurlFunctions& GetCurlFunctions() { return *g_Functions.load(std::memory_order_acquire); }
void SetCurlFunctionsForTests(const CurlFunctions* functions) { g_Functions.store(functions != nullptr ? functions : &kLibcurl); }

// The handle stays null when libcurl can't make one; Perform then answers kWebErrorSDKError.
CurlTransport::CurlTransport() { m_Curl = GetCurlFunctions().easyInit(); }

CurlTransport::~CurlTransport() { ReleaseHandle(); }

// Can run twice, as the destructor calls it again after an explicit release: both pointers are
// nulled once freed.
void CurlTransport::ReleaseHandle()
{
    FreeHeaderList();
    if (m_Curl != nullptr)
        GetCurlFunctions().easyCleanup(m_Curl);
    m_Curl = nullptr;
}

void CurlTransport::FreeHeaderList()
{
    if (m_HeaderList != nullptr)
        GetCurlFunctions().slistFreeAll(m_HeaderList);
    m_HeaderList = nullptr;
}

// Answers 0 without a handle, which is no redirect code, so the callbacks then treat the response
// as a final one.
long CurlTransport::GetResponseCode() const
{
    long code = 0;
    if (m_Curl != nullptr)
        GetCurlFunctions().getinfoLong(m_Curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void CurlTransport::BeginForTests(HttpResponse* response, UploadHandler* upload, DownloadHandler* download)
{
    m_Response = response;
    m_Upload = upload;
    m_Download = download;
    m_HeaderBytes = 0;
    m_HeadersRefused = false;
}

WebRequestError CurlTransport::Perform(std::string_view url, uint32_t timeoutMs, int method, std::string_view customMethod, bool chunked,
                                       bool useHttpContinue, const HeaderMap& requestHeaders, UploadHandler* upload,
                                       DownloadHandler* download, HttpResponse& response)
{
    if (IsAborted())
        return kWebErrorAborted;
    m_Upload = upload;
    m_Download = download;
    const CurlFunctions& curl = GetCurlFunctions();
    if (m_Curl == nullptr)
        return kWebErrorSDKError;
    // libcurl copies string options, so this local, the proxy and the verb need not outlive their
    // setopt calls. The header list is not copied and therefore lives in a member.
    const std::string urlText(url);
    curl.setoptPointer(m_Curl, CURLOPT_URL, urlText.c_str());
    // libcurl calls the progress callback only with this at 0, and that callback is how a transfer
    // with no bytes moving notices an abort.
    curl.setoptLong(m_Curl, CURLOPT_NOPROGRESS, 0L);
    curl.setoptPointer(m_Curl, CURLOPT_XFERINFODATA, this);
    curl.setoptFunction(m_Curl, CURLOPT_XFERINFOFUNCTION, AsFunction(&ProgressCallback));
    curl.setoptPointer(m_Curl, CURLOPT_WRITEDATA, this);
    curl.setoptFunction(m_Curl, CURLOPT_WRITEFUNCTION, AsFunction(&WriteCallback));
    curl.setoptPointer(m_Curl, CURLOPT_ACCEPT_ENCODING, "identity");
    curl.setoptLong(m_Curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl.setoptLong(m_Curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a worker thread.
    curl.setoptLong(m_Curl, CURLOPT_NOSIGNAL, 1L);
    curl.setoptPointer(m_Curl, CURLOPT_USERAGENT, kUserAgent);
    curl.setoptFunction(m_Curl, CURLOPT_HEADERFUNCTION, AsFunction(&HeaderCallback));
    curl.setoptPointer(m_Curl, CURLOPT_HEADERDATA, this);
    // The tests' certificate seam, shared with WWW; never set by a game.
    if (HasAdditionalTrustedCertificates())
        curl.setoptFunction(m_Curl, CURLOPT_SSL_CTX_FUNCTION, AsFunction(&AddTrustedCertificates));
    // Whole seconds, rounded down but at least 1, because 0 means no limit to libcurl: 500 ms
    // gives 1 and 2999 ms gives 2.
    if (timeoutMs != 0)
        curl.setoptLong(m_Curl, CURLOPT_TIMEOUT, timeoutMs < 1000 ? 1L : long(timeoutMs / 1000));
    // An empty proxy keeps libcurl from choosing one of its own.
    const std::string proxy = ChooseCurlProxy();
    curl.setoptPointer(m_Curl, CURLOPT_PROXY, proxy.c_str());
    FreeHeaderList();

    // Stays 0 for methods without a body, which also decides the Expect header below.
    uint32_t length = 0;
    auto setUpload = [&] {
        curl.setoptFunction(m_Curl, CURLOPT_READFUNCTION, AsFunction(&ReadCallback));
        curl.setoptPointer(m_Curl, CURLOPT_READDATA, this);
    };
    // Shared by methods 2 and 4. CURLOPT_UPLOAD makes the request a PUT, and the custom verb set
    // for method 4 replaces only the word sent.
    auto putLike = [&] {
        curl.setoptLong(m_Curl, CURLOPT_UPLOAD, 1L);
        setUpload();
        length = upload != nullptr ? upload->GetRemaining() : 0;
        curl.setoptOffset(m_Curl, CURLOPT_INFILESIZE_LARGE, int64_t(length));
    };
    switch (method)
    {
    case 0: curl.setoptLong(m_Curl, CURLOPT_HTTPGET, 1L); break;
    case 1:
        curl.setoptLong(m_Curl, CURLOPT_POST, 1L);
        // Null fields make libcurl take the body from the read callback.
        curl.setoptPointer(m_Curl, CURLOPT_POSTFIELDS, nullptr);
        m_HeaderList = curl.slistAppend(m_HeaderList, chunked ? "Transfer-Encoding: chunked" : "Transfer-Encoding: identity");
        if (upload != nullptr)
        {
            setUpload();
            length = upload->GetRemaining();
        }
        curl.setoptLong(m_Curl, CURLOPT_POSTFIELDSIZE, long(length));
        break;
    case 3: curl.setoptLong(m_Curl, CURLOPT_NOBODY, 1L); break;
    case 4:
    {
        if (customMethod.empty())
            return kWebErrorInvalidMethod;
        const std::string verb(customMethod);
        curl.setoptPointer(m_Curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
        putLike();
        break;
    }
    case 2: putLike(); break;
    default: return kWebErrorInvalidMethod;
    }
    // A name with nothing after the colon removes the header libcurl would add by itself. With no
    // body there is nothing to hold back, so it goes even when useHttpContinue is set.
    if (!useHttpContinue || length == 0)
        m_HeaderList = curl.slistAppend(m_HeaderList, "Expect:");
    // Reused for each header, as curl_slist_append copies the text.
    std::string line;
    for (const auto& [name, value] : requestHeaders.Entries())
    {
        line.assign(name.data(), name.size());
        line += ": ";
        line.append(value.data(), value.size());
        m_HeaderList = curl.slistAppend(m_HeaderList, line.c_str());
    }
    curl.setoptPointer(m_Curl, CURLOPT_HTTPHEADER, m_HeaderList);
    // Catches an abort that came during the setup, before any connection is opened.
    if (IsAborted())
        return kWebErrorAborted;

    // The response belongs to the caller, so the pointer is held only while libcurl runs;
    // HeaderCallback skips parsing when it is null.
    m_Response = &response;
    m_HeaderBytes = 0;
    m_HeadersRefused = false;
    const int result = curl.perform(m_Curl);
    m_Response = nullptr;
    // Tested first, so a refusal is reported as a write error even if an abort came too.
    if (m_HeadersRefused)
        return kWebErrorWriteError;
    // Whichever callback saw the abort (a write refused reads as libcurl's
    // write error), the request was aborted.
    if (result != 0 && IsAborted())
        return kWebErrorAborted;
    return CurlResultToWebRequestError(result);
}

int CurlTransport::ProgressCallback(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<CurlTransport*>(self)->IsAborted() ? 1 : 0;
}

// Any answer other than the offered size makes libcurl fail the transfer, so 0 refuses a block and
// total accepts it, even where the bytes are dropped. The handler's own count is passed on and can
// end the transfer the same way.
size_t CurlTransport::WriteCallback(char* bytes, size_t size, size_t count, void* self)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(self);
    if (transport.IsAborted())
        return 0;
    const size_t total = size * count;
    // A redirect's body never reaches the handler.
    if (HttpResponse::IsRedirectCode(transport.GetResponseCode()))
        return total;
    if (transport.m_Download == nullptr)
        return total;
    // The handler takes a 32-bit count: a block of 4294967296 bytes would be cut to 0.
    if (total > UINT32_MAX)
        return 0;
    return transport.m_Download->ReceiveData(bytes, uint32_t(total));
}

size_t CurlTransport::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(self);
    // Returning 0 here would look like the normal end of the body, so an abort needs its own code.
    if (transport.IsAborted() || transport.m_Upload == nullptr)
        return CURL_READFUNC_ABORT;
    const int32_t read = transport.m_Upload->Read(buffer, size, count);
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

size_t CurlTransport::HeaderCallback(char* bytes, size_t size, size_t count, void* self)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(self);
    const size_t total = size * count;
    if (total == 0)
        return 0;
    if (transport.m_Response == nullptr)
        return total;
    // A server's headers are bounded in count and bytes.
    transport.m_HeaderBytes += total;
    // The count is tested before the block is parsed: the block that brings the map to 256 names
    // is kept and the next one refused. Bytes include status lines and blank lines.
    HeaderMap& headers = transport.m_Response->Headers();
    if (transport.m_HeaderBytes > kMaxResponseHeaderBytes || headers.Size() >= kMaxResponseHeaderCount)
    {
        transport.m_HeadersRefused = true;
        return 0;
    }
    ParseResponseHeaderBlock(bytes, total, headers);
    // The body's announced length lets the handler reserve its room.
    if (transport.m_Download != nullptr && !HttpResponse::IsRedirectCode(transport.GetResponseCode()))
    {
        static constexpr char kName[] = "content-length:";
        // Neither name sorting before the other means equal with letter case ignored. The length
        // test comes first so that the 15-byte view stays inside the block.
        if (total > sizeof(kName) - 1 && HeaderNameLess()(std::string_view(bytes, sizeof(kName) - 1), kName) == false &&
            HeaderNameLess()(kName, std::string_view(bytes, sizeof(kName) - 1)) == false)
        {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(bytes + sizeof(kName) - 1, &end, 10);
            // An unmoved end means no digits were found. A length over 32 bits is not announced,
            // but the transfer goes on.
            if (end != bytes + sizeof(kName) - 1 && n <= UINT32_MAX)
                transport.m_Download->ReceiveContentLength(uint32_t(n));
        }
    }
    return total;
}
