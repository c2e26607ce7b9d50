/*
 * Answers DNS queries over one loopback UDP socket with a worker thread started by the
 * constructor. For each datagram the loop decodes the question's name, looks it up among the
 * canned records, and sends a reply built from the query's own header and question plus at most
 * one answer. The record table is shared with the threads that add to it, so it is read under the
 * lock; the stop flag and the query counter are atomics.
 */
#include "TestSupport/LegacyNetworkPeers/DnsResponder.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

DnsResponder::DnsResponder()
{
    m_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_Address.sin_family = AF_INET;
    m_Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Socket, reinterpret_cast<sockaddr*>(&m_Address), sizeof(m_Address));
    // The bind asked for port 0, so the address is read back to learn the port the system picked.
    // This precedes the thread, and nothing writes the address afterwards.
    socklen_t length = sizeof(m_Address);
    getsockname(m_Socket, reinterpret_cast<sockaddr*>(&m_Address), &length);
    m_Thread = std::thread([this] { Serve(); });
}

DnsResponder::~DnsResponder()
{
    m_Stop = true;
    // The loop sees the flag after at most one 20 ms poll. Joining before the close keeps the
    // thread from using a closed descriptor.
    m_Thread.join();
    close(m_Socket);
}

namespace
{
// Writes length-prefixed labels and a closing zero: "a.bc" becomes 1 'a' 2 'b' 'c' 0.
void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    size_t start = 0;
    while (start < name.size())
    {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out.push_back(static_cast<uint8_t>(dot - start));
        out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
} // namespace

void DnsResponder::Serve()
{
    while (!m_Stop)
    {
        pollfd p{m_Socket, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        uint8_t query[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        ssize_t got = recvfrom(m_Socket, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Drops a failed receive (-1) as well as anything shorter than the 12-byte DNS header.
        if (got < 12)
            continue;
        ++m_Queries;
        // The question's name, label by label.
        std::string name;
        size_t at = 12;
        while (at < static_cast<size_t>(got) && query[at] != 0)
        {
            size_t label = query[at];
            if (at + 1 + label > static_cast<size_t>(got))
                break;
            if (!name.empty())
                name += '.';
            name.append(reinterpret_cast<const char*>(query + at + 1), label);
            at += 1 + label;
        }
        // Steps over the name's zero byte, two bytes of type and two of class. For "a.bc" the zero
        // is at 17, so the question ends at 22.
        size_t questionEnd = at + 5;
        if (questionEnd > static_cast<size_t>(got))
            continue;
        Record record{false, ""};
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            auto found = m_Records.find(name);
            known = found != m_Records.end();
            if (known)
                record = found->second;
        }
        // Copying the query's header keeps its ID, by which the asker matches the reply, and its
        // question count.
        std::vector<uint8_t> reply(query, query + 12);
        reply[2] = 0x81;                // response, recursion desired
        reply[3] = known ? 0x80 : 0x83; // NXDOMAIN or no error
        reply[6] = 0;
        reply[7] = known ? 1 : 0;
        // Zeroes the authority and additional counts, because neither section is copied from the
        // query.
        memset(reply.data() + 8, 0, 4);
        reply.insert(reply.end(), query + 12, query + questionEnd);
        if (known)
        {
            Put16(reply, 0xC00C); // the question's name
            Put16(reply, record.alias ? 5 : 1);
            Put16(reply, 1);
            Put16(reply, 0);
            Put16(reply, 60);
            std::vector<uint8_t> data;
            if (record.alias)
                PutName(data, record.value);
            else
            {
                data.resize(4);
                inet_pton(AF_INET, record.value.c_str(), data.data());
            }
            Put16(reply, static_cast<uint16_t>(data.size()));
            reply.insert(reply.end(), data.begin(), data.end());
        }
        sendto(m_Socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}
