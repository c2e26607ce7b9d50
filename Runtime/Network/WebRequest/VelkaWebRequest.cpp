/*
 * Carries a web request from creation through its job to a finished state, and runs the module
 * around it: counted curl set-up, a job queue and a list of calls for the main thread. Begin
 * schedules Execute on a worker, which prepares the request, then alternates Transfer and
 * HandleResponse once per hop until a response is complete or an error stops it. Finish settles
 * the handler, publishes the final state and has the main thread resume the coroutine while the
 * worker waits. That wait ends only if the main thread keeps calling PumpWebRequests, so clean-up
 * pumps too.
 */
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <new>
#include <string>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/WebRequest/WebRequestBindings.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
std::atomic<bool> g_Initialized{false};
// Changed only under g_CurlLock; atomic so that GetCurlGlobalCount can read it without the lock.
std::atomic<int> g_CurlCount{0};
std::mutex g_CurlLock;

// Changed on the main thread (creation) and by whichever thread drops a
// request's last reference.
std::mutex g_LiveLock;
// Plain pointers that hold no reference. The destructor removes its entry under g_LiveLock, so a
// listed request cannot be freed while that lock is held.
std::vector<VelkaWebRequest*> g_Live;

std::atomic<JobQueue*> g_Queue{nullptr};
std::atomic<bool> g_Stopping{false};
// Jobs scheduled and not yet finished; clean-up waits for 0.
std::atomic<int> g_Running{0};

struct MainThreadCall
{
    void (*function)(void*);
    void* data;
};
std::mutex g_MainLock;
std::condition_variable g_MainWork;
std::vector<MainThreadCall> g_MainCalls;

// The request is released before g_Running drops, so when clean-up reads 0 the jobs have given
// back their request references, along with whatever freeing those releases caused.
void WebRequestJob(void* data)
{
    VelkaWebRequest* request = static_cast<VelkaWebRequest*>(data);
    request->Execute();
    request->Release();
    g_Running.fetch_sub(1, std::memory_order_acq_rel);
}

void CreateQueueCallback() { CreateWebRequestJobQueue(); }

// A Location made absolute against the URL it answered; empty when it
// cannot be, or when it leaves the web (only http and https are followed,
// so a server cannot point the request at a local file).
bool ResolveRedirect(const std::string& base, const std::string& location, std::string& target, bool& unsupported)
{
    unsupported = false;
    CURLU* url = curl_url();
    if (url == nullptr)
        return false;
    // Setting a second URL on the same handle makes curl resolve it against the first: with base
    // path /a/b, a Location of c gives /a/c. CURLU_NON_SUPPORT_SCHEME lets schemes unknown to curl
    // parse, so the check below can report them as unsupported instead of malformed.
    bool resolved = curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
                    curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* scheme = nullptr;
    if (resolved && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
    {
        const std::string s = scheme;
        curl_free(scheme);
        if (s != "http" && s != "https")
        {
            unsupported = true;
            resolved = false;
        }
    }
    char* full = nullptr;
    if (resolved && curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK)
    {
        target = full;
        curl_free(full);
    }
    else
        resolved = false;
    curl_url_cleanup(url);
    return resolved;
}

void InvokeCompletion(void* data)
{
    auto* operation = static_cast<WebRequestAsyncOperation*>(data);
    operation->InvokeCoroutine();
}
} // namespace

bool RetainCurlGlobal()
{
    std::lock_guard<std::mutex> lock(g_CurlLock);
    // The lock covers both the test and the initialisation, so two first users cannot both
    // initialise curl. On failure the count stays 0 and the next retain tries again.
    if (g_CurlCount.load(std::memory_order_relaxed) == 0 && GetCurlFunctions().globalInit(CURL_GLOBAL_SSL) != 0)
    {
        ErrorString("Unable to initialize curl");
        return false;
    }
    g_CurlCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ReleaseCurlGlobal()
{
    std::lock_guard<std::mutex> lock(g_CurlLock);
    // A release at 0 is ignored, which keeps the count from going negative.
    if (g_CurlCount.load(std::memory_order_relaxed) == 0)
        return;
    // fetch_sub returns the value before the change, so 1 means that this was the last user.
    if (g_CurlCount.fetch_sub(1, std::memory_order_relaxed) == 1)
        GetCurlFunctions().globalCleanup();
}

int GetCurlGlobalCount() { return g_CurlCount.load(std::memory_order_relaxed); }

bool IsWebRequestModuleInitialized() { return g_Initialized.load(std::memory_order_acquire); }

void InitializeWebRequestModule()
{
    if (IsWebRequestModuleInitialized())
        return;
    RetainCurlGlobal();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Unregistering first keeps the callback from being registered twice.
    callbacks.initializedEngineGraphics.Unregister(&CreateQueueCallback);
    callbacks.initializedEngineGraphics.Register(&CreateQueueCallback, "initializedEngineGraphics");
    callbacks.didReloadScriptingDomain.Unregister(&ForceResolveDownloadHandlerMethods);
    callbacks.didReloadScriptingDomain.Register(&ForceResolveDownloadHandlerMethods, "didReloadScriptingDomain");
    g_Initialized.store(true, std::memory_order_release);
}

void CreateWebRequestJobQueue()
{
    // Reached from the graphics callback and from Begin, whichever comes first; later calls keep
    // the existing queue. The test and the store are separate steps, so calls must not overlap.
    if (g_Queue.load(std::memory_order_acquire) != nullptr)
        return;
    JobQueue* queue = VELKA_NEW(JobQueue, kMemWebRequest)(16, -1, 2, "VelkaWebRequestJobs");
    queue->SetThreadPriority(kNormalPriority);
    g_Queue.store(queue, std::memory_order_release);
}

void ShutdownWebRequestModule()
{
    if (!IsWebRequestModuleInitialized())
        return;
    // Raised before the aborts, so that workers waiting on main thread work can see it and give
    // up.
    g_Stopping.store(true, std::memory_order_release);
    {
        // Holding the lock keeps each listed request in memory during Abort: a last release on
        // another thread blocks in the destructor until the loop is over.
        std::lock_guard<std::mutex> lock(g_LiveLock);
        for (VelkaWebRequest* request : g_Live)
            if (request->GetState() == kWebStateInProgress)
                request->Abort();
    }
    // The aborted requests end at their next callback; their completions
    // need the main thread meanwhile.
    while (g_Running.load(std::memory_order_acquire) != 0)
    {
        PumpWebRequests();
        // Only RunOnMainThread signals this wait. Script data and image uploads do not, so the 1
        // ms limit makes the loop come back and pump those as well.
        WaitForWebRequestMainThreadWork(1);
    }
    // Picks up calls that the last workers queued between the loop's final pump and their drop of
    // g_Running.
    PumpWebRequests();
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateQueueCallback);
    GlobalCallbacks::Get().didReloadScriptingDomain.Unregister(&ForceResolveDownloadHandlerMethods);
    // Swapping in null first lets a later set-up create a new queue. Jobs that have already
    // lowered g_Running may still be returning, so the queue waits for them before it is deleted.
    if (JobQueue* queue = g_Queue.exchange(nullptr, std::memory_order_acq_rel))
    {
        queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
        VELKA_DELETE(queue, kMemWebRequest);
    }
    ReleaseCurlGlobal();
    g_Initialized.store(false, std::memory_order_release);
    g_Stopping.store(false, std::memory_order_release);
}

bool IsWebRequestModuleStopping() { return g_Stopping.load(std::memory_order_acquire); }

void RunOnMainThread(void (*function)(void*), void* data)
{
    // On the main thread the call runs at once, ahead of calls that workers have already queued.
    if (Thread::CurrentThreadIsMainThread())
    {
        function(data);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_MainLock);
        // The queue stores only the pointer, so data must stay valid until a pump has run the
        // function.
        g_MainCalls.push_back({function, data});
    }
    g_MainWork.notify_one();
}

bool WaitForWebRequestMainThreadWork(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_MainLock);
    // The predicate catches calls queued before the wait began and ignores spurious wake-ups. The
    // calls themselves stay queued for the pump.
    return g_MainWork.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !g_MainCalls.empty(); });
}

void PumpWebRequests()
{
    // Image uploads a worker's texture decode waits for.
    if (JobQueue* global = GetJobQueue())
        while (global->ExecuteOneJobOnMainThread())
        {
        }
    std::vector<MainThreadCall> calls;
    {
        std::lock_guard<std::mutex> lock(g_MainLock);
        // Taking the whole list lets the calls run without g_MainLock, so workers can go on
        // queueing; what they add now waits for the next pump.
        calls.swap(g_MainCalls);
    }
    // The completions taken above were queued after their requests' last
    // data and completion were handed to the script handlers: those reach
    // the scripts first.
    PumpDownloadHandlerScripts();
    for (const MainThreadCall& call : calls)
        call.function(call.data);
}

size_t GetLiveWebRequestCount()
{
    std::lock_guard<std::mutex> lock(g_LiveLock);
    return g_Live.size();
}

VelkaWebRequest* VelkaWebRequest::Create()
{
    if (!IsWebRequestModuleInitialized())
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    // One reference for the request, one for its transport.
    RetainCurlGlobal();
    // With the module set up and one request alive the curl count is 3: one for the module and two
    // here. Release gives both back.
    RetainCurlGlobal();
    // Allocated and constructed in two steps, matched in Release by the explicit destructor call
    // and VELKA_FREE.
    void* memory = VELKA_MALLOC(kMemWebRequest, sizeof(VelkaWebRequest));
    VelkaWebRequest* request = new (memory) VelkaWebRequest();
    std::lock_guard<std::mutex> lock(g_LiveLock);
    g_Live.push_back(request);
    return request;
}

VelkaWebRequest::~VelkaWebRequest()
{
    {
        std::lock_guard<std::mutex> lock(g_LiveLock);
        g_Live.erase(std::remove(g_Live.begin(), g_Live.end(), this), g_Live.end());
    }
    if (m_Upload != nullptr)
        m_Upload->Release();
    if (m_Download != nullptr)
        m_Download->Release();
}

void VelkaWebRequest::Release()
{
    // The acquire-release order makes writes by threads that dropped earlier references visible to
    // the one that destroys the request.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    this->~VelkaWebRequest();
    VELKA_FREE(kMemWebRequest, this);
    // Given back only after the destructor, so the transport is destroyed while this request still
    // holds curl's global state.
    ReleaseCurlGlobal();
    ReleaseCurlGlobal();
}

WebRequestAsyncOperation* VelkaWebRequest::Begin()
{
    if (GetState() != kWebStateNew)
        return nullptr;
    // Set before the job exists: from here on the setters refuse changes, so the worker reads a
    // fixed URL, method and handlers.
    m_State.store(kWebStateInProgress, std::memory_order_release);
    // The constructor stores the operation in the request, which must happen before scheduling, or
    // a quick job could reach Finish and find no coroutine to resume.
    auto* operation = VELKA_NEW(WebRequestAsyncOperation, kMemWebRequest)(*this);
    // Taken before scheduling, since the job may run and release before Begin returns.
    Retain(); // the job's
    CreateWebRequestJobQueue();
    // Counted before scheduling, so the job cannot lower the count first and clean-up cannot miss
    // it.
    g_Running.fetch_add(1, std::memory_order_acq_rel);
    JobQueue* queue = g_Queue.load(std::memory_order_acquire);
    queue->ScheduleJob(&WebRequestJob, this, queue->GetAnyJobGroupID());
    return operation;
}

WebRequestError VelkaWebRequest::SetUrl(std::string_view url)
{
    // The setters rely on kWebErrorOK being zero: any other result from Modifiable is returned and
    // the request stays unchanged.
    if (WebRequestError e = Modifiable())
        return e;
    m_Url.assign(url.data(), url.size());
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetMethod(int32_t method)
{
    if (WebRequestError e = Modifiable())
        return e;
    m_Method = method;
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetCustomMethod(std::string_view verb)
{
    if (WebRequestError e = Modifiable())
        return e;
    m_Method = kWebMethodCustom;
    m_CustomMethod.assign(verb.data(), verb.size());
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetRequestHeader(std::string_view name, std::string_view value)
{
    if (WebRequestError e = Modifiable())
        return e;
    return m_RequestHeaders.SetValidated(name, value);
}

WebRequestError VelkaWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (WebRequestError e = Modifiable())
        return e;
    // The new handler is retained before the old one is released, so setting the same handler
    // again cannot free it in between. Null just clears the slot.
    if (handler != nullptr)
        handler->Retain();
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Upload = handler;
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (WebRequestError e = Modifiable())
        return e;
    if (handler != nullptr)
        handler->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = handler;
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetRedirectLimit(uint32_t limit)
{
    if (WebRequestError e = Modifiable())
        return e;
    // A limit of 0 skips this test and also turns off the limit in HandleResponse.
    if (limit != 0 && limit < m_RedirectCount)
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit;
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetChunkedTransfer(bool chunked)
{
    if (WebRequestError e = Modifiable())
        return e;
    m_Chunked = chunked;
    return kWebErrorOK;
}

WebRequestError VelkaWebRequest::SetUseHttpContinue(bool use)
{
    if (WebRequestError e = Modifiable())
        return e;
    m_UseHttpContinue = use;
    return kWebErrorOK;
}

const WebString* VelkaWebRequest::GetResponseHeader(std::string_view name) const
{
    return m_Responses.empty() ? nullptr : m_Responses.back().Headers().Find(name);
}

void VelkaWebRequest::Execute()
{
    WebRequestError error = Prepare();
    // Any result of Prepare other than kWebErrorOK, a cached one included, skips the network and
    // goes straight to Finish. A cached result from Transfer still passes through HandleResponse,
    // whose own result then replaces it.
    if (error == kWebErrorOK)
        while (m_Responses.empty() || !m_Responses.back().IsComplete())
        {
            error = Transfer();
            if (error != kWebErrorOK && error != kWebErrorOKCached)
                break;
            error = HandleResponse();
            if (error != kWebErrorOK)
                break;
        }
    Finish(error);
}

WebRequestError VelkaWebRequest::Prepare()
{
    if (m_Upload != nullptr)
    {
        m_Upload->Rewind();
        // A Content-Type set by the caller wins over the handler's; the generic binary type is
        // used only when neither gives one.
        if (m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const WebString& type = m_Upload->GetContentType();
            m_RequestHeaders.SetValidated("Content-Type", type.empty() ? std::string_view("application/octet-stream")
                                                                       : std::string_view(type.data(), type.size()));
        }
    }
    m_RequestHeaders.Set("X-Velka-Version", "5.2.4f1");
    if (m_Download != nullptr)
        if (WebRequestError served = m_Download->PrepareBeforeSend())
            return served;
    // An abort that came before the worker got this far ends the request without a transfer.
    return m_Transport.IsAborted() ? kWebErrorAborted : kWebErrorOK;
}

WebRequestError VelkaWebRequest::Transfer()
{
    // Each hop sends the body again from its start, since the previous hop may have consumed it.
    if (m_Upload != nullptr)
        m_Upload->Rewind();
    // Growing the vector may move earlier responses, so pointers obtained from GetLastResponse or
    // GetResponseHeader must not be kept across a hop.
    m_Responses.emplace_back();
    return m_Transport.Perform(std::string_view(m_Url.data(), m_Url.size()), m_TimeoutMs, m_Method,
                               std::string_view(m_CustomMethod.data(), m_CustomMethod.size()), m_Chunked, m_UseHttpContinue,
                               m_RequestHeaders, m_Upload, m_Download, m_Responses.back());
}

WebRequestError VelkaWebRequest::HandleResponse()
{
    HttpResponse& response = m_Responses.back();
    response.SetCode(m_Transport.GetResponseCode());
    if (response.IsRedirect())
    {
        ++m_RedirectCount;
        // The count is raised first, so with the default limit of 32 the 32nd redirect is followed
        // and the 33rd fails.
        if (m_RedirectLimit != 0 && m_RedirectCount > m_RedirectLimit)
            return kWebErrorTooManyRedirects;
        const WebString* location = response.Headers().Find("Location");
        if (location == nullptr)
            return kWebErrorInvalidRedirect;
        std::string target;
        bool unsupported = false;
        if (!ResolveRedirect(std::string(m_Url.data(), m_Url.size()), std::string(location->data(), location->size()), target, unsupported))
            return unsupported ? kWebErrorUnsupportedProtocol : kWebErrorMalformattedUrl;
        // The next hop requests this URL and resolves its own Location against it; GetUrl then
        // returns it too.
        m_Url.assign(target.data(), target.size());
    }
    m_Transport.FreeHeaderList();
    return kWebErrorOK;
}

void VelkaWebRequest::Finish(WebRequestError error)
{
    // Closed on the worker, beside the other transfers, rather than by the
    // main thread's last release.
    m_Transport.ReleaseHandle();
    if (m_Download != nullptr)
    {
        // Waits until the handler has no data left to be taken, so that the stop test below sees
        // the outcome of the last write.
        while (m_Download->HasPendingData())
            Thread::Sleep(0.01);
        // A script that stopped the download after its last write was
        // taken did not get the body: the request fails as a refused
        // write would have.
        if (error == kWebErrorOK && m_Download->HasStopped())
            error = kWebErrorWriteError;
    }
    // Written before the release store of m_State, so a thread that sees state 3 or 4 through
    // GetState also reads this error.
    m_Error = error;
    if (m_Download != nullptr)
    {
        if (error == kWebErrorOK || error == kWebErrorOKCached)
            m_Download->CompleteContent();
        else
            m_Download->OnAbort();
    }
    // Done only once the handler has its result (a texture decoded, a
    // bundle's stream written out): a script that polls sees it whole.
    m_State.store(error == kWebErrorOK || error == kWebErrorOKCached ? kWebStateDone : kWebStateError, std::memory_order_release);
    // The waiting coroutine resumes on the main thread; the worker waits
    // for that, so the request's end is seen whole. The request's own
    // reference keeps the operation alive through the coroutine's step,
    // which may drop every other one.
    WebRequestAsyncOperation* operation = m_Operation.exchange(nullptr, std::memory_order_acq_rel);
    if (operation == nullptr)
        return;
    // Lives on the worker's stack, which works because Finish does not return before invoked is
    // set.
    struct Call
    {
        WebRequestAsyncOperation* operation = nullptr;
        std::mutex lock;
        std::condition_variable ran;
        bool invoked = false;
    } call;
    call.operation = operation;
    RunOnMainThread(
        [](void* data) {
            Call* c = static_cast<Call*>(data);
            InvokeCompletion(c->operation);
            c->operation->Release();
            // Notified under the lock: the worker cannot leave (and free
            // the call) before this side is done with it.
            std::lock_guard<std::mutex> guard(c->lock);
            c->invoked = true;
            c->ran.notify_one();
        },
        &call);
    // Woken as soon as the main thread has run it: a worker polling here
    // would lose up to a poll's sleep on every request.
    std::unique_lock<std::mutex> guard(call.lock);
    // If Execute was called on the main thread, the call has already run inside RunOnMainThread,
    // invoked is true and this returns at once.
    call.ran.wait(guard, [&] { return call.invoked; });
}

WebRequestAsyncOperation::WebRequestAsyncOperation(VelkaWebRequest& request) : m_Request(&request)
{
    // Request and operation now hold each other; Finish breaks the cycle by taking the pointer out
    // and releasing the operation.
    request.Retain();
    // The request's reference, given back once the completion has run.
    Retain();
    request.m_Operation.store(this, std::memory_order_release);
}

// May drop the last reference and free the request, for instance when the caller released it
// earlier and kept only the operation.
WebRequestAsyncOperation::~WebRequestAsyncOperation() { m_Request->Release(); }

bool WebRequestAsyncOperation::IsDone() const { return m_Request->IsDone(); }

float WebRequestAsyncOperation::GetProgress() const
{
    // Without a download handler there is no partial progress: the value goes from 0 to 1 when the
    // request ends, on an error as well.
    if (DownloadHandler* download = m_Request->GetDownloadHandler())
        return download->GetProgress();
    return IsDone() ? 1.0f : 0.0f;
}
