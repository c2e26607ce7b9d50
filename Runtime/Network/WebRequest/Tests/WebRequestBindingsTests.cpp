// VelkaEngine.Experimental.Networking on the real runtime: a coroutine that
// sends a GET through a buffer handler against the tests' HTTP server,
// yields the operation and reads the response; changes refused once sent;
// header and redirect-limit checks; the handlers and their destroyed
// messages.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Network/WebRequest/WebRequestBindings.h"
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Drives managed probe methods and coroutines through the script bindings and compares what they
// report with exact text. The fixture registers the internal calls, starts the runtime, marks the
// running thread as the main one and sets up the request module; TearDown undoes this once no
// request is left alive. A coroutine test invokes a WebRequestRunner method, then calls Step
// inside WaitUntil until the last journal line is "finished". The other tests get their whole
// report as one string from a static WebRequestProbe method. Where a server takes part, the
// requests it recorded can show what really reached it.
class WebRequestBindingsTest : public ScriptComponentFixture
{
protected:
    // Each test runs in a process of its own: the runtime loads once a process.
    void SetUp() override
    {
        // Outside the new process nothing is set up. TearDown has the same guard, so it never
        // shuts down what was not started.
        if (!IsInNewTestProcess())
            return;
        // Added ahead of the base SetUp, so the registration is already in place while the
        // scripting side comes up.
        AddInternalCallRegistration(&RegisterWebRequestInternalCalls);
        ScriptComponentFixture::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so the failure
        // has to be checked here before the module is built on a runtime that may not exist.
        if (HasFatalFailure())
            return;
        EnsureTimeManager();
        // Kept so that TearDown can put it back. The thread running the test becomes the main
        // thread before the module is initialized, and stays so until the module has been shut
        // down.
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeWebRequestModule();
        CreateWebRequestJobQueue();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        // The base goes first, then the wait for leftover requests, and only then the module's
        // shutdown: the wait still pumps requests and calls into the managed probe, so it needs
        // both the module and the runtime.
        ScriptComponentFixture::TearDown();
        // The operations the scripts dropped hold their requests until the
        // collector finalizes them; then nothing of them is left.
        EXPECT_TRUE(WaitUntil([] {
            // One round may not be enough. Objects found dead by this round's collection can have
            // their finalizers run later, and the wait at the top of the next round gives them
            // time before the requests are counted again.
            MonoTestRuntime::WaitForTheFinalizerThread();
            Call("Collect");
            PumpWebRequests();
            return GetLiveWebRequestCount() == 0;
        })) << GetLiveWebRequestCount()
            << " requests left";
        ShutdownWebRequestModule();
        // Read after the shutdown, when each global set-up of libcurl must have been matched by
        // its clean-up.
        EXPECT_EQ(GetCurlGlobalCount(), 0);
        Thread::mainThreadId = m_SavedMainThread;
        FinishNewTestProcess();
    }

    // One frame: the frame count moves on as the time manager's update
    // moves it, so a coroutine whose request was already done when it
    // yielded (resumed from the next frame on) goes on too.
    void Step()
    {
        // Raised before the scripts run, so the first Step is frame 1 and no two Steps of a test
        // share a frame count.
        TimeManagerTestAccess::SetFrameCount(GetTimeManager(), ++m_Frame);
        ScriptComponentTest::Frame();
        PumpWebRequests();
        RunMainThreadTasks();
    }

    // For probe methods without parameters, hence the null argument array; a method that takes one
    // goes through CallStaticString directly, as ChangesAfterSend does.
    static std::string Call(const char* method) { return MonoTestRuntime::CallStaticString("WebRequestProbe", method, nullptr); }

    Thread::ThreadID m_SavedMainThread = 0;
    int m_Frame = 0;
};
} // namespace

// The coroutine sees the request running until the server answers, then
// resumes once it is done and reads the body, the code and a header.
TEST_F(WebRequestBindingsTest, ACoroutineYieldsAGetAndReadsItsResponse)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.ACoroutineYieldsAGetAndReadsItsResponse");
    // Holds the server's answer back until the test has read the journal of the sent request.
    // Without it the response could arrive first, and the state while running could not be checked
    // reliably.
    std::promise<void> answer;
    // A shared future can be copied into the route's handler and waited on repeatedly; a plain one
    // can only be moved and read once.
    std::shared_future<void> answered = answer.get_future().share();
    HttpTestServer server;
    HttpTestServer::Handler page = HttpTestServer::Respond(200, "OK", "page body", {"Content-Type: text/plain"});
    server.Route("/page", [page, answered](const HttpTestServer::Request& request, HttpTestServer::Connection& connection) {
        // Blocks the thread that serves the request until release runs, then hands over to the
        // ordinary responder.
        answered.wait();
        page(request, connection);
    });
    ASSERT_TRUE(server.Start());
    // Opens the gate once, either by the explicit call or by the destructor when an ASSERT leaves
    // the test early. It is declared after the server and so destroyed before it, which frees a
    // handler still waiting before the server goes away.
    struct Release
    {
        std::promise<void>& answer;
        bool done = false;
        void operator()()
        {
            // Setting a promise a second time throws, and the destructor always calls this again
            // after the explicit release.
            if (!done)
                answer.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } release{answer};

    Velka::GameObject* go = ScriptComponentTest::NewGameObject("requester", true);
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* runner = ScriptComponentTest::AddScript(*go, "WebRequestRunner");
    ASSERT_NE(runner, nullptr);

    LogCapture log;
    ScriptingInvocation invocation(runner->FindMethod("Fetch"));
    invocation.object = runner->GetInstance();
    invocation.AddObject(reinterpret_cast<MonoObject*>(scripting_string_new(server.Url("/page").c_str())));
    // No Step comes between this call and the journal check, so the lines expected next must have
    // been logged during Invoke itself: the coroutine runs that far at once. The refused URL
    // change is followed by "url kept=True", so the refusal left the old value in place.
    invocation.Invoke();
    EXPECT_EQ(
        ScriptComponentTest::Journal(log),
        (std::vector<std::string>{"new code=-1 modifiable=True progress=-1", "sent code=-1 modifiable=False done=False",
                                  "url refused: VelkaWebRequest has already been sent and its URL cannot be altered", "url kept=True"}));
    // Cleared before the gate opens, so the second comparison holds just the lines logged after
    // the answer.
    log.Clear();
    release();
    ASSERT_TRUE(WaitUntil([&] {
        Step();
        const std::vector<std::string> journal = ScriptComponentTest::Journal(log);
        // The journal stays empty until the response arrives, and back() on an empty vector is
        // undefined, so emptiness is tested first.
        return !journal.empty() && journal.back() == "finished";
    }));
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (std::vector<std::string>{"resumed done=True code=200 error=<null>", "text=page body", "type=text/plain missing=<null>",
                                        "same handler=True handler done=True", "disposed: VelkaWebRequest has already been destroyed",
                                        "finished"}));
    // Exactly one request reached the server: the refused URL change neither redirected nor
    // repeated it.
    const std::vector<HttpTestServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
}

// A DownloadHandlerScript subclass with a preallocated buffer counts the
// body as it comes, in pieces no larger than its buffer, and is completed
// before the coroutine resumes; one that refuses its first piece fails the
// request and is never completed.
TEST_F(WebRequestBindingsTest, AScriptHandlerCountsTheBodyThroughItsPreallocatedBuffer)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.AScriptHandlerCountsTheBodyThroughItsPreallocatedBuffer");
    std::string body(5000, '\0');
    int32_t checksum = 0;
    for (size_t i = 0; i < body.size(); ++i)
    {
        // The first term alone repeats every 256 bytes; adding i / 251 breaks that period. Byte 0
        // is 0, while byte 256 is (9472 + 1) & 0xff = 1. A piece delivered twice, lost or out of
        // order is therefore likely to change the checksum.
        body[i] = char((i * 37 + i / 251) & 0xff);
        // Multiplied as unsigned because signed overflow is undefined, and each byte goes through
        // uint8_t because char may be signed. The bytes 0, 37, 74 give 0, then 37, then 37 * 31 +
        // 74 = 1221. The script must reach the same signed 32-bit result.
        checksum = int32_t(uint32_t(checksum) * 31u + uint8_t(body[i]));
    }
    HttpTestServer server;
    server.Route("/counted", HttpTestServer::Respond(200, "OK", body));
    ASSERT_TRUE(server.Start());
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("counter", true);
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* runner = ScriptComponentTest::AddScript(*go, "WebRequestRunner");
    ASSERT_NE(runner, nullptr);

    LogCapture log;
    ScriptingInvocation invocation(runner->FindMethod("Count"));
    invocation.object = runner->GetInstance();
    invocation.AddObject(reinterpret_cast<MonoObject*>(scripting_string_new(server.Url("/counted").c_str())));
    invocation.Invoke();
    ASSERT_TRUE(WaitUntil([&] {
        Step();
        const std::vector<std::string> journal = ScriptComponentTest::Journal(log);
        return !journal.empty() && journal.back() == "finished";
    }));
    // With largest=1000 the 5000 bytes need at least five pieces. The "complete" line stands
    // before "counted", which fixes the order of completion and resumption. In the refused case
    // calls=1 shows that no further piece is offered after the refusal.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (std::vector<std::string>{
                  "empty buffer: Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array",
                  "complete received=5000",
                  "counted code=200 length=5000 received=5000 largest=1000 downloaded=5000 sum=" + std::to_string(checksum) +
                      " progress=1 error=<null>",
                  "refused calls=1 completed=False error=Unable to write data", "disposed: DownloadHandler has already been destroyed",
                  "finished"}));
    // Checked before TearDown starts its collecting loop, so the count must already be zero when
    // the coroutine has finished.
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
}

// Follows one POST from both ends. The handler holds 20 bytes before sending and 0 afterwards,
// with sent=20; received=5 is the length of "taken".
TEST_F(WebRequestBindingsTest, APostSendsTheRawBodyAndLeavesNoneToRead)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.APostSendsTheRawBodyAndLeavesNoneToRead");
    HttpTestServer server;
    server.Route("/post", HttpTestServer::Respond(200, "OK", "taken", {"Content-Type: text/plain", "X-Answer: yes", "a-first: 1"}));
    ASSERT_TRUE(server.Start());
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("poster", true);
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* runner = ScriptComponentTest::AddScript(*go, "WebRequestRunner");
    ASSERT_NE(runner, nullptr);

    LogCapture log;
    ScriptingInvocation invocation(runner->FindMethod("Upload"));
    invocation.object = runner->GetInstance();
    invocation.AddObject(reinterpret_cast<MonoObject*>(scripting_string_new(server.Url("/post").c_str())));
    invocation.Invoke();
    ASSERT_TRUE(WaitUntil([&] {
        Step();
        const std::vector<std::string> journal = ScriptComponentTest::Journal(log);
        return !journal.empty() && journal.back() == "finished";
    }));
    // Header keys come in the map's order, letter case folded ("a-first"
    // would sort last byte-wise).
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (std::vector<std::string>{"before data=20 sent=0", "after code=200 data=0 sent=20 progress=1 received=5 text=taken",
                                        "keys=a-first,Connection,Content-Length,Content-Type,X-Answer", "finished"}));
    // The script's own counters could agree with each other and still be wrong, so the method,
    // body and content type are also compared with what the server received. The body text is 20
    // characters long, matching sent=20.
    const std::vector<HttpTestServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "twenty bytes of body");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/x-probe");
}

// Needs no server: the probe reports code=-1, the value a request has before any response. Each
// setter's outcome is one line, either the exception's type and message or "ok".
TEST_F(WebRequestBindingsTest, ChecksOfHeadersAndTheRedirectLimit)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.ChecksOfHeadersAndTheRedirectLimit");
    // The order of the lines is part of the check. Values above 128 are refused, while 128 itself
    // stands, as "limit=128" shows. After the request is destroyed, calls raise
    // NullReferenceException instead of reaching a native object.
    EXPECT_EQ(Call("Settings"), "method=PATCH limit=32 chunked=True continue=True\n"
                                "InvalidOperationException: Cannot override system-specified headers\n"
                                "InvalidOperationException: Header name contains invalid characters\n"
                                "InvalidOperationException: Header value contains invalid characters\n"
                                "ok\n"
                                "ok\n"
                                // The first spelling stays, the last value wins.
                                "header=two absent=<null>\n"
                                "ArgumentException: Cannot set a redirect limit higher than 128 redirects\n"
                                "ArgumentException: Cannot set a redirect limit higher than 128 redirects\n"
                                "ok\n"
                                "limit=128\n"
                                "method=HEAD\n"
                                "code=-1 upload=-1 keys=True error=<null> handler=True\n"
                                "NullReferenceException: VelkaWebRequest has already been destroyed\n"
                                "NullReferenceException: VelkaWebRequest has already been destroyed\n"
                                "ok");
}

// Every refusal shares one prefix and differs in its ending, so the text tells which setter raised
// it. The last line reads the settings back, proving that a refused change altered nothing.
TEST_F(WebRequestBindingsTest, ASentRequestRefusesEveryChange)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.ASentRequestRefusesEveryChange");
    HttpTestServer server;
    server.Route("/put", HttpTestServer::Respond(200, "OK", ""));
    ASSERT_TRUE(server.Start());
    void* url = scripting_string_new(server.Url("/put").c_str());
    const std::string kSent = "InvalidOperationException: VelkaWebRequest has already been sent";
    // The method takes a single argument, so the address of the one pointer serves as the argument
    // array. No Step follows; TearDown's loop pumps and collects the request that was sent.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WebRequestProbe", "ChangesAfterSend", &url),
              kSent + " and its URL cannot be altered\n" +                                   //
                  kSent + " and its request method can no longer be altered\n" +             //
                  kSent + " and its request method can no longer be altered\n" +             //
                  kSent + " and its request headers cannot be altered\n" +                   //
                  kSent + "; cannot modify the upload handler\n" +                           //
                  kSent + "; cannot modify the download handler\n" +                         //
                  kSent + " and its redirect limit cannot be altered\n" +                    //
                  kSent + " and its chunked transfer encoding setting cannot be altered\n" + //
                  kSent + " and its 100-Continue setting cannot be altered\n" +              //
                  kSent + "; cannot begin sending the request again\n" +                     //
                  "kept url=True method=PUT header=before handler=True limit=32 chunked=True continue=True");
}

// The messages after destruction differ by handler class: the texture handler gives its own name,
// another download handler the base name DownloadHandler. Code that shares the check between
// classes has to keep the right name.
TEST_F(WebRequestBindingsTest, HandlersBeforeAnyTransferAndAfterTheirDestruction)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.HandlersBeforeAnyTransferAndAfterTheirDestruction");
    EXPECT_EQ(Call("Handlers"), "ArgumentException: Cannot create a data handler without payload data\n"
                                "raw=3 type=application/x-probe progress=0\n"
                                "none=0 progress=1\n"
                                "InvalidOperationException: Texture has not yet finished downloading\n"
                                "texture data=0 done=False\n"
                                "same=True True\n"
                                "cleared=True\n"
                                "NullReferenceException: UploadHandler has already been destroyed\n"
                                "NullReferenceException: DownloadHandlerTexture has already been destroyed\n"
                                "NullReferenceException: DownloadHandler has already been destroyed\n"
                                "ok\n"
                                "disposed set=True");
}

// Before the module is set up a script's request has no native side: the
// creation logs and every call raises.
TEST_F(WebRequestBindingsTest, ARequestMadeBeforeSetUpIsDestroyed)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBindingsTest.ARequestMadeBeforeSetUpIsDestroyed");
    // SetUp has already initialized the module, so it is shut down here to get the state before
    // set-up. The capture starts afterwards and holds nothing that the shutdown itself may log.
    ShutdownWebRequestModule();
    LogCapture log;
    EXPECT_EQ(Call("Unset"), "NullReferenceException: VelkaWebRequest has already been destroyed\nok");
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    // Two errors in this order: first the reason, then the failed initialization that follows from
    // it.
    EXPECT_EQ(errors, (std::vector<std::string>{"Cannot create web request without initializing the system",
                                                "Unable to initialize VelkaWebRequest"}));
    // Brought back so that the shutdown in TearDown again has an initialized module to work on.
    InitializeWebRequestModule();
}
