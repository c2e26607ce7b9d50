/*
 * Feeds fixed inputs to the parts of the web request code that need no transfer: the error mapping
 * and messages, the header map with its validation and response parser, the status code
 * predicates, and the raw upload and buffer download handlers. Each test builds its own objects
 * and calls them directly on its own thread, with no module initialised and no server, so the
 * tests share no state and may run in any order. The expected errors are mostly written as plain
 * numbers, so renumbering the error values breaks these rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Network/WebRequest/CurlTransport.h"
#include "Runtime/Network/WebRequest/HeaderMap.h"
#include "Runtime/Network/WebRequest/WebRequestError.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

namespace
{
TEST(WebRequestErrors, LibcurlResultsMapToTheirErrorsAndUnlistedOnesToUnknown)
{
    // The mapping is not one to one: 53, 54, 64 and 66 all give 20, while 1, 4 and 99 all give 2,
    // the error whose message is Unknown Error.
    const std::pair<int, WebRequestError> kRows[] = {
        {0, 0},   {1, 2},   {2, 3},   {3, 5},   {5, 6},   {6, 7},   {7, 8},   {9, 9},   {22, 10}, {23, 11}, {26, 12},
        {27, 13}, {28, 14}, {34, 15}, {35, 16}, {42, 17}, {47, 18}, {52, 19}, {53, 20}, {54, 20}, {55, 21}, {56, 22},
        {58, 23}, {59, 24}, {60, 25}, {61, 26}, {64, 20}, {66, 20}, {67, 27}, {80, 28}, {4, 2},   {99, 2},
    };
    for (const auto& [curl, error] : kRows)
        EXPECT_EQ(CurlResultToWebRequestError(curl), error) << "libcurl " << curl;
}

// Outside 2 to 36 the result is null and not an empty string, so a caller has to test it before
// building a string from it.
TEST(WebRequestErrors, MessagesExistOnlyForTwoToThirtySix)
{
    EXPECT_EQ(GetWebRequestErrorString(0), nullptr);
    EXPECT_EQ(GetWebRequestErrorString(1), nullptr);
    EXPECT_STREQ(GetWebRequestErrorString(2), "Unknown Error");
    EXPECT_STREQ(GetWebRequestErrorString(17), "Request aborted");
    EXPECT_STREQ(GetWebRequestErrorString(30), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(GetWebRequestErrorString(36), "Invalid HTTP Method");
    EXPECT_EQ(GetWebRequestErrorString(37), nullptr);
    EXPECT_EQ(GetWebRequestErrorString(-1), nullptr);
}

TEST(WebRequestHeaders, NamesAreOrderedWithLettersFoldedAndKeepTheirFirstSpelling)
{
    HeaderMap map;
    map.Set("content-type", "a");
    map.Set("Content-Type", "b");
    map.Set("Accept", "c");
    map.Set("X-A", "d");
    map.Set("X", "e");
    map.Set("[", "f"); // 0x5B sorts before the folded letters, not after Z
    std::vector<std::string> order;
    for (const auto& [name, value] : map.Entries())
        order.push_back(std::string(name.c_str()) + "=" + value.c_str());
    // The second content-type replaced the value but not the spelling, hence content-type=b. X
    // comes before X-A because a name sorts ahead of the longer names it begins.
    EXPECT_EQ(order, (std::vector<std::string>{"[=f", "Accept=c", "content-type=b", "X=e", "X-A=d"}));
    ASSERT_NE(map.Find("CONTENT-TYPE"), nullptr);
    EXPECT_STREQ(map.Find("CONTENT-TYPE")->c_str(), "b");
    // A lookup needs the whole name; the start of a stored one does not match.
    EXPECT_EQ(map.Find("content"), nullptr);
}

TEST(WebRequestHeaders, ValidationRefusesBadNamesValuesAndThePlayersOwnNames)
{
    const struct
    {
        const char* name;
        const char* value;
        // 0 means accepted, 32 a refused name, 33 a refused value and 34 a name the caller may not
        // set. The names behind 34 are compared with their case, unlike lookups in the map: Host
        // gives 34 and host gives 0. A line break in a value passes only as CR LF followed by a
        // blank.
        WebRequestError error;
    } kRows[] = {
        {"Content-Type", "text/html; charset=utf-8", 0},
        {"X-Test", "a(b)", 33},
        {"X-Test", "\"quoted \\\" escape\"", 0},
        {"X-Test", "\"escaped \\\r\n line\"", 33},
        {"X-Test", "\"open", 33},
        {"X-Test", "line\r\n folded", 0},
        {"X-Test", "line\r\nbroken", 33},
        {"X-Test", "bare\rcr", 33},
        {"X-Test", "tab\there", 33},
        {"X-Test", "high\x7F", 33},
        {"X-Test", "back\\slash", 33},
        {"X-Test", "close)", 33},
        {"X-Test", "", 0},
        {"Bad Name", "v", 32},
        {"Bad:Name", "v", 32},
        {"", "v", 32},
        {"Bad/Name", "v", 32},
        {"Content-Length", "5", 34},
        {"content-length", "5", 0},
        {"X-Velka-Version", "1", 34},
        {"Host", "h", 34},
        {"host", "h", 0},
    };
    for (const auto& row : kRows)
    {
        // A fresh map for each row, or an X-Test accepted earlier would still be found after a
        // refused one.
        HeaderMap map;
        EXPECT_EQ(map.SetValidated(row.name, row.value), row.error) << row.name << ": " << row.value;
        EXPECT_EQ(map.Find(row.name) != nullptr, row.error == 0) << row.name;
    }
    // With true as the second argument nested parentheses pass if they balance, whereas
    // SetValidated refused even a(b) above.
    EXPECT_TRUE(IsValidHeaderValue("a(b(c))", true));
    EXPECT_FALSE(IsValidHeaderValue("a(b", true));
}

TEST(WebRequestHeaders, ResponseBlocksParseIntoTheMap)
{
    const struct
    {
        const char* block;
        // Lines without a colon, such as the status line, add nothing. Blanks after the colon are
        // dropped but those at the end of the value stay, and a blank before the colon stays in
        // the name. A repeated name keeps its first spelling and takes the last value.
        std::vector<std::string> expected; // name=value in map order
    } kRows[] = {
        {"HTTP/1.1 200 OK\r\n", {}},
        {"Content-Type: text/plain\r\n", {"Content-Type=text/plain"}},
        {"X-Empty:\r\n", {"X-Empty="}},
        {"X-Spaces: \t  padded value  \r\n", {"X-Spaces=padded value  "}},
        {"no colon here\r\n", {}},
        {" \t\r\n", {}},
        {"HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n", {"A=1", "B=2"}},
        {"Name :value\r\n", {"Name =value"}},
        {"Set: one\r\nset: two\r\n", {"Set=two"}},
    };
    for (const auto& row : kRows)
    {
        HeaderMap map;
        ParseResponseHeaderBlock(row.block, std::char_traits<char>::length(row.block), map);
        std::vector<std::string> got;
        for (const auto& [name, value] : map.Entries())
            got.push_back(std::string(name.c_str()) + "=" + value.c_str());
        EXPECT_EQ(got, row.expected) << row.block;
    }
}

TEST(WebRequestResponses, OnlyTheSixRedirectCodesAndTheInterimOnesAreIncomplete)
{
    for (long code : {100L, 101L, 200L, 300L, 301L, 302L, 303L, 304L, 305L, 306L, 307L, 404L})
    {
        HttpResponse response;
        response.SetCode(code);
        const bool redirect = code == 300 || code == 301 || code == 302 || code == 303 || code == 305 || code == 307;
        EXPECT_EQ(response.IsRedirect(), redirect) << code;
        // 304 and 306 are no redirects here and so count as complete. A 404 is complete and an
        // error at once.
        EXPECT_EQ(response.IsComplete(), !redirect && code != 100 && code != 101) << code;
        EXPECT_EQ(response.IsError(), code >= 400) << code;
    }
}

TEST(WebRequestHandlers, ARawUploadReadsInPiecesAndAgainAfterARewind)
{
    const char bytes[] = "0123456789";
    UploadHandlerRaw* upload = UploadHandlerRaw::Create(bytes, 10);
    char buffer[4];
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(upload->GetRemaining(), 10u);
        EXPECT_EQ(upload->Read(buffer, 1, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        // Read returns bytes, not items: two items of two bytes give 4. That leaves 2 of the 10
        // for the next call, then 0 at the end.
        EXPECT_EQ(upload->Read(buffer, 2, 2), 4);
        EXPECT_EQ(upload->Read(buffer, 1, 4), 2);
        EXPECT_EQ(std::string(buffer, 2), "89");
        EXPECT_EQ(upload->Read(buffer, 1, 4), 0);
        EXPECT_FLOAT_EQ(upload->GetProgress(), 1.0f);
        EXPECT_EQ(upload->GetBytesSent(), 10u);
        upload->Rewind();
    }
    upload->Release();

    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    EXPECT_EQ(empty->Read(buffer, 1, 4), -1) << "no data aborts the transfer";
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    EXPECT_EQ(empty->GetRemaining(), 0u);
    empty->Release();
}

TEST(WebRequestHandlers, BufferProgressFollowsTheAnnouncedLengthAndItsReserveIsBounded)
{
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    // With no length announced the progress stays at one half. Once 8 is announced it is the
    // received share, so 4 bytes give 0.5, and completion makes it 1.
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f);
    buffer->ReceiveContentLength(8);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.0f);
    EXPECT_EQ(buffer->ReceiveData("abcd", 4), 4u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f);
    EXPECT_EQ(buffer->ReceiveData("efghij", 6), 6u) << "more than announced still arrives";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataSize()), "abcdefghij");
    EXPECT_EQ(buffer->GetReceivedBytes(), 10u);
    buffer->CompleteContent();
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 1.0f);
    buffer->Release();

    // A server's claim alone reserves at most the bound.
    DownloadHandlerBuffer* claimed = DownloadHandlerBuffer::Create();
    claimed->ReceiveContentLength(0xFFFFFFF0u);
    EXPECT_EQ(claimed->GetContentLength(), DownloadHandlerBuffer::kMaxReserve);
    claimed->Release();
}
} // namespace
