// The archive's names and lines, the posted bodies, the retry delays and
// the response parses, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Network/Cloud/CloudEventDispatcher.h"
#include "Runtime/Network/Cloud/CloudEventHandler.h"
#include "Runtime/Network/Cloud/CloudWebRequest.h"

namespace
{
// Wraps texts as shared events with flags 0, in the order given, ready for BuildCloudPostBody.
std::vector<CloudEventRef> Events(const std::vector<std::string>& texts)
{
    std::vector<CloudEventRef> events;
    for (const std::string& text : texts)
        events.push_back(std::make_shared<const CloudEvent>(CloudEvent{text, 0}));
    return events;
}
} // namespace

TEST(CloudFormats, BlockFolderNamesAreTheIDAndTheHeadersHashWithTheServiceSeeds)
{
    for (const std::string& header : {std::string(), std::string("{\"session\":42}")})
    {
        // Hash128 reads its seeds from these two words and writes the hash over them, so both are
        // set afresh for each header. Declared outside the loop, the second header would be seeded
        // with the first one's hash.
        uint64_t first = 0x12345678, second = 0x12345678;
        SpookyHash::Hash128(header.data(), header.size(), &first, &second);
        char hex[16];
        // The name takes the low 32 bits of the first hash word, zero-padded to eight digits. A
        // shorter value without the padding would give a name of another length.
        snprintf(hex, sizeof(hex), "%08x", unsigned(first & 0xFFFFFFFFu));
        EXPECT_EQ(CloudBlockFileName(170000000000012ull, header), std::string("170000000000012.") + hex) << header;
    }
    // The seeds matter: with seeds 0 the published hash of zero bytes is 0x6bf50919.
    EXPECT_NE(CloudBlockFileName(1, ""), "1.6bf50919");
}

TEST(CloudFormats, BlockIDsKeepTheLow49Bits)
{
    const struct
    {
        uint32_t seconds;
        uint16_t sequence;
        // The sequence fills the low five decimal digits below the seconds: 1798761600 and 7 give
        // 179876160000007. It is at most 65535, less than the factor 100,000, so it cannot carry
        // into the seconds.
        uint64_t id;
    } cases[] = {
        {0, 0, 0},
        {1798761600u, 7, 1798761600ull * 100000 + 7},
        // 4294967295 × 100,000 + 65535 overflows 49 bits.
        {0xFFFFFFFFu, 0xFFFF, (0xFFFFFFFFull * 100000 + 0xFFFF) & ((1ull << 49) - 1)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CloudBlockID(c.seconds, c.sequence), c.id) << c.seconds;
        EXPECT_LT(CloudBlockID(c.seconds, c.sequence), 1ull << 49);
    }
}

TEST(CloudFormats, EventLinesWrittenAndParsed)
{
    const struct
    {
        const char* line;
        uint32_t flags;
        // Flags are read when the line opens with digits inside a closed pair of parentheses.
        // Otherwise the whole line is the text and the flags are 0, as for "(12text", which has no
        // closing one.
        const char* text;
    } parses[] = {
        {"(2)text", 2, "text"},
        {"(x)text", 0, "(x)text"},
        {"(12text", 0, "(12text"},
        {"plain", 0, "plain"},
        {"()text", 0, "()text"},
        {"(3)", 3, ""},
        {"", 0, ""},
    };
    for (const auto& c : parses)
    {
        const CloudEvent event = ParseCloudEventLine(c.line);
        EXPECT_EQ(event.flags, c.flags) << c.line;
        EXPECT_EQ(event.text, c.text) << c.line;
    }
    // Both events go into one string, which shows that the call appends. Flags of 0 write no
    // prefix, and a newline ends each event.
    std::string lines;
    AppendCloudEventLine(CloudEvent{"{\"a\":1}", 0}, lines);
    AppendCloudEventLine(CloudEvent{"{\"b\":2}", 3}, lines);
    EXPECT_EQ(lines, "{\"a\":1}\n(3){\"b\":2}\n");
}

TEST(CloudFormats, BodiesHoldTheHeaderAndTheFirstEvents)
{
    CloudServiceConfig config;
    // Keys unlike the defaults show that the body takes them from the config; the last check
    // covers the default "events".
    config.headerKey = "h";
    config.eventsKey = "ev";
    const struct
    {
        std::string header;
        std::vector<std::string> texts;
        // Events taken from the front of the list: with 3 texts and a count of 2, "3" stays out.
        // Leaving out an empty text leaves no stray comma either, and an empty header drops its
        // key.
        size_t count;
        std::string body;
    } cases[] = {
        {"", {"1", "2"}, 2, "{\"ev\":[1,2]}"},
        {"{\"s\":1}", {"1", "2", "3"}, 2, "{\"h\":{\"s\":1},\"ev\":[1,2]}"},
        // Empty texts are left out; nothing is escaped.
        {"", {"", "\"a\\\"", ""}, 3, "{\"ev\":[\"a\\\"]}"},
        {"x", {}, 0, "{\"h\":x,\"ev\":[]}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCloudPostBody(config, c.header, Events(c.texts), c.count), c.body);
    EXPECT_EQ(BuildCloudPostBody(CloudServiceConfig(), "", Events({"1"}), 1), "{\"events\":[1]}");
}

TEST(CloudFormats, DataBlockIDsAre32LowerCaseDigitsOfTheBody)
{
    const std::string a = CloudDataBlockID("{\"events\":[1]}");
    const std::string b = CloudDataBlockID("{\"events\":[2]}");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    // The ID depends on the body alone, so a body sent again carries the same ID.
    EXPECT_EQ(a, CloudDataBlockID("{\"events\":[1]}"));
}

TEST(CloudFormats, RetryDelaysGrowToTheLastInterval)
{
    const struct
    {
        std::vector<int> intervals;
        std::vector<int> delays;
    } cases[] = {
        {{5, 30, 300}, {30, 300, 300, 300}},
        {{}, {60, 60, 60}},
        {{7}, {7, 7}},
    };
    for (const auto& c : cases)
    {
        // CloudRetryDelay moves this index itself, and does so before it reads the list: the first
        // failure with {5, 30, 300} gives 30, not 5. At the end it stays on the last interval, and
        // an empty list gives 60.
        uint32_t index = 0;
        for (size_t i = 0; i < c.delays.size(); ++i)
            EXPECT_EQ(CloudRetryDelay(c.intervals, index), c.delays[i]) << "failure " << i;
    }
}

TEST(CloudFormats, ResponseParses)
{
    const struct
    {
        const char* headers;
        // An error text decides the code by its leading number, even against the status line:
        // "Couldn't connect" gives 0 although the headers say 500. Without an error or a readable
        // status the code is 200. The result is 1 for 200 and 2 for the other codes here.
        const char* error; // null: none
        int code;
        int result;
        const char* etag; // null: no header
    } cases[] = {
        {"", nullptr, 200, 1, nullptr},
        {"HTTP/1.1 204 No Content\r\n", nullptr, 204, 2, nullptr},
        {"HTTP/1.1 404 Not Found\r\n", "404 Not Found\r", 404, 2, nullptr},
        {"HTTP/1.1 500 Oops\r\n", "Couldn't connect", 0, 2, nullptr},
        {"HTTP/1.1 200 OK\r\nEtag: \"v1\"\r\nX: y\r\n", nullptr, 200, 1, "\"v1\""},
        // A later status line after a header is no status line.
        {"HTTP/1.1 200 OK\r\nA: b\r\nHTTP/1.1 500 No\r\n", nullptr, 200, 1, nullptr},
        {"HTTP/1.1\r\n", nullptr, 200, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        const CloudResponse response = ParseCloudResponse(c.headers, c.error ? c.error : "", c.error != nullptr);
        EXPECT_EQ(response.code, c.code) << c.headers;
        EXPECT_EQ(response.result, c.result) << c.headers;
        // The table sends "Etag" and looks up "ETAG", so the map must find a header whatever its
        // case. The value keeps its quotes but loses the line end.
        const auto etag = response.headers.find("ETAG");
        if (c.etag == nullptr)
            EXPECT_EQ(etag, response.headers.end()) << c.headers;
        else
        {
            ASSERT_NE(etag, response.headers.end()) << c.headers;
            EXPECT_EQ(etag->second, c.etag);
        }
    }
}
