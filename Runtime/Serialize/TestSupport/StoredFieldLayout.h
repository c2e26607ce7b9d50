#pragma once
// Checks the top-level fields of a stored layout against a table, for the
// tests that pin a class's serialized layout.
#include <gtest/gtest.h>

#include <cstddef>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

struct StoredFieldRow
{
    const char* name;
    const char* type;
    // Meta flags other than the alignment ones.
    UInt32 flags;
    bool aligns;
};

// The root's children, in order, are exactly the rows.
template<size_t N>
void ExpectStoredFields(const TypeTree& tree, const StoredFieldRow (&rows)[N])
{
    TypeTreeIterator field = tree.Root().Children();
    for (const StoredFieldRow& row : rows)
    {
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~UInt32(kAlignAfterField | kChildAligns), row.flags) << row.name;
        EXPECT_EQ((field.GetNode().m_MetaFlag & kAlignAfterField) != 0, row.aligns) << row.name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
}
