// Requests against the loopback test server, from set-up to completion.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/Network/WWWCurl.h"
#include "Runtime/Network/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "Runtime/Network/WebRequest/WebRequestHooks.h"
#include "Runtime/Network/WebRequest/WebRequestModule.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestCertificates.h"

namespace
{
std::string Body(const DownloadHandler& handler)
{
    // The size is passed along because a body may hold zero bytes and need not end in one.
    return std::string(reinterpret_cast<const char*>(handler.GetData()), handler.GetDataSize());
}

// The server is a member and so still exists while the base TearDown shuts the module down. A
// request that is still running then ends against a live server.
class WebRequestTransfer : public WebRequestModuleTest
{
protected:
    void SetUp() override
    {
        WebRequestModuleTest::SetUp();
        ASSERT_TRUE(m_Server.Start());
    }

    // A request to path with a buffer handler.
    VelkaWebRequest* Make(const std::string& url, int method = kWebMethodGet)
    {
        // The caller owns the returned request and has to release it, or the live count checked in
        // TearDown is not zero.
        VelkaWebRequest* request = VelkaWebRequest::Create();
        request->SetUrl(url);
        request->SetMethod(method);
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        // The request holds its own reference from here on, which is why tests can still read the
        // body through GetDownloadHandler after the run.
        buffer->Release();
        return request;
    }

    HttpTestServer m_Server;
};

TEST_F(WebRequestTransfer, AGetEndsDoneWithTheBodyCodeAndHeaders)
{
    m_Server.Route("/hello", HttpTestServer::Respond(200, "OK", "hello there", {"Content-Type: text/plain", "X-Extra: one"}));
    VelkaWebRequest* request = Make(m_Server.Url("/hello"));
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->GetState(), kWebStateDone);
    EXPECT_EQ(request->GetError(), kWebErrorOK);
    EXPECT_EQ(request->GetLastResponse()->GetCode(), 200);
    EXPECT_EQ(Body(*request->GetDownloadHandler()), "hello there");
    EXPECT_TRUE(request->GetDownloadHandler()->IsDone());
    // The server sent Content-Type; the lookup ignores case.
    ASSERT_NE(request->GetResponseHeader("content-type"), nullptr);
    EXPECT_STREQ(request->GetResponseHeader("content-type")->c_str(), "text/plain");
    const auto seen = m_Server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].Header("X-Velka-Version"), "5.2.4f1");
    EXPECT_EQ(seen[0].Header("User-Agent"), CurlTransport::kUserAgent);
    // Starts true so that the check below passes only if Header itself reports the field as
    // absent.
    bool expect = true;
    seen[0].Header("Expect", &expect);
    EXPECT_FALSE(expect);
    // A request that has run can no longer be changed. The setter reports this by its return
    // value, and the new URL is never used.
    EXPECT_EQ(request->SetUrl("http://elsewhere/"), kWebErrorCannotModifyRequest);
    request->Release();
}

TEST_F(WebRequestTransfer, MethodsSendWhatTheServerRecords)
{
    // Echoes the body exactly as it came over the wire, so a chunked upload comes back with its
    // chunk framing. A HEAD answer must not carry a body.
    m_Server.Route("/m", [](const HttpTestServer::Request& r, HttpTestServer::Connection& c) {
        c.Send(HttpTestServer::Answer(200, "OK", r.method == "HEAD" ? "" : "echo:" + r.body, {}, r.method != "HEAD"));
    });
    const std::string kBody = "twenty bytes of body";
    const struct
    {
        const char* name;
        int method;
        const char* verb;
        bool upload;
        // Matters only with an upload: the HEAD, PUT and PATCH rows set it and still expect no
        // Transfer-Encoding. With an upload, true gives chunked and false gives identity.
        bool chunked;
        bool useContinue;
        const char* seenMethod;
        std::string seenBody;
        const char* transferEncoding;
        const char* contentType;
    } kRows[] = {
        {"HEAD", kWebMethodHead, "", false, true, true, "HEAD", "", "", ""},
        // The server keeps the body as sent: in one chunk of 0x14 bytes.
        {"POST chunked", kWebMethodPost, "", true, true, true, "POST", "14\r\n" + kBody + "\r\n0\r\n\r\n", "chunked",
         "application/octet-stream"},
        {"POST identity without continue", kWebMethodPost, "", true, false, false, "POST", kBody, "identity", "application/octet-stream"},
        {"PUT without a body", kWebMethodPut, "", false, true, true, "PUT", "", "", ""},
        {"PATCH without a body", kWebMethodCustom, "PATCH", false, true, true, "PATCH", "", "", ""},
    };
    for (const auto& row : kRows)
    {
        VelkaWebRequest* request = Make(m_Server.Url("/m"));
        // A custom verb has its own setter, which takes the text; the other rows pass only the
        // method number and leave verb empty.
        if (row.method == kWebMethodCustom)
        {
            request->SetCustomMethod(row.verb);
        }
        else
        {
            request->SetMethod(row.method);
        }
        request->SetChunkedTransfer(row.chunked);
        request->SetUseHttpContinue(row.useContinue);
        if (row.upload)
        {
            UploadHandlerRaw* upload = UploadHandlerRaw::Create(kBody.data(), uint32_t(kBody.size()));
            request->SetUploadHandler(upload);
            upload->Release();
        }
        // The server's record grows over all rows. Comparing with the count from before the run
        // shows that this row sent exactly one request, so a silent retry would fail it.
        const size_t before = m_Server.Requests().size();
        ASSERT_TRUE(Run(*request)) << row.name;
        EXPECT_EQ(request->GetState(), kWebStateDone) << row.name << " " << GetWebRequestErrorString(request->GetError());
        const auto seen = m_Server.Requests();
        ASSERT_EQ(seen.size(), before + 1) << row.name;
        EXPECT_EQ(seen.back().method, row.seenMethod) << row.name;
        EXPECT_EQ(seen.back().body, row.seenBody) << row.name;
        EXPECT_EQ(seen.back().Header("Transfer-Encoding"), row.transferEncoding) << row.name;
        EXPECT_EQ(seen.back().Header("Content-Type"), row.contentType) << row.name;
        // For the chunked POST this is echo: followed by the framed body, starting with 14 and a
        // line break, not the bare twenty bytes.
        EXPECT_EQ(Body(*request->GetDownloadHandler()), row.method != kWebMethodHead ? "echo:" + row.seenBody : "") << row.name;
        request->Release();
    }
}

TEST_F(WebRequestTransfer, AnEmptyCustomVerbFailsBeforeAnyNetworkActivity)
{
    VelkaWebRequest* request = Make(m_Server.Url("/never"));
    request->SetCustomMethod("");
    // The empty verb is reported by the run and not by the setter: Begin still returns an
    // operation, which then ends with the error.
    ASSERT_TRUE(Run(*request));
    EXPECT_EQ(request->GetState(), kWebStateError);
    EXPECT_EQ(request->GetError(), kWebErrorInvalidMethod);
    EXPECT_TRUE(m_Server.Requests().empty());
    request->Release();
}

TEST_F(WebRequestTransfer, RedirectsAreFollowedCountedAndCheckedHopByHop)
{
    m_Server.Route("/end", HttpTestServer::Respond(200, "OK", "the end"));
    // This redirect has a body of its own, to show that the handler gets only the final answer's
    // bytes.
    m_Server.Route("/a", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        c.Send(HttpTestServer::Answer(302, "Found", "redirect body", {"Location: /b"}, true));
    });
    m_Server.Route("/b", HttpTestServer::Redirect(301, "/c"));
    m_Server.Route("/c", HttpTestServer::Redirect(307, "end")); // relative to /c
    m_Server.Route("/nolocation", HttpTestServer::Respond(302, "Found", ""));
    m_Server.Route("/file", HttpTestServer::Redirect(302, "file:///etc/hostname"));
    m_Server.Route("/notmodified", HttpTestServer::Respond(304, "Not Modified", "", {}, false));
    // From /a the chain is /b, /c, /end: three redirects and four responses. A limit of 0 follows
    // them all just as 32 does, so it does not mean none. A limit of 2 follows /a and /b and stops
    // at the 307 from /c, the third response. A 304 is no redirect and ends done without a
    // Location.
    const struct
    {
        const char* path;
        uint32_t limit;
        WebRequestState state;
        WebRequestError error;
        const char* body;
        long code;
        size_t responses;
    } kRows[] = {
        {"/a", 32, kWebStateDone, 0, "the end", 200, 4},
        {"/a", 0, kWebStateDone, 0, "the end", 200, 4},
        {"/a", 2, kWebStateError, kWebErrorTooManyRedirects, "", 307, 3},
        {"/nolocation", 32, kWebStateError, kWebErrorInvalidRedirect, "", 302, 1},
        {"/file", 32, kWebStateError, kWebErrorUnsupportedProtocol, "", 302, 1},
        {"/notmodified", 32, kWebStateDone, 0, "", 304, 1},
    };
    for (const auto& row : kRows)
    {
        VelkaWebRequest* request = Make(m_Server.Url(row.path));
        request->SetRedirectLimit(row.limit);
        ASSERT_TRUE(Run(*request)) << row.path;
        EXPECT_EQ(request->GetState(), row.state) << row.path << " limit " << row.limit;
        EXPECT_EQ(request->GetError(), row.error) << row.path << " limit " << row.limit;
        EXPECT_EQ(Body(*request->GetDownloadHandler()), row.body) << "no redirect body reaches the handler: " << row.path;
        // After a refused hop the last response is the redirect itself, so its code stays readable
        // next to the error.
        EXPECT_EQ(request->GetLastResponse()->GetCode(), row.code) << row.path;
        EXPECT_EQ(request->GetResponseCount(), row.responses) << row.path;
        request->Release();
    }
}

TEST_F(WebRequestTransfer, ServerAndNetworkFailuresEndWithTheirErrors)
{
    m_Server.Route("/missing", HttpTestServer::Respond(404, "Not Found", "nothing"));
    // The body is the tail of the answer, so cutting 50 characters removes half of the 100 x and
    // leaves the headers whole. The connection then ends before the announced length.
    m_Server.Route("/cut", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        std::string answer = HttpTestServer::Answer(200, "OK", std::string(100, 'x'), {}, true);
        c.Send(answer.substr(0, answer.size() - 50));
    });
    // A port nothing listens on: bound and closed again.
    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const std::string refused = closed.Url("/x");
    closed.Stop();
    // A 404 is an answer like any other, so the request ends done and OK. The cut body is
    // libcurl's result 18, a partial file, and its error is taken from the mapping itself. The
    // invalid top-level domain is reserved and never resolves.
    const struct
    {
        std::string url;
        WebRequestState state;
        WebRequestError error;
    } kRows[] = {
        {m_Server.Url("/missing"), kWebStateDone, kWebErrorOK},
        {m_Server.Url("/cut"), kWebStateError, CurlResultToWebRequestError(18)},
        {"http://nowhere.invalid/", kWebStateError, kWebErrorCannotResolveHost},
        {refused, kWebStateError, kWebErrorCannotConnectToHost},
    };
    for (const auto& row : kRows)
    {
        VelkaWebRequest* request = Make(row.url);
        ASSERT_TRUE(Run(*request)) << row.url;
        EXPECT_EQ(request->GetState(), row.state) << row.url;
        EXPECT_EQ(request->GetError(), row.error) << row.url;
        request->Release();
    }
}

TEST_F(WebRequestTransfer, ServerCertificatesAreVerified)
{
    // Made once and kept for the whole process, so the pointer given to the server below stays
    // valid for as long as the server runs.
    static const TestCertificates certificates = TestCertificates::Make();
    ASSERT_FALSE(certificates.caCertificatePem.empty());
    HttpTestServer tls;
    ASSERT_TRUE(tls.Start(&certificates));
    tls.Route("/secure", HttpTestServer::Respond(200, "OK", "secret"));
    // The first two rows differ only in trust. The third trusts the authority but reaches the same
    // server by its address and still fails, so trust alone is not enough. Both failures give the
    // same error.
    const struct
    {
        bool trust;
        const char* host;
        WebRequestError error;
    } kRows[] = {
        {true, "localhost", kWebErrorOK}, {false, "localhost", kWebErrorSSLCACertError}, {true, "127.0.0.1", kWebErrorSSLCACertError}};
    for (const auto& row : kRows)
    {
        // The setting is global and not per request, so each row sets it before its request
        // starts, and the untrusted row has to clear what the first one left.
        WWWCurl::SetAdditionalTrustedCertificates(row.trust ? certificates.caCertificatePem : "");
        VelkaWebRequest* request = Make(tls.Url("/secure", row.host));
        ASSERT_TRUE(Run(*request));
        EXPECT_EQ(request->GetError(), row.error) << row.host << " trusted " << row.trust;
        EXPECT_EQ(Body(*request->GetDownloadHandler()), row.error == 0 ? "secret" : "") << row.host;
        request->Release();
    }
    // Otherwise later tests in this process would go on trusting the test authority.
    WWWCurl::SetAdditionalTrustedCertificates("");
}

TEST_F(WebRequestTransfer, AnAbortEndsARunningTransfer)
{
    // Written on the server's thread and read on this one, hence atomic.
    std::atomic<bool> started{false};
    m_Server.Route("/drip", [&started](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        // Announces a million bytes, sends five and holds the connection, so the transfer cannot
        // end by itself and only the abort can finish it.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst");
        started = true;
        c.HoldUntilClosed();
    });
    VelkaWebRequest* request = Make(m_Server.Url("/drip"));
    WebRequestAsyncOperation* operation = request->Begin();
    ASSERT_NE(operation, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting for the handler makes sure the abort meets a running transfer and not one still
    // queued. No pumping is needed, as a worker carries the transfer up to here.
    while (!started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    request->Abort();
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        // The operation becomes done only through work pumped on this thread; sleeping alone would
        // run into the deadline.
        PumpWebRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(request->GetState(), kWebStateError);
    EXPECT_EQ(request->GetError(), kWebErrorAborted);
    operation->Release();
    request->Release(); // the job's reference may outlive this; clean-up waits for it
}

// A plain test without the fixture, whose SetUp would already have initialised the module and
// hidden the failing Create.
TEST(WebRequestModule, RequestsNeedTheModuleAndCurlIsCountedPerRequest)
{
    LogCapture log;
    EXPECT_EQ(VelkaWebRequest::Create(), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Cannot create web request without initializing the system"}));
    InitializeWebRequestModule();
    EXPECT_EQ(GetCurlGlobalCount(), 1);
    VelkaWebRequest* request = VelkaWebRequest::Create();
    ASSERT_NE(request, nullptr);
    // The module holds one count and the request adds two, so 1 + 2 = 3. Releasing the request
    // takes both back before the module gives up its own.
    EXPECT_EQ(GetCurlGlobalCount(), 3) << "one for the request, one for its transport";
    request->Release();
    EXPECT_EQ(GetCurlGlobalCount(), 1);
    ShutdownWebRequestModule();
    EXPECT_EQ(GetCurlGlobalCount(), 0);
    EXPECT_FALSE(IsWebRequestModuleInitialized());
}
} // namespace

namespace
{
// At namespace scope so that the hook, a lambda without captures, can record its arguments. The
// start values differ from what set-up is expected to pass.
PlayerLoopSlot g_Slot = PlayerLoopSlot::Unused;
void (*g_SlotCallback)() = nullptr;

TEST(WebRequestModule, SetUpPutsThePumpInItsLoopSlotAndCleanUpTakesItOut)
{
    WebRequestHooks hooks;
    hooks.setPlayerLoopSlot = [](PlayerLoopSlot slot, void (*callback)()) {
        g_Slot = slot;
        g_SlotCallback = callback;
    };
    // The hooks go in before set-up, since set-up is what calls them.
    SetWebRequestHooks(hooks);
    SetupWebRequestModule();
    EXPECT_EQ(g_Slot, PlayerLoopSlot::WebRequestsUpdate);
    EXPECT_EQ(g_SlotCallback, &PumpWebRequests);
    EXPECT_TRUE(IsWebRequestModuleInitialized());
    CleanupWebRequestModule();
    // Clean-up calls the same hook again with a null callback, which empties the slot.
    EXPECT_EQ(g_SlotCallback, nullptr);
    EXPECT_FALSE(IsWebRequestModuleInitialized());
    // Puts default hooks back so that later tests do not write to these globals.
    SetWebRequestHooks(WebRequestHooks());
}
} // namespace
