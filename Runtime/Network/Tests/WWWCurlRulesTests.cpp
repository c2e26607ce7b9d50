// The rules of the transport that need no transfer: the version header,
// proxy lists, the status line, the time estimate and the buffer growth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Network/WWWCurl.h"
#include "TestSupport/LogCapture.h"

namespace
{
TEST(WWWCurlRules, VersionHeaderOnlyForUrlsBeginningWithLowerCaseHttp)
{
    const struct
    {
        const char* url;
        bool expected;
    } kCases[] = {
        {"http://host/a", true}, {"https://host/a", true}, {"http", true},       {"HTTP://host/a", false},
        {"htt", false},          {"ftp://host/a", false},  {"file:///x", false}, {"", false},
    };
    for (const auto& c : kCases)
    {
        WWWHeaders headers{{"X-Velka-Version", "mine"}, {"x-velka-version", "other"}};
        AddVelkaVersionHeader(c.url, headers);
        EXPECT_EQ(headers["X-Velka-Version"], c.expected ? "5.2.4f1" : "mine") << c.url;
        // Only the exact name is replaced.
        EXPECT_EQ(headers["x-velka-version"], "other") << c.url;
        EXPECT_EQ(headers.size(), 2u) << c.url;
    }
}

TEST(WWWCurlRules, ProxyFromDesktopList)
{
    const struct
    {
        const char* list;
        const char* proxy;
    } kCases[] = {
        {"ftp=ftp.example:21;http=proxy.example:8080;https=secure.example:443", "proxy.example:8080"},
        {"http=proxy.example:8080", "proxy.example:8080"},
        {"first.example:3128;second.example:3128", "first.example:3128"},
        {"only.example:3128", "only.example:3128"},
        {"ftp=ftp.example:21", ""},
        {"https=secure.example:443;ftp=ftp.example:21", ""},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ProxyFromList(c.list), c.proxy) << c.list;
}

TEST(WWWCurlRules, PrintedProxyHidesThePassword)
{
    const struct
    {
        const char* proxy;
        const char* printed;
    } kCases[] = {
        {"http://user:secret@proxy.example:8080", "http://user:***@proxy.example:8080"},
        {"user:secret@proxy.example:8080", "user:***@proxy.example:8080"},
        {"http://user@proxy.example:8080", "http://user@proxy.example:8080"},
        {"http://proxy.example:8080", "http://proxy.example:8080"},
        {"proxy.example:8080", "proxy.example:8080"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MaskProxyPassword(c.proxy), c.printed) << c.proxy;
}

TEST(WWWCurlRules, OnlyTheFirstStatusLineOfFourHundredOrMoreIsAnError)
{
    const struct
    {
        const char* headers;
        const char* error;
    } kCases[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n", "404 Not Found\r"},
        {"HTTP/1.1 404 Not Found\r", "404 Not Found\r"},
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", "500 Internal Server Error\r"},
        {"HTTP/1.1 400 x", "400 x"},
        {"HTTP/1.1 200 OK", ""},
        {"HTTP/1.1 399 x", ""},
        {"HTTP/1.1", ""},
        {"HTTP/1.1 abc", ""},
        {"ICY 200 OK", ""},
        {"ICY 404 Not Found", ""},
        {"http/1.1 404 Not Found", ""},
        // After a redirect the first response decides.
        {"HTTP/1.1 301 Moved\r\n\r\n\r\nHTTP/1.1 404 Not Found\r\n", ""},
        {"HTTP/1.1 404 Not Found\r\n\r\nHTTP/1.1 200 OK\r\n", "404 Not Found\r"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(HttpStatusError(c.headers), c.error) << c.headers;
}

TEST(WWWCurlRules, TimeRemainingAtTheRateSoFar)
{
    const double kInf = std::numeric_limits<double>::infinity();
    const struct
    {
        double downloaded, total, elapsed, expected;
    } kCases[] = {
        {0, 1000, 5, kInf},     {250, 1000, 2, 6.0}, {1000, 1000, 3, 0.0}, {1200, 1000, 3, 0.0}, // more than announced: nothing remains
        {100, 1000, 0, 0.9},                                                                     // elapsed at least 0.1 s
        {100, 1000, 0.05, 0.9},
    };
    for (const auto& c : kCases)
        EXPECT_DOUBLE_EQ(EstimateTimeRemaining(c.downloaded, c.total, c.elapsed), c.expected)
            << c.downloaded << " of " << c.total << " in " << c.elapsed;
}

// Blocks of n bytes appended one after the other from an empty buffer; the
// capacities after each.
std::vector<uint32_t> CapacitySequence(uint32_t capacity, uint32_t knownTotal, const std::vector<uint32_t>& blocks)
{
    std::vector<uint32_t> capacities;
    uint32_t size = 0;
    for (uint32_t n : blocks)
    {
        if (size + n > capacity)
            capacity = GrowBufferCapacity(capacity, size, n, knownTotal);
        size += n;
        capacities.push_back(capacity);
    }
    return capacities;
}

TEST(WWWCurlRules, BufferGrowth)
{
    // Unknown total: half again plus the block, each time it is too small.
    EXPECT_EQ(CapacitySequence(0, 0, {100, 100, 100, 100, 100}), (std::vector<uint32_t>{100, 250, 475, 475, 812}));
    // Announced and reserved at once: never grows while the body fits.
    EXPECT_EQ(CapacitySequence(1000, 1000, {400, 400, 200}), (std::vector<uint32_t>{1000, 1000, 1000}));
    // Known but not reserved (from the progress total): one jump to it.
    EXPECT_EQ(CapacitySequence(0, 1000, {400, 400, 200}), (std::vector<uint32_t>{1000, 1000, 1000}));
    // More than announced: growth by half again.
    EXPECT_EQ(CapacitySequence(1000, 1000, {1000, 10}), (std::vector<uint32_t>{1000, 1510}));
    // A huge announcement beyond the reserve bound is not allocated for.
    EXPECT_EQ(CapacitySequence(0, 4000000000u, {100}), (std::vector<uint32_t>{100}));

    // The 32-bit size never wraps: past 2^31 - 1 there is no capacity.
    const uint32_t kMax = uint32_t(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(GrowBufferCapacity(kMax - 10, kMax - 10, 11, 0), 0u);
    EXPECT_EQ(GrowBufferCapacity(kMax - 10, kMax - 10, 10, 0), kMax);
    EXPECT_EQ(GrowBufferCapacity(2000000000u, 2000000000u, 1, 0), kMax);
}
// The buffer as the transfer's callbacks leave it: an announced length is
// room made at once, but never more than the reserve bound, and the name is
// read case-sensitively.
TEST(WWWCurlRules, AnnouncedLengthsReserveWithinTheBound)
{
    const std::string block(16384, 'x');
    const struct
    {
        const char* header; // nullptr: none
        int blocks;
        uint32_t afterHeader, afterBody;
    } kCases[] = {
        {"Content-Length: 1048576\r\n", 64, 1u << 20, 1u << 20}, // one allocation for the whole body
        {"Content-Length: 4000000000\r\n", 1, WWWCurl::kMaxReserve, WWWCurl::kMaxReserve},
        {"content-length: 1048576\r\n", 2, 0, 40960},
        {nullptr, 2, 0, 40960},
    };
    for (const auto& c : kCases)
    {
        WWWCurl* www = WWWCurl::Callbacks::CreateWithoutTransfer("http://127.0.0.1/x");
        const std::string name = c.header != nullptr ? c.header : "none";
        WWWCurl::Callbacks::Header(*www, "HTTP/1.1 200 OK\r\n", 17);
        if (c.header != nullptr)
        {
            EXPECT_EQ(WWWCurl::Callbacks::Header(*www, c.header, strlen(c.header)), strlen(c.header)) << name;
        }
        EXPECT_EQ(WWWCurl::Callbacks::Capacity(*www), c.afterHeader) << name;
        for (int i = 0; i < c.blocks; ++i)
            ASSERT_EQ(WWWCurl::Callbacks::Write(*www, block.data(), block.size()), block.size()) << name;
        EXPECT_EQ(WWWCurl::Callbacks::Capacity(*www), c.afterBody) << name;
        EXPECT_EQ(www->PeekSize(), size_t(c.blocks) * block.size());
        www->Release();
    }
}

// A block that would take the body past the 32-bit size is refused with the
// message, and what arrived before stays readable.
TEST(WWWCurlRules, ABodyPastTheSizeLimitStopsAndKeepsItsBytes)
{
    WWWCurl* www = WWWCurl::Callbacks::CreateWithoutTransfer("http://127.0.0.1/x");
    const std::string first = "first bytes";
    ASSERT_EQ(WWWCurl::Callbacks::Write(*www, first.data(), first.size()), first.size());
    LogCapture log;
    // Refused before a byte is read, so the small block stands for a huge one.
    EXPECT_EQ(WWWCurl::Callbacks::Write(*www, first.data(), size_t(std::numeric_limits<int32_t>::max())), 0u);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"WWW: out of memory"}));
    {
        WWWLock lock(www);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(www->PeekData()), www->PeekSize()), first);
    }
    www->Release();
}
} // namespace
