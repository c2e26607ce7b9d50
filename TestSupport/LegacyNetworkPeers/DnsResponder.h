#pragma once
// A DNS responder on 127.0.0.1 for the network utilities' tests: answers A
// queries from a table of canned records (an address, a CNAME target, or
// NXDOMAIN for names not in it) on a thread of its own.
// Threads: any thread adds records; the responder's thread reads them.
#include <netinet/in.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class DnsResponder
{
public:
    DnsResponder();
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    void AddAddress(const std::string& name, const char* dotted)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Records[name] = {false, dotted};
    }
    void AddAlias(const std::string& name, const std::string& target)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Records[name] = {true, target};
    }
    const sockaddr_in& Address() const { return m_Address; }
    int Queries() const { return m_Queries.load(); }

private:
    struct Record
    {
        bool alias;
        std::string value;
    };
    void Serve();

    int m_Socket = -1;
    sockaddr_in m_Address{};
    std::mutex m_Lock;
    std::map<std::string, Record> m_Records;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Queries{0};
    std::thread m_Thread;
};
