// The script download handler without the scripting runtime: a recording
// sink in the script's place. Chunking to the preallocated buffer, content
// lengths per frame, completion last, and the ends of a download the script
// stops, over the ring directly and over real transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Network/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
// What the script saw, in order: "data n", "length n", "complete".
struct ScriptLog
{
    std::vector<std::string> events;
    std::string bytes;
    uint32_t preallocated = 0;
    int refuseAfter = -1; // ReceiveData answers false on this call (0: the first)
    int dataCalls = 0;
    float progress = 0.0f;
    // Run inside ReceiveData (a script that disposes its handler there).
    std::function<void()> duringData;
};

class RecordingSink final : public DownloadHandlerScript::Sink
{
public:
    explicit RecordingSink(ScriptLog& log) : m_Log(log) {}
    bool ReceiveData(const uint8_t* bytes, uint32_t length) override
    {
        m_Log.events.push_back("data " + std::to_string(length));
        m_Log.bytes.append(reinterpret_cast<const char*>(bytes), length);
        if (m_Log.duringData)
            m_Log.duringData();
        return m_Log.dataCalls++ != m_Log.refuseAfter;
    }
    bool ReceiveContentLength(uint32_t length) override
    {
        m_Log.events.push_back("length " + std::to_string(length));
        return true;
    }
    void CompleteContent() override { m_Log.events.push_back("complete"); }
    float GetProgress() override { return m_Log.progress; }
    uint32_t GetPreallocatedLength() const override { return m_Log.preallocated; }

private:
    ScriptLog& m_Log;
};

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return bytes;
}

DownloadHandlerScript* MakeBound(ScriptLog& log)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    handler->Bind(new RecordingSink(log));
    return handler;
}

// The managed side letting go, as InternalDestroy does.
void Destroy(DownloadHandlerScript* handler)
{
    handler->OnUnbindScriptingObject();
    handler->Release();
}

TEST(WebRequestScriptHandler, RecordsAreDeliveredInChunksOfThePreallocatedBuffer)
{
    const struct
    {
        uint32_t preallocated;
        std::vector<std::string> chunks;
    } kCases[] = {
        {1000, {"data 1000", "data 1000", "data 500", "data 7"}},
        {999, {"data 999", "data 999", "data 502", "data 7"}},
        {4096, {"data 2500", "data 7"}},
        {0, {"data 2500", "data 7"}},
    };
    const std::string first = Pattern(2500, 1);
    const std::string second = Pattern(7, 2);
    for (const auto& c : kCases)
    {
        ScriptLog log;
        log.preallocated = c.preallocated;
        DownloadHandlerScript* handler = MakeBound(log);
        EXPECT_EQ(handler->ReceiveData(first.data(), uint32_t(first.size())), first.size());
        EXPECT_EQ(handler->ReceiveData(second.data(), uint32_t(second.size())), second.size());
        EXPECT_TRUE(handler->HasPendingData());
        EXPECT_FALSE(handler->Pump()) << c.preallocated;
        EXPECT_EQ(log.events, c.chunks) << c.preallocated;
        EXPECT_EQ(log.bytes, first + second) << c.preallocated;
        EXPECT_EQ(handler->GetReceivedBytes(), 2507u);
        EXPECT_FALSE(handler->HasPendingData());
        Destroy(handler);
    }
}

TEST(WebRequestScriptHandler, TheLatestContentLengthOncePerFrameAndCompletionAfterTheData)
{
    ScriptLog log;
    DownloadHandlerScript* handler = MakeBound(log);
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 1u);
    handler->ReceiveContentLength(10);
    handler->ReceiveContentLength(20);
    EXPECT_FALSE(handler->Pump());
    // A zero length is never delivered, nor is one twice.
    handler->ReceiveContentLength(0);
    EXPECT_FALSE(handler->Pump());
    const std::string body = Pattern(300, 3);
    handler->ReceiveData(body.data(), uint32_t(body.size()));
    handler->CompleteContent();
    // The data's frame does not complete; the next one does and ends.
    EXPECT_FALSE(handler->Pump());
    EXPECT_EQ(log.events, (std::vector<std::string>{"length 20", "data 300"}));
    EXPECT_TRUE(handler->Pump());
    EXPECT_EQ(log.events, (std::vector<std::string>{"length 20", "data 300", "complete"}));
    Destroy(handler);
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
}

TEST(WebRequestScriptHandler, ProgressIsTheScriptsClampedToZeroAndOne)
{
    const struct
    {
        float script;
        float expected;
    } kCases[] = {{0.25f, 0.25f}, {-2.0f, 0.0f}, {std::nanf(""), 0.0f}, {3.0f, 1.0f}, {1.0f, 1.0f}};
    ScriptLog log;
    DownloadHandlerScript* handler = MakeBound(log);
    for (const auto& c : kCases)
    {
        log.progress = c.script;
        EXPECT_EQ(handler->GetProgress(), c.expected) << c.script;
    }
    handler->OnUnbindScriptingObject();
    log.progress = 0.5f;
    EXPECT_EQ(handler->GetProgress(), 0.0f);
    handler->Release();
}

// Records written and never delivered must not hold the request's wait for
// pending data, and the next write stops the transfer.
TEST(WebRequestScriptHandler, AScriptThatRefusesGetsNoMoreAndItsRecordsAreDropped)
{
    ScriptLog log;
    log.refuseAfter = 0;
    DownloadHandlerScript* handler = MakeBound(log);
    const std::string body = Pattern(100, 4);
    handler->ReceiveData(body.data(), 100);
    handler->ReceiveData(body.data(), 100);
    handler->CompleteContent();
    PumpDownloadHandlerScripts();
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
    EXPECT_TRUE(handler->Pump());
    EXPECT_EQ(log.events, (std::vector<std::string>{"data 100"}));
    EXPECT_TRUE(handler->IsFinished());
    EXPECT_FALSE(handler->HasPendingData());
    EXPECT_EQ(handler->ReceiveData(body.data(), 100), 0u);
    Destroy(handler);
}

// The sink goes only once the call it is in has returned, and nothing more
// is delivered.
TEST(WebRequestScriptHandler, AScriptThatLetsGoDuringItsOwnCallGetsNoMore)
{
    ScriptLog log;
    log.preallocated = 10;
    DownloadHandlerScript* handler = MakeBound(log);
    log.duringData = [handler] { handler->OnUnbindScriptingObject(); };
    const std::string body = Pattern(50, 7);
    handler->ReceiveData(body.data(), 50);
    handler->ReceiveData(body.data(), 50);
    handler->CompleteContent();
    PumpDownloadHandlerScripts();
    EXPECT_EQ(log.events, (std::vector<std::string>{"data 10"}));
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
    EXPECT_TRUE(handler->IsFinished());
    EXPECT_FALSE(handler->HasPendingData());
    EXPECT_EQ(handler->GetProgress(), 0.0f);
    handler->Release();
}

TEST(WebRequestScriptHandler, ANullScriptObjectLeavesTheHandlerFinishedAndUnlisted)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    handler->Bind(nullptr);
    EXPECT_TRUE(handler->IsFinished());
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
    EXPECT_EQ(handler->ReceiveData("x", 1), 0u);
    handler->Release();
}

class WebRequestScriptTransfer : public WebRequestModuleTest
{
protected:
    // Sends and pumps a frame at a time until the request is done and the
    // handler has left the list or the deadline passed.
    static void RunToEnd(VelkaWebRequest& request, DownloadHandlerScript& handler, const std::function<void()>& eachFrame = {})
    {
        WebRequestAsyncOperation* operation = request.Begin();
        ASSERT_NE(operation, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((!operation->IsDone() || request.GetRefCount() > 2 ||
                (request.GetState() == kWebStateDone && !handler.IsFinished() && GetDownloadHandlerScriptCount() != 0)) &&
               std::chrono::steady_clock::now() < deadline)
        {
            PumpWebRequests();
            if (eachFrame)
                eachFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    }
};

// Four times the ring: the worker waits for the frames to take it.
TEST_F(WebRequestScriptTransfer, ABodyLargerThanTheRingArrivesWholeAndCompletesLast)
{
    const std::string body = Pattern(4 * DownloadHandlerScript::kRingSize + 123, 5);
    HttpTestServer server;
    server.Route("/big", HttpTestServer::Respond(200, "OK", body));
    ASSERT_TRUE(server.Start());
    ScriptLog log;
    log.preallocated = 1000;
    DownloadHandlerScript* handler = MakeBound(log);
    VelkaWebRequest* request = VelkaWebRequest::Create();
    request->SetUrl(server.Url("/big"));
    request->SetDownloadHandler(handler);
    RunToEnd(*request, *handler);
    EXPECT_EQ(request->GetState(), kWebStateDone);
    EXPECT_EQ(log.bytes, body);
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events.front(), "length " + std::to_string(body.size()));
    EXPECT_EQ(log.events.back(), "complete");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "complete"), 1);
    EXPECT_EQ(handler->GetReceivedBytes(), body.size());
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
    request->Release();
    Destroy(handler);
}

TEST_F(WebRequestScriptTransfer, AStoppedOrUnboundScriptEndsTheTransferWithAWriteError)
{
    const std::string body = Pattern(4 * DownloadHandlerScript::kRingSize, 6);
    HttpTestServer server;
    server.Route("/big", HttpTestServer::Respond(200, "OK", body));
    // The rest of the body only once the first piece was delivered.
    server.Route("/drip", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst");
        for (int i = 0; i < 600 && c.Send(std::string(100, 'd')); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // All of it taken in one write before the script refuses it.
    server.Route("/small", HttpTestServer::Respond(200, "OK", "small body"));
    ASSERT_TRUE(server.Start());
    const struct
    {
        const char* path;
        bool unbind;
    } kCases[] = {{"/big", false}, {"/small", false}, {"/drip", true}};
    for (const auto& c : kCases)
    {
        const bool unbind = c.unbind;
        ScriptLog log;
        log.refuseAfter = unbind ? -1 : 0;
        DownloadHandlerScript* handler = MakeBound(log);
        VelkaWebRequest* request = VelkaWebRequest::Create();
        request->SetUrl(server.Url(c.path));
        request->SetDownloadHandler(handler);
        RunToEnd(*request, *handler, [&] {
            if (unbind && !log.events.empty() && !handler->IsFinished())
                handler->OnUnbindScriptingObject();
        });
        EXPECT_EQ(request->GetState(), kWebStateError) << c.path;
        EXPECT_EQ(request->GetError(), kWebErrorWriteError) << c.path;
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "complete"), 0) << c.path;
        if (!unbind)
        {
            EXPECT_EQ(log.dataCalls, 1);
        }
        request->Release();
        Destroy(handler);
    }
}

// A failed request completes nothing; the handler stays listed, silent,
// until its script lets it go.
TEST_F(WebRequestScriptTransfer, AFailedRequestNeverCompletesTheScript)
{
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string url = server.Url("/");
    server.Stop();
    ScriptLog log;
    DownloadHandlerScript* handler = MakeBound(log);
    VelkaWebRequest* request = VelkaWebRequest::Create();
    request->SetUrl(url);
    request->SetDownloadHandler(handler);
    RunToEnd(*request, *handler);
    EXPECT_EQ(request->GetState(), kWebStateError);
    for (int frame = 0; frame < 3; ++frame)
        PumpWebRequests();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 1u);
    request->Release();
    Destroy(handler);
    EXPECT_EQ(GetDownloadHandlerScriptCount(), 0u);
}
} // namespace
