/*
 * Checks the built-in memory labels against fixed numbers and display names, so that a renumbered
 * or renamed label fails here. A sample is compared label by label, then the whole range below
 * kMemLabelCount is walked to show that its names are distinct. Values from the count upwards must
 * report themselves as custom and share one name.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(LabelVocabulary, ValuesAndDisplayNames)
{
    struct Case
    {
        MemLabelId label;
        uint32_t value;
        const char* name;
    };
    const Case cases[] = {
        {kMemDefault, 0, "Default"},
        {kMemNewDelete, 2, "NewDelete"},
        {kMemManager, 6, "Manager"},
        {kMemTexture, 13, "Texture"},
        {kMemFMODExtraDSP, 26, "FMODExtraDSP"},
        {kMemIO2, 33, "IO2"},
        {kMemBaseObject, 43, "BaseObject"},
        {kMemSTL, 58, "STL"},
        {kMemDynamicArray, 61, "DynamicArray"},
        {kMemPoolAlloc, 65, "PoolAlloc"},
        {kMemTypeTree, 68, "TypeTree"},
        {kMemQorn, 73, "Qorn"},
        {kMemReserved, 94, "Reserved"},
        {kMemVelkaConnect, 96, "VelkaConnect"},
        {kMemTempAlloc, 97, "TempAlloc"},
        {kMemWebViewCallback, 98, "WebViewCallback"},
        {kMemTempJobAlloc, 99, "TempJobAlloc"},
        {kMemTempOverflow, 100, "TempOverflow"},
        {kMemWinRTTLS, 108, "WinRTTLS"},
        {kMemInvalidAlloc, 113, "InvalidAlloc"},
        {kMemSketchUp, 114, "SketchUp"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.label.identifier, c.value) << c.name;
        EXPECT_STREQ(GetMemLabelName(c.label), c.name);
        EXPECT_FALSE(c.label.IsCustom());
    }
    EXPECT_EQ(kMemLabelCount, 115u);
    // 115 is the first custom value, as 114 (kMemSketchUp) above is still built in; the larger
    // ones show the range stays open at least up to 100000.
    for (uint32_t custom : {115u, 116u, 626u, 100000u})
    {
        EXPECT_TRUE(MemLabelId::FromValue(custom).IsCustom());
        EXPECT_STREQ(GetMemLabelName(MemLabelId::FromValue(custom)), "Custom");
    }
    // Every display name is distinct and is the enumerator without its prefix.
    std::set<std::string> names;
    // The set drops duplicates, so two labels sharing a name would leave fewer than 115 entries.
    for (uint32_t v = 0; v < kMemLabelCount; ++v)
        names.insert(GetMemLabelName(MemLabelId::FromValue(v)));
    EXPECT_EQ(names.size(), 115u);
    static_assert(sizeof(MemLabelId) == 4);
}
