// Requests on the sixteen workers against aborts, releases and the
// module's clean-up from the main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Network/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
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
} // namespace
