#pragma once
// A small HTTP/1.1 server for download tests: it listens on 127.0.0.1 at an
// ephemeral port, answers each request on a thread of its own from the
// handler scripted for its path, and records every request it read. Plain
// HTTP, or TLS with certificates the test made (TestCertificates); one
// request per connection (it always answers "Connection: close").
// Threads: Route before the first request; everything else from any thread.
// Stop (or the destructor) closes every connection, including handlers that
// hold one open, and joins all threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestCertificates;
struct ssl_st;
struct ssl_ctx_st;

class HttpTestServer
{
public:
    struct Request
    {
        std::string method;
        std::string requestLine;                                  // without its line break
        std::string target;                                       // as sent: a path, or an absolute URL through a proxy
        std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
        std::string body;

        // The first header of that name (case-insensitive); found says whether there was one.
        std::string Header(const std::string& name, bool* found = nullptr) const;
    };

    // Writes the answer of one connection.
    class Connection
    {
    public:
        // False once the peer has gone.
        bool Send(const std::string& bytes);
        // Blocks until the peer closes the connection or the server stops.
        void HoldUntilClosed();

    private:
        friend class HttpTestServer;
        Connection(HttpTestServer& server, int fd, ssl_st* ssl) : m_Server(server), m_Fd(fd), m_Ssl(ssl) {}
        long Receive(char* buffer, size_t size);
        HttpTestServer& m_Server;
        int m_Fd;
        ssl_st* m_Ssl;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // False when no socket could be bound (the test then fails with that).
    // With certificates the server speaks TLS with the server's certificate.
    bool Start(const TestCertificates* tls = nullptr);
    void Stop();
    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" (https with TLS) followed by the path.
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;

    // The handler of a path (the target without its query); absolute-form
    // targets are matched by their path too. Unknown paths answer 404.
    void Route(const std::string& path, Handler handler);
    // Canned answers.
    static Handler Respond(int status, const std::string& reason, const std::string& body,
                           const std::vector<std::string>& extraHeaders = {}, bool withContentLength = true);
    static Handler Redirect(int status, const std::string& location);
    static Handler Chunked(const std::string& body, size_t chunkSize);

    std::vector<Request> Requests() const;

    // A full answer as one text: status line, headers, blank line, body.
    static std::string Answer(int status, const std::string& reason, const std::string& body, const std::vector<std::string>& extraHeaders,
                              bool withContentLength);

private:
    void AcceptLoop();
    void Serve(int fd);

    int m_Listen = -1;
    ssl_ctx_st* m_Tls = nullptr;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Acceptor;
    mutable std::mutex m_Mutex;
    std::map<std::string, Handler> m_Routes;
    std::vector<Request> m_Requests;
    std::vector<std::thread> m_Workers;
    std::vector<std::thread::id> m_Ended; // workers whose connection is over
    std::vector<int> m_OpenFds;
};
