#pragma once
// Web requests: a script's HTTP request (URL, method, headers, an upload
// handler for the body, a download handler for the response), sent once on
// one of the module's sixteen "VelkaWebRequestJobs" workers and watched
// through an AsyncOperation. The request follows redirects itself (each hop
// a response of its own, counted against its limit) and ends in state 3
// (done) or 4 (error, with a WebRequestError).
// Threading: creation, changes and the pump on the main thread; a sent
// request runs on its worker; references and Abort from any thread. The
// completion (the waiting coroutine) and object releases run on the main
// thread, in the pump the player loop calls each frame.
// Ownership: a request starts with the caller's reference; its job and its
// async operation hold one each while they live; the last Release frees it.
// Errors: "Cannot create web request without initializing the system" when
// the module is not set up; failures of a request are its error code.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Network/WebRequest/CurlTransport.h"
#include "Runtime/Network/WebRequest/HeaderMap.h"
#include "Runtime/Network/WebRequest/WebRequestError.h"

class UploadHandler;
class DownloadHandler;
class WebRequestAsyncOperation;

enum WebRequestMethod : int32_t
{
    kWebMethodGet = 0,
    kWebMethodPost = 1,
    kWebMethodPut = 2,
    kWebMethodHead = 3,
    kWebMethodCustom = 4,
};

enum WebRequestState : int32_t
{
    kWebStateNew = 1,
    kWebStateInProgress = 2,
    kWebStateDone = 3,
    kWebStateError = 4,
};

class VelkaWebRequest
{
public:
    // Null (with the error) before the module is set up.
    static VelkaWebRequest* Create();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    void Abort() { m_Transport.Abort(); }

    // State 1 to 2, the job scheduled; the operation holds a reference.
    // Null when the request is not new.
    WebRequestAsyncOperation* Begin();

    // Changes: 31 unless the request is new.
    WebRequestError SetUrl(std::string_view url);
    WebRequestError SetMethod(int32_t method);
    WebRequestError SetCustomMethod(std::string_view verb);
    WebRequestError SetRequestHeader(std::string_view name, std::string_view value);
    WebRequestError SetUploadHandler(UploadHandler* handler);
    WebRequestError SetDownloadHandler(DownloadHandler* handler);
    // 31 unless new; 29 when below the redirects already followed.
    WebRequestError SetRedirectLimit(uint32_t limit);
    WebRequestError SetChunkedTransfer(bool chunked);
    WebRequestError SetUseHttpContinue(bool use);

    const WebString& GetUrl() const { return m_Url; }
    int32_t GetMethod() const { return m_Method; }
    const WebString& GetCustomMethod() const { return m_CustomMethod; }
    const WebString* GetRequestHeader(std::string_view name) const { return m_RequestHeaders.Find(name); }
    // The last response's header; null before any.
    const WebString* GetResponseHeader(std::string_view name) const;
    const HttpResponse* GetLastResponse() const { return m_Responses.empty() ? nullptr : &m_Responses.back(); }
    size_t GetResponseCount() const { return m_Responses.size(); }
    uint32_t GetRedirectLimit() const { return m_RedirectLimit; }
    uint32_t GetRedirectCount() const { return m_RedirectCount; }
    bool GetChunkedTransfer() const { return m_Chunked; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    UploadHandler* GetUploadHandler() const { return m_Upload; }
    DownloadHandler* GetDownloadHandler() const { return m_Download; }
    WebRequestState GetState() const { return WebRequestState(m_State.load(std::memory_order_acquire)); }
    bool IsDone() const { return GetState() == kWebStateDone || GetState() == kWebStateError; }
    // The error: meaningful in state 4.
    WebRequestError GetError() const { return m_Error; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Strong handles the scripting side holds on the managed handlers set on
    // this request, so that they live as long as the request's managed
    // object does (0: none). Main thread only.
    uint32_t& ScriptUploadHandle() { return m_ScriptUploadHandle; }
    uint32_t& ScriptDownloadHandle() { return m_ScriptDownloadHandle; }

    // The request's steps, on its worker (public for the job and tests).
    void Execute();

private:
    friend class WebRequestAsyncOperation;
    VelkaWebRequest() = default;
    ~VelkaWebRequest();

    WebRequestError Prepare();
    WebRequestError Transfer();
    WebRequestError HandleResponse();
    void Finish(WebRequestError error);
    WebRequestError Modifiable() const { return GetState() == kWebStateNew ? kWebErrorOK : kWebErrorCannotModifyRequest; }

    std::atomic<int32_t> m_RefCount{1};
    CurlTransport m_Transport;
    uint32_t m_RedirectLimit = 32;
    uint32_t m_RedirectCount = 0;
    HeaderMap m_RequestHeaders;
    std::vector<HttpResponse, stl_allocator<HttpResponse, MemLabelIdentifier::kMemWebRequest>> m_Responses;
    DownloadHandler* m_Download = nullptr;
    UploadHandler* m_Upload = nullptr;
    WebString m_Url;
    int32_t m_Method = kWebMethodGet;
    WebString m_CustomMethod;
    WebRequestError m_Error = kWebErrorOK;
    std::atomic<int32_t> m_State{kWebStateNew};
    std::atomic<WebRequestAsyncOperation*> m_Operation{nullptr};
    uint32_t m_TimeoutMs = 0;
    uint32_t m_ScriptUploadHandle = 0;
    uint32_t m_ScriptDownloadHandle = 0;
    bool m_Chunked = true;
    bool m_UseHttpContinue = true;
};

class WebRequestAsyncOperation final : public AsyncOperation
{
public:
    explicit WebRequestAsyncOperation(VelkaWebRequest& request);
    ~WebRequestAsyncOperation() override;
    bool IsDone() const override;
    float GetProgress() const override;
    VelkaWebRequest* GetRequest() const { return m_Request; }

private:
    friend class VelkaWebRequest;
    VelkaWebRequest* m_Request;
};

// The module: set-up (curl's global state, the two engine callbacks), the
// job queue (made once graphics are up), the per-frame pump and clean-up
// (running requests aborted and waited for).
void InitializeWebRequestModule();
void ShutdownWebRequestModule();
bool IsWebRequestModuleInitialized();
// True while clean-up waits for the requests: a worker waiting for the main
// thread's other work (a cached bundle's load) gives up.
bool IsWebRequestModuleStopping();
void CreateWebRequestJobQueue();
// Main thread, each frame: completions, deferred releases and the image
// uploads that workers wait for.
void PumpWebRequests();
// Any thread: runs function(data) on the main thread (at once when called
// there), at the next pump otherwise.
void RunOnMainThread(void (*function)(void*), void* data);
// Main thread: waits until a call is queued for the next pump, or the
// time-out passed (false). For loops that do nothing else but pump.
bool WaitForWebRequestMainThreadWork(int timeoutMs);
// Requests alive now.
size_t GetLiveWebRequestCount();

// curl's global state, counted: the first retain initialises it ("Unable to
// initialize curl" when that fails), the last release cleans it up.
bool RetainCurlGlobal();
void ReleaseCurlGlobal();
int GetCurlGlobalCount();
