#include "Runtime/Core/Utilities/HandleManager.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr uint32_t Handle(uint32_t index, uint32_t generation) { return index | generation << 24; }
}

TEST(UtilitiesHandleManager, GenerationsInvalidateFreedHandles)
{
    HandleManager handles(kMemDefault);
    EXPECT_FALSE(handles.IsValid(0)); // the reserved entry
    EXPECT_FALSE(handles.IsValid(0xFFFFFF));

    uint32_t first = handles.AllocateHandle();
    EXPECT_EQ(first, Handle(1, 1));
    EXPECT_TRUE(handles.IsValid(first));
    uint32_t second = handles.AllocateHandle();
    EXPECT_EQ(second, Handle(2, 1));

    handles.FreeIndex(first);
    EXPECT_FALSE(handles.IsValid(first));
    uint32_t again = handles.AllocateHandle();
    EXPECT_EQ(again, Handle(1, 2));
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(again));
    EXPECT_TRUE(handles.IsValid(second));

    // The free list is last-freed first; the index is masked before use.
    handles.FreeIndex(second);
    handles.FreeIndex(again | 0xAB000000u);
    EXPECT_EQ(handles.AllocateIndex(), 1u);
    EXPECT_EQ(handles.AllocateIndex(), 2u);
    EXPECT_EQ(handles.AllocateIndex(), 3u);
    EXPECT_EQ(handles.GetSize(), 4u);
}

TEST(UtilitiesHandleManager, GenerationWrapsAt256)
{
    HandleManager handles(kMemDefault);
    uint32_t h = 0;
    for (int i = 1; i <= 256; ++i)
    {
        h = handles.AllocateHandle();
        EXPECT_EQ(h, Handle(1, i & 0xFF));
        handles.FreeIndex(h);
    }
    // Generation 0 is an ordinary generation of index 1.
    h = handles.AllocateHandle();
    EXPECT_EQ(h, Handle(1, 1));
    EXPECT_TRUE(handles.IsValid(h));
    EXPECT_FALSE(handles.IsValid(Handle(1, 0)));
}

TEST(UtilitiesHandleManager, OutOfRangeHandlesAreInvalidAndDoubleFreesAreIgnored)
{
    HandleManager handles(kMemDefault);
    uint32_t a = handles.AllocateHandle();
    uint32_t b = handles.AllocateHandle();
    // Past the table (and past its capacity) is invalid, not read.
    EXPECT_FALSE(handles.IsValid(Handle(3, 1)));
    EXPECT_FALSE(handles.IsValid(Handle(0xFFFFFE, 1)));

    // Each entry as "<log type>:<text as written>".
    std::vector<std::string> handleLog;
    {
        LogCapture log;
        handles.FreeIndex(a);
        handles.FreeIndex(a);        // twice
        handles.FreeIndex(0);        // the reserved entry
        handles.FreeIndex(0x123456); // past the end
        for (const LogCapture::Entry& e : log.Entries())
            handleLog.push_back(std::to_string(e.type) + ":" + e.text);
    }
#if VELKA_ASSERTS
    ASSERT_EQ(handleLog.size(), 3u);
    for (const std::string& line : handleLog)
        EXPECT_EQ(line, std::to_string(LogType_Assert) + ":HandleManager: freeing an index that is not in use\n\n");
#else
    EXPECT_TRUE(handleLog.empty());
#endif

    // The free list is intact: index 1 comes back once, then fresh indices.
    EXPECT_EQ(handles.AllocateHandle(), Handle(1, 2));
    EXPECT_EQ(handles.AllocateHandle(), Handle(3, 1));
    EXPECT_EQ(handles.AllocateHandle(), Handle(4, 1));
    EXPECT_TRUE(handles.IsValid(b));
}

TEST(UtilitiesHandleManager, FreeAllFreesInUseEntriesInIndexOrder)
{
    HandleManager handles(kMemDefault);
    std::vector<uint32_t> live;
    for (int i = 0; i < 6; ++i)
        live.push_back(handles.AllocateHandle());
    handles.FreeIndex(live[2] & 0xFFFFFF); // index 3 is already free
    handles.FreeAll();
    for (uint32_t h : live)
        EXPECT_FALSE(handles.IsValid(h));
    // The list starts at the highest freed index and runs down; index 3,
    // freed before, comes after index 1.
    const uint32_t order[] = {6, 5, 4, 2, 1, 3, 7};
    for (uint32_t index : order)
        EXPECT_EQ(handles.AllocateIndex(), index);
}
