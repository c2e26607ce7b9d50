// Requests on the sixteen workers against aborts, releases and the
// module's clean-up from the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Network/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
class WebRequestThreads : public WebRequestModuleTest
{
};

TEST_F(WebRequestThreads, RequestsReleasedAbortedOrLeftRunningAllEndAndFreeEverything)
{
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    server.Route("/quick", HttpTestServer::Respond(200, "OK", std::string(4096, 'q')));
    server.Route("/slow", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome");
        c.HoldUntilClosed();
    });
    std::vector<WebRequestAsyncOperation*> operations;
    for (int i = 0; i < 40; ++i)
    {
        VelkaWebRequest* request = VelkaWebRequest::Create();
        request->SetUrl(server.Url(i % 4 == 3 ? "/slow" : "/quick"));
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        buffer->Release();
        WebRequestAsyncOperation* operation = request->Begin();
        if (i % 4 == 1)
            request->Abort();
        // The script's reference goes at once; the job and the operation keep the request.
        request->Release();
        if (i % 2 == 0)
            operations.push_back(operation);
        else
            operation->Release();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto quickOnesDone = [&] {
        for (size_t i = 0; i < operations.size(); ++i)
            if (!operations[i]->IsDone() && (i * 2) % 4 != 3)
                return false;
        return true;
    };
    while (!quickOnesDone() && std::chrono::steady_clock::now() < deadline)
    {
        PumpWebRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (size_t i = 0; i < operations.size(); ++i)
    {
        VelkaWebRequest* request = operations[i]->GetRequest();
        if ((i * 2) % 4 == 0)
        {
            EXPECT_EQ(request->GetState(), kWebStateDone) << i;
            EXPECT_EQ(request->GetDownloadHandler()->GetDataSize(), 4096u) << i;
        }
        operations[i]->Release();
    }
    // The slow ones still run: clean-up aborts them and waits (TearDown
    // checks that nothing is left).
    ShutdownWebRequestModule();
    EXPECT_EQ(GetLiveWebRequestCount(), 0u);
}

// A script handler's ring between a writer thread (the worker's side) and
// this thread's pump: pieces of every size, some larger than a record and
// many across the ring's end, arrive whole and in order; a handler let go
// midway ends the writer's wait.
class CountingSink final : public DownloadHandlerScript::Sink
{
public:
    explicit CountingSink(std::string& bytes) : m_Bytes(bytes) {}
    bool ReceiveData(const uint8_t* bytes, uint32_t length) override
    {
        m_Bytes.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    bool ReceiveContentLength(uint32_t) override { return true; }
    void CompleteContent() override {}
    float GetProgress() override { return 0.0f; }
    uint32_t GetPreallocatedLength() const override { return 777; }

private:
    std::string& m_Bytes;
};

TEST(WebRequestThreadsScriptRing, AWriterAndThePumpPassEveryByteOrStopWhenLetGo)
{
    std::string body(3u << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char((i * 2654435761u) >> 13);
    for (const bool letGo : {false, true})
    {
        std::string received;
        DownloadHandlerScript* handler = DownloadHandlerScript::Create();
        handler->Bind(new CountingSink(received));
        std::atomic<bool> stopped{false};
        std::thread writer([&] {
            size_t at = 0;
            for (uint32_t step = 1; at < body.size(); step = step * 7 % 40009)
            {
                const uint32_t n = uint32_t(std::min<size_t>(step, body.size() - at));
                if (handler->ReceiveData(body.data() + at, n) != n)
                {
                    stopped.store(true);
                    return;
                }
                at += n;
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        if (letGo)
        {
            // Unpumped, the writer soon fills the ring and waits (or finds
            // the handler gone at its next write).
            while (!handler->HasPendingData() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            handler->OnUnbindScriptingObject();
        }
        while (!letGo && received.size() < body.size() && std::chrono::steady_clock::now() < deadline)
            handler->Pump();
        writer.join();
        if (letGo)
        {
            EXPECT_TRUE(stopped.load());
            EXPECT_LT(received.size(), body.size());
            EXPECT_FALSE(handler->HasPendingData());
        }
        else
        {
            EXPECT_FALSE(stopped.load());
            EXPECT_TRUE(received == body) << received.size() << " of " << body.size();
            handler->OnUnbindScriptingObject();
        }
        EXPECT_TRUE(body.compare(0, received.size(), received) == 0);
        handler->Release();
    }
}
} // namespace
