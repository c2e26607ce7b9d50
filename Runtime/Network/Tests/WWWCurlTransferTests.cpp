// Transfers against a server of the test's own on the loopback: bodies,
// redirects, errors, posts and headers, cancels, dropped peers and proxies.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "Runtime/Network/WWWCurl.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/WaitUntil.h"

namespace
{
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + (i * 7 + i / 251) % 26);
    return text;
}

std::string Gzip(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A request as the engine makes it, through WWW::Create.
WWWCurl* CreateCurl(const char* url, const void* postData, int postLength, const WWWHeaders& headers)
{
    return static_cast<WWWCurl*>(WWW::Create(url, postData, postLength, headers, false, false, Hash128(), 0));
}

std::string Bytes(WWWCurl* www)
{
    WWWLock lock(www);
    return std::string(reinterpret_cast<const char*>(www->PeekData()), www->PeekSize());
}

// Holds the one reference of a request for the test's scope.
struct Request
{
    explicit Request(WWWCurl* created) : www(created) {}
    ~Request()
    {
        if (www != nullptr)
            www->Release();
    }
    WWWCurl* operator->() const { return www; }
    WWWCurl* www;
};

class WWWCurlTransfer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.Start()); }

    WWWCurl* Get(const std::string& path, const WWWHeaders& headers = {})
    {
        return CreateCurl(m_Server.Url(path).c_str(), nullptr, -1, headers);
    }

    HttpTestServer m_Server;
};

TEST_F(WWWCurlTransfer, BodiesRedirectsAndErrors)
{
    const std::string big = Pattern(1 << 20);
    const std::string small = Pattern(100);
    // Past the size from which the buffer's pages are mapped ahead of the data.
    const std::string large = Pattern(9 << 20);
    m_Server.Route("/sized", HttpTestServer::Respond(200, "OK", big));
    m_Server.Route("/sized-large", HttpTestServer::Respond(200, "OK", large));
    m_Server.Route("/unsized-large", HttpTestServer::Respond(200, "OK", large, {}, false));
    m_Server.Route("/unsized", HttpTestServer::Respond(200, "OK", big, {}, false));
    m_Server.Route("/chunked", HttpTestServer::Chunked(big, 3000));
    m_Server.Route("/gzip", HttpTestServer::Respond(200, "OK", Gzip(small), {"Content-Encoding: gzip"}));
    m_Server.Route("/missing", HttpTestServer::Respond(404, "Not Found", "not here"));
    m_Server.Route("/broken", HttpTestServer::Respond(500, "Internal Server Error", "it broke"));
    m_Server.Route("/moved", HttpTestServer::Redirect(301, "/missing"));
    m_Server.Route("/hop1", HttpTestServer::Redirect(302, "/hop2"));
    m_Server.Route("/hop2", HttpTestServer::Redirect(301, "/sized"));
    m_Server.Route("/loop", HttpTestServer::Redirect(302, "/loop"));
    m_Server.Route("/tofile", HttpTestServer::Redirect(302, "file:///etc/hostname"));

    const struct
    {
        const char* path;
        std::string body;
        std::string error; // a prefix; empty for none
    } kCases[] = {
        {"/sized", big, ""},
        {"/unsized", big, ""},
        {"/sized-large", large, ""},
        {"/unsized-large", large, ""},
        {"/chunked", big, ""},
        {"/gzip", small, ""}, // the decoded bytes
        {"/missing", "not here", "404 Not Found\r"},
        {"/broken", "it broke", "500 Internal Server Error\r"},
        {"/moved", "not here", ""}, // the first status decides
        {"/hop1", big, ""},
        {"/loop", "", "Maximum (32) redirects followed"},
        {"/tofile", "", "Protocol \"file\" not supported"},
    };
    for (const auto& c : kCases)
    {
        Request www(Get(c.path));
        EXPECT_EQ(www->GetSize(), c.body.size()) << c.path;
        EXPECT_TRUE(www->IsDone()) << c.path;
        EXPECT_TRUE(Bytes(www.www) == c.body) << c.path;
        std::string error = www->GetError();
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.path;
        else
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
        EXPECT_EQ(www->GetProgress(), 1.0f) << c.path;
        EXPECT_EQ(www->GetUploadProgress(), 1.0f) << c.path;
        EXPECT_EQ(www->GetTimeRemaining(), 0.0) << c.path;
    }
}

TEST_F(WWWCurlTransfer, ResponseHeadersKeepEveryLineWithAnExtraLineBreak)
{
    m_Server.Route("/moved", HttpTestServer::Redirect(301, "/page"));
    m_Server.Route("/page", HttpTestServer::Respond(200, "OK", "hello", {"X-Thing: 1"}));
    Request www(Get("/moved"));
    www->WaitUntilDone();
    EXPECT_EQ(www->GetResponseHeaders(),
              "HTTP/1.1 301 Moved\r\n\r\nConnection: close\r\n\r\nContent-Length: 5\r\n\r\nLocation: /page\r\n\r\n\r\n\r\n"
              "HTTP/1.1 200 OK\r\n\r\nConnection: close\r\n\r\nContent-Length: 5\r\n\r\nX-Thing: 1\r\n\r\n\r\n\r\n");
    EXPECT_EQ(Bytes(www.www), "hello");
}

TEST_F(WWWCurlTransfer, PostAndGetCarryTheirHeaders)
{
    m_Server.Route("/echo", HttpTestServer::Respond(200, "OK", "done"));
    const std::string body = "name=value&other=1";
    WWWHeaders headers{{"Content-Length", "999"}, {"Expect", "100-continue"}, {"X-A", "upper"}, {"x-a", "lower"}};
    {
        Request post(CreateCurl(m_Server.Url("/echo").c_str(), body.data(), int(body.size()), headers));
        post->WaitUntilDone();
        EXPECT_EQ(post->GetError(), "");
        EXPECT_EQ(Bytes(post.www), "done");
    }
    {
        Request get(Get("/echo", {{"X-A", "upper"}}));
        get->WaitUntilDone();
        EXPECT_EQ(get->GetError(), "");
    }
    std::vector<HttpTestServer::Request> seen = m_Server.Requests();
    ASSERT_EQ(seen.size(), 2u);

    const HttpTestServer::Request& post = seen[0];
    EXPECT_EQ(post.requestLine, "POST /echo HTTP/1.1");
    EXPECT_EQ(post.body, body);
    EXPECT_EQ(post.Header("Content-Length"), std::to_string(body.size()));
    // The empty "Expect" line drops the caller's and keeps libcurl from sending its own.
    bool expect = true;
    post.Header("Expect", &expect);
    EXPECT_FALSE(expect);
    EXPECT_EQ(post.Header("X-Velka-Version"), "5.2.4f1");
    EXPECT_EQ(post.Header("User-Agent"), "VelkaPlayer/5.2.4f1 (https://velka.invalid)");
    // Two keys that differ only in case are two lines, in the map's order.
    std::vector<std::string> names;
    for (const auto& [name, value] : post.headers)
        if (name == "X-A" || name == "x-a")
            names.push_back(name + "=" + value);
    EXPECT_EQ(names, (std::vector<std::string>{"X-A=upper", "x-a=lower"}));

    const HttpTestServer::Request& get = seen[1];
    EXPECT_EQ(get.requestLine, "GET /echo HTTP/1.1");
    bool found = true;
    get.Header("Content-Length", &found);
    EXPECT_FALSE(found);
    get.Header("Expect", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(get.Header("X-A"), "upper");
}

TEST_F(WWWCurlTransfer, CreationErrorsStartNoTransfer)
{
    const char data[] = "x";
    const struct
    {
        const void* post;
        int length;
        const char* error;
    } kCases[] = {
        {nullptr, 5, "Internal error when creating request. Post data is NULL but length is larger than 0"},
        {data, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
    };
    m_Server.Route("/page", HttpTestServer::Respond(200, "OK", "hello"));
    for (const auto& c : kCases)
    {
        Request www(CreateCurl(m_Server.Url("/page").c_str(), c.post, c.length, {}));
        EXPECT_TRUE(www->IsDone());
        EXPECT_EQ(www->GetResult(), -1);
        EXPECT_EQ(www->GetProgress(), 1.0f);
        EXPECT_EQ(www->GetError(), c.error);
    }
    EXPECT_TRUE(m_Server.Requests().empty());
}

// Sends the head and a first block, then keeps the connection open until the
// client goes; says when it has.
struct Drip
{
    explicit Drip(HttpTestServer& server, const std::string& firstBlock)
    {
        server.Route("/drip", [this, firstBlock](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + firstBlock);
            connection.HoldUntilClosed();
            closed.store(true);
        });
    }
    std::atomic<bool> closed{false};
};

TEST_F(WWWCurlTransfer, CancelStopsTheTransferAndKeepsTheBytes)
{
    const std::string block = Pattern(1000);
    Drip drip(m_Server, block);
    Request www(Get("/drip"));
    ASSERT_TRUE(WaitUntil([&] { return www->PeekSize() == block.size(); }));
    EXPECT_FALSE(www->IsDone());
    {
        LogCapture log;
        EXPECT_FALSE(www->CheckReadable());
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"You are trying to load data from a www stream which has not completed the "
                                            "download yet.\nYou need to yield the download or wait until isDone returns "
                                            "true."}));
    }
    EXPECT_GT(www->GetProgress(), 0.0f);
    EXPECT_LT(www->GetProgress(), 0.01f);

    www->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return www->IsDone(); }));
    EXPECT_TRUE(WaitUntil([&] { return drip.closed.load(); }));
    EXPECT_EQ(www->GetError(), "WWW request was cancelled");
    EXPECT_TRUE(Bytes(www.www) == block);
    LogCapture log;
    EXPECT_FALSE(www->CheckReadable());
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"You are trying to load data from a www stream which had the "
                                                                     "following error when downloading.\nWWW request was "
                                                                     "cancelled"}));
}

TEST_F(WWWCurlTransfer, ReleaseWhileRunningStopsAndJoins)
{
    Drip drip(m_Server, "abc");
    WWWCurl* www = Get("/drip");
    ASSERT_TRUE(WaitUntil([&] { return www->PeekSize() == 3; }));
    www->Release(); // blocks until the thread has stopped
    EXPECT_TRUE(WaitUntil([&] { return drip.closed.load(); }));
}

TEST_F(WWWCurlTransfer, NoEstimateBeforeTheFirstProgressReport)
{
    m_Server.Route("/silent", [](const HttpTestServer::Request&, HttpTestServer::Connection& connection) { connection.HoldUntilClosed(); });
    Request www(Get("/silent"));
    ASSERT_TRUE(WaitUntil([&] { return m_Server.Requests().size() == 1; }));
    EXPECT_FALSE(www->IsDone());
    EXPECT_EQ(www->GetTimeRemaining(), std::numeric_limits<double>::infinity());
    www->Cancel(); // a server that never answers is cancelled, not waited for
    www->WaitUntilDone();
    EXPECT_EQ(www->GetTimeRemaining(), 0.0);
    EXPECT_EQ(www->GetError(), "WWW request was cancelled");
}

TEST_F(WWWCurlTransfer, BrokenPeersAndLyingServers)
{
    const std::string small = Pattern(100);
    m_Server.Route("/drop", HttpTestServer::Respond(200, "OK", small, {"Content-Length: 1000"}, false));
    m_Server.Route("/lie", HttpTestServer::Respond(200, "OK", small, {"Content-Length: 4000000000"}, false));
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    while (manyHeaders.size() <= (1u << 20))
        manyHeaders += "X-Filler: " + std::string(100, 'f') + "\r\n";
    m_Server.Route("/headers", [manyHeaders](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        connection.Send(manyHeaders + "Content-Length: 2\r\n\r\nok");
    });
    // Each response within the bound, together past it.
    std::vector<std::string> fatHeaders;
    for (int i = 0; i < 1000; ++i)
        fatHeaders.push_back("X-Filler: " + std::string(200, 'f'));
    for (int hop = 0; hop < 8; ++hop)
    {
        std::vector<std::string> headers = fatHeaders;
        headers.push_back("Location: /fat" + std::to_string(hop + 1));
        m_Server.Route("/fat" + std::to_string(hop), HttpTestServer::Respond(302, "Found", "", headers));
    }
    const struct
    {
        const char* path;
        std::string body;
        std::string error;
    } kCases[] = {
        {"/drop", small, "transfer closed with 900 bytes remaining to read"},
        {"/lie", small, "transfer closed with 3999999900 bytes remaining to read"},
        {"/headers", "", "WWW: the response headers are larger than 256 KiB"},
        {"/fat0", "", "WWW: the response headers are larger than 256 KiB"},
    };
    for (const auto& c : kCases)
    {
        Request www(Get(c.path));
        www->WaitUntilDone();
        EXPECT_EQ(www->GetError().substr(0, c.error.size()), c.error) << c.path;
        EXPECT_TRUE(Bytes(www.www) == c.body) << c.path;
        EXPECT_LE(www->GetResponseHeaders().size(), WWWCurl::kMaxResponseHeaders) << c.path;
    }
}

// Sets an environment variable for the scope.
struct ScopedVariable
{
    ScopedVariable(const char* variable, const std::string& value) : name(variable) { setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { unsetenv(name); }
    const char* name;
};

TEST_F(WWWCurlTransfer, ProxiesFromTheVariableAndTheDesktop)
{
    m_Server.Route("/file", HttpTestServer::Respond(200, "OK", "through the proxy"));
    const std::string proxy = "127.0.0.1:" + std::to_string(m_Server.Port());
    const struct
    {
        const char* variable;
        std::string value;
        std::string printed; // on the console
        bool authorised;
    } kCases[] = {
        {"VELKA_PROXYSERVER", "http://user:secret@" + proxy,
         "Setting up proxyserver from VELKA_PROXYSERVER environment variable. Setting to: http://user:***@" + proxy + "\n", true},
        {"VELKA_PROXYSERVER", proxy, "Setting up proxyserver from VELKA_PROXYSERVER environment variable. Setting to: " + proxy + "\n",
         false},
        {"http_proxy", "http://" + proxy, "", false},
        {"HTTP_PROXY", "http://" + proxy, "", false},
    };
    for (const auto& c : kCases)
    {
        ScopedVariable variable(c.variable, c.value);
        ConsoleCapture console;
        Request www(CreateCurl("http://downloads.invalid/file?x=1", nullptr, -1, {}));
        www->WaitUntilDone();
        EXPECT_EQ(console.Finish(), c.printed) << c.variable;
        EXPECT_EQ(www->GetError(), "") << c.variable;
        EXPECT_EQ(Bytes(www.www), "through the proxy") << c.variable;
        std::vector<HttpTestServer::Request> seen = m_Server.Requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().requestLine, "GET http://downloads.invalid/file?x=1 HTTP/1.1") << c.variable;
        // The real password is sent, only the printed one is masked ("user:secret" in base 64).
        EXPECT_EQ(seen.back().Header("Proxy-Authorization"), c.authorised ? "Basic dXNlcjpzZWNyZXQ=" : "") << c.variable;
    }
}
} // namespace

namespace
{
TEST(WWWCurlTls, ServerCertificatesAreVerified)
{
    static const TestCertificates certificates = TestCertificates::Make();
    ASSERT_FALSE(certificates.caCertificatePem.empty());
    HttpTestServer server;
    ASSERT_TRUE(server.Start(&certificates));
    server.Route("/secure", HttpTestServer::Respond(200, "OK", "secret"));
    const std::string kCertificateError = "SSL certificate problem: ";
    const struct
    {
        bool trustTestCa;
        const char* host;
        std::string body;
        std::string error; // a prefix
    } kCases[] = {
        {true, "localhost", "secret", ""},
        {false, "localhost", "", kCertificateError},
        // Trusted, but the certificate names another host.
        {true, "127.0.0.1", "", "SSL: no alternative certificate subject name matches"},
    };
    for (const auto& c : kCases)
    {
        WWWCurl::SetAdditionalTrustedCertificates(c.trustTestCa ? certificates.caCertificatePem : "");
        Request www(CreateCurl(server.Url("/secure", c.host).c_str(), nullptr, -1, {}));
        www->WaitUntilDone();
        std::string error = www->GetError();
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.host << " " << c.trustTestCa;
        else
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.host << " " << c.trustTestCa;
        EXPECT_EQ(Bytes(www.www), c.body) << c.host << " " << c.trustTestCa;
        EXPECT_EQ(www->GetResult(), c.error.empty() ? 0 : 60) << c.host << " " << c.trustTestCa;
    }
    WWWCurl::SetAdditionalTrustedCertificates("");
}
} // namespace

namespace
{
// The download thread against a main thread that reads everything it may
// read meanwhile, then cancels and releases mid-transfer.
TEST(WWWCurlThreads, PollingWhileDownloading)
{
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string body = Pattern(1 << 20);
    server.Route("/big", HttpTestServer::Chunked(body, 1024));
    server.Route("/drip", [](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + Pattern(5000));
        connection.HoldUntilClosed();
    });

    WWWCurl* whole = CreateCurl(server.Url("/big").c_str(), nullptr, -1, {});
    // Each look compares only what arrived since the last (the whole body is
    // compared at the end): comparing the whole prefix each time held the
    // lock long enough to starve the download under the thread sanitizer.
    size_t seen = 0;
    bool prefixMatches = true;
    while (!whole->IsDone())
    {
        WWWLock lock(whole);
        const size_t now = whole->PeekSize();
        prefixMatches = prefixMatches && now >= seen && now <= body.size() &&
                        (now == seen || memcmp(whole->PeekData() + seen, body.data() + seen, now - seen) == 0);
        seen = now;
        (void)whole->GetProgress();
        (void)whole->GetTimeRemaining();
        (void)whole->GetResponseHeaders();
        EXPECT_EQ(whole->GetError(), "");
    }
    EXPECT_TRUE(prefixMatches);
    EXPECT_TRUE(Bytes(whole) == body);
    whole->Release();

    WWWCurl* dripping = CreateCurl(server.Url("/drip").c_str(), nullptr, -1, {});
    std::thread reader([dripping] {
        while (!dripping->IsDone())
        {
            WWWLock lock(dripping);
            (void)dripping->PeekSize();
            (void)dripping->GetError();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return dripping->PeekSize() == 5000; }));
    dripping->Cancel();
    reader.join();
    dripping->Release();
}
} // namespace

namespace
{
// What the end notification saw when it was called.
struct EndSeen
{
    std::atomic<int> calls{0};
    std::atomic<bool> doneAtCall{false};
    std::atomic<bool> onCaller{false};
    std::thread::id caller = std::this_thread::get_id();
    WWWCurl* www = nullptr;
    std::string bytes;

    static void Told(void* self)
    {
        EndSeen& seen = *static_cast<EndSeen*>(self);
        seen.doneAtCall = seen.www->IsDone();
        seen.onCaller = std::this_thread::get_id() == seen.caller;
        seen.bytes = Bytes(seen.www);
        seen.calls.fetch_add(1);
    }
};
} // namespace

// The end is told once, with the bytes whole and the request done: on the
// transfer's thread while it runs, at once on the caller's after it ended or
// when it never started.
TEST(WWWCurlThreads, TheEndOfATransferIsToldOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    std::atomic<bool> answer{false};
    server.Route("/held", [&](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        WaitUntil([&] { return answer.load(); });
        connection.Send(HttpTestServer::Answer(200, "OK", "held body", {}, true));
    });
    server.Route("/page", HttpTestServer::Respond(200, "OK", "page body"));
    const char data[] = "x";
    const struct
    {
        const char* name;
        const char* path;
        const void* post;
        int length;
        bool waitFirst;
        bool onCaller;
        const char* bytes;
    } kCases[] = {
        {"running", "/held", nullptr, -1, false, false, "held body"},
        {"ended already", "/page", nullptr, -1, true, true, "page body"},
        {"creation error", "/page", data, 0, false, true, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        answer = false;
        EndSeen seen;
        seen.www = CreateCurl(server.Url(c.path).c_str(), c.post, c.length, {});
        if (c.waitFirst)
            seen.www->WaitUntilDone();
        ASSERT_TRUE(seen.www->NotifyWhenTransferEnds(&EndSeen::Told, &seen));
        answer = true;
        ASSERT_TRUE(WaitUntil([&] { return seen.calls.load() > 0; }));
        seen.www->WaitUntilDone();
        EXPECT_EQ(seen.calls.load(), 1);
        EXPECT_TRUE(seen.doneAtCall.load());
        EXPECT_EQ(seen.onCaller.load(), c.onCaller);
        EXPECT_EQ(seen.bytes, c.bytes);
        seen.www->Release();
        EXPECT_EQ(seen.calls.load(), 1);
    }
}
