#include "TestSupport/HttpTestServer.h"

#include "TestSupport/TestCertificates.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A request head larger than this is not read further; the tests send small ones.
constexpr size_t kMaxHead = 1 << 20;

std::string PathOf(const std::string& target)
{
    std::string path = target;
    if (size_t scheme = path.find("://"); scheme != std::string::npos)
    {
        size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    if (size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    return path;
}
} // namespace

std::string HttpTestServer::Request::Header(const std::string& name, bool* found) const
{
    for (const auto& [key, value] : headers)
    {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
        {
            if (found != nullptr)
                *found = true;
            return value;
        }
    }
    if (found != nullptr)
        *found = false;
    return {};
}

long HttpTestServer::Connection::Receive(char* buffer, size_t size)
{
    if (m_Ssl != nullptr)
        return SSL_read(m_Ssl, buffer, int(size));
    return recv(m_Fd, buffer, size, 0);
}

bool HttpTestServer::Connection::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        ssize_t n = m_Ssl != nullptr ? SSL_write(m_Ssl, bytes.data() + sent, int(bytes.size() - sent))
                                     : send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

void HttpTestServer::Connection::HoldUntilClosed()
{
    while (!m_Server.m_Stopping.load())
    {
        pollfd p{m_Fd, POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0)
        {
            char scratch[256];
            long n = Receive(scratch, sizeof(scratch));
            if (n <= 0)
                return;
        }
    }
}

HttpTestServer::HttpTestServer() = default;

HttpTestServer::~HttpTestServer()
{
    Stop();
    SSL_CTX_free(m_Tls);
}

namespace
{
ssl_ctx_st* MakeServerContext(const TestCertificates& tls)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr)
        return nullptr;
    BIO* certificate = BIO_new_mem_buf(tls.serverCertificatePem.data(), int(tls.serverCertificatePem.size()));
    BIO* key = BIO_new_mem_buf(tls.serverKeyPem.data(), int(tls.serverKeyPem.size()));
    X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    bool ok =
        x509 != nullptr && pkey != nullptr && SSL_CTX_use_certificate(context, x509) == 1 && SSL_CTX_use_PrivateKey(context, pkey) == 1;
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(certificate);
    BIO_free(key);
    if (!ok)
    {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}
} // namespace

bool HttpTestServer::Start(const TestCertificates* tls)
{
    if (tls != nullptr && (m_Tls = MakeServerContext(*tls)) == nullptr)
        return false;
    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listen < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listen, 64) != 0 ||
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_Listen);
        m_Listen = -1;
        return false;
    }
    m_Port = ntohs(address.sin_port);
    m_Acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpTestServer::Stop()
{
    if (m_Listen < 0)
        return;
    m_Stopping.store(true);
    shutdown(m_Listen, SHUT_RDWR);
    if (m_Acceptor.joinable())
        m_Acceptor.join();
    close(m_Listen);
    m_Listen = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (int fd : m_OpenFds)
            shutdown(fd, SHUT_RDWR);
        workers.swap(m_Workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

std::string HttpTestServer::Url(const std::string& path, const std::string& host) const
{
    return (m_Tls != nullptr ? "https://" : "http://") + host + ":" + std::to_string(m_Port) + path;
}

void HttpTestServer::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = std::move(handler);
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

std::string HttpTestServer::Answer(int status, const std::string& reason, const std::string& body,
                                   const std::vector<std::string>& extraHeaders, bool withContentLength)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n";
    if (withContentLength)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const std::string& header : extraHeaders)
        text += header + "\r\n";
    return text + "\r\n" + body;
}

HttpTestServer::Handler HttpTestServer::Respond(int status, const std::string& reason, const std::string& body,
                                                const std::vector<std::string>& extraHeaders, bool withContentLength)
{
    std::string text = Answer(status, reason, body, extraHeaders, withContentLength);
    return [text](const Request&, Connection& connection) { connection.Send(text); };
}

HttpTestServer::Handler HttpTestServer::Redirect(int status, const std::string& location)
{
    return Respond(status, "Moved", "moved", {"Location: " + location});
}

HttpTestServer::Handler HttpTestServer::Chunked(const std::string& body, size_t chunkSize)
{
    return [body, chunkSize](const Request&, Connection& connection) {
        std::string text = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
        char size[32];
        for (size_t at = 0; at < body.size(); at += chunkSize)
        {
            size_t n = std::min(chunkSize, body.size() - at);
            snprintf(size, sizeof(size), "%zx\r\n", n);
            text += size + body.substr(at, n) + "\r\n";
        }
        connection.Send(text + "0\r\n\r\n");
    };
}

void HttpTestServer::AcceptLoop()
{
    while (!m_Stopping.load())
    {
        int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Connections that ended are joined as new ones come: a server
        // answering thousands of requests would otherwise keep a thread
        // (and its stack) for each until it stops.
        std::vector<std::thread> ended;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping.load())
        {
            close(fd);
            return;
        }
        for (auto it = m_Workers.begin(); it != m_Workers.end();)
            if (std::find(m_Ended.begin(), m_Ended.end(), it->get_id()) != m_Ended.end())
            {
                ended.push_back(std::move(*it));
                it = m_Workers.erase(it);
            }
            else
                ++it;
        m_Ended.clear();
        m_OpenFds.push_back(fd);
        m_Workers.emplace_back([this, fd] {
            // TLS writes go through write(): a client that hangs up (one
            // refusing the certificate) must give EPIPE, not end the test.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            Serve(fd);
            std::lock_guard<std::mutex> done(m_Mutex);
            m_Ended.push_back(std::this_thread::get_id());
        });
        for (std::thread& worker : ended)
            worker.join();
    }
}

void HttpTestServer::Serve(int fd)
{
    SSL* ssl = nullptr;
    if (m_Tls != nullptr)
    {
        ssl = SSL_new(m_Tls);
        if (ssl != nullptr && (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1))
        {
            // The client refused the certificate (or went): nothing to serve.
            SSL_free(ssl);
            ssl = nullptr;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_OpenFds.erase(std::remove(m_OpenFds.begin(), m_OpenFds.end(), fd), m_OpenFds.end());
            close(fd);
            return;
        }
    }
    Connection connection(*this, fd, ssl);
    std::string data;
    size_t headEnd = std::string::npos;
    char block[4096];
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead)
    {
        long n = connection.Receive(block, sizeof(block));
        if (n <= 0)
            break;
        data.append(block, size_t(n));
    }
    Handler handler;
    Request request;
    if (headEnd != std::string::npos)
    {
        std::string head = data.substr(0, headEnd + 2);
        size_t lineEnd = head.find("\r\n");
        request.requestLine = head.substr(0, lineEnd);
        size_t firstBlank = request.requestLine.find(' ');
        size_t secondBlank = request.requestLine.find(' ', firstBlank + 1);
        request.method = request.requestLine.substr(0, firstBlank);
        if (firstBlank != std::string::npos)
            request.target = request.requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        for (size_t at = lineEnd + 2; at < head.size();)
        {
            size_t end = head.find("\r\n", at);
            std::string line = head.substr(at, end - at);
            at = end + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos ? std::string() : line.substr(valueStart));
        }
        request.body = data.substr(headEnd + 4);
        size_t expected = strtoull(request.Header("Content-Length").c_str(), nullptr, 10);
        // A chunked body is kept as sent, up to its last (empty) chunk: its
        // pieces may come after the head in writes of their own.
        const bool chunked = request.Header("Transfer-Encoding").find("chunked") != std::string::npos;
        auto complete = [&] {
            const std::string& body = request.body;
            if (chunked)
                return body.size() >= 5 && body.compare(body.size() - 5, 5, "0\r\n\r\n") == 0;
            return body.size() >= expected;
        };
        while (!complete())
        {
            long n = connection.Receive(block, sizeof(block));
            if (n <= 0)
                break;
            request.body.append(block, size_t(n));
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(request);
        if (auto route = m_Routes.find(PathOf(request.target)); route != m_Routes.end())
            handler = route->second;
    }
    // A connection that sent no whole request gets no answer.
    if (headEnd != std::string::npos && handler)
        handler(request, connection);
    else if (headEnd != std::string::npos)
        connection.Send(Answer(404, "Not Found", "no such path", {}, true));
    if (ssl != nullptr)
    {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    shutdown(fd, SHUT_WR);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_OpenFds.erase(std::remove(m_OpenFds.begin(), m_OpenFds.end(), fd), m_OpenFds.end());
    }
    close(fd);
}
