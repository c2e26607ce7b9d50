/*
 * Checks that constant rows can write values into a struct of hooks and take them out again. The
 * state lives in one static table, which the fixture resets around each test because it outlives
 * them. Uninstalling must clear only entries that still hold the row's own value.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/HookTable.h"

namespace
{
struct RowsProbeHooks
{
    int (*first)() = nullptr;
    struct
    {
        int (*inner)() = nullptr;
    } nested;
    const int* value = nullptr;
};

RowsProbeHooks s_ProbeHooks;
const RowsProbeHooks& GetRowsProbeHooks() { return s_ProbeHooks; }
void SetRowsProbeHooks(const RowsProbeHooks& hooks) { s_ProbeHooks = hooks; }
} // namespace

VELKA_HOOK_TABLE_ACCESS(RowsProbeHooks, GetRowsProbeHooks, SetRowsProbeHooks);

namespace
{
int One() { return 1; }
int Two() { return 2; }
int Other() { return 3; }
const int kAnswer = 42;

constexpr HookRow kProbeRows[] = {
    VELKA_HOOK_ROW(RowsProbeHooks, first, &One),
    VELKA_HOOK_ROW(RowsProbeHooks, nested.inner, &Two),
    VELKA_HOOK_ROW(RowsProbeHooks, value, &kAnswer),
};

class HookRowsTest : public ::testing::Test
{
protected:
    void SetUp() override { s_ProbeHooks = RowsProbeHooks{}; }
    void TearDown() override { s_ProbeHooks = RowsProbeHooks{}; }
};

TEST_F(HookRowsTest, InstallingFillsEveryRowsEntryAndSaysWhereItIs)
{
    InstallHookRows(HookRows(kProbeRows));
    ASSERT_NE(s_ProbeHooks.first, nullptr);
    ASSERT_NE(s_ProbeHooks.nested.inner, nullptr);
    EXPECT_EQ(s_ProbeHooks.first(), 1);
    EXPECT_EQ(s_ProbeHooks.nested.inner(), 2);
    EXPECT_EQ(s_ProbeHooks.value, &kAnswer);
    for (const HookRow& row : kProbeRows)
        EXPECT_TRUE(row.installed()) << row.entry;
    // Row 1 is the nested one: its entry name keeps the dotted path, and its offset counts from
    // the start of the outer struct.
    EXPECT_STREQ(kProbeRows[1].table, "RowsProbeHooks");
    EXPECT_STREQ(kProbeRows[1].entry, "nested.inner");
    EXPECT_EQ(kProbeRows[1].offset, offsetof(RowsProbeHooks, nested.inner));
}

TEST_F(HookRowsTest, InstallingTwiceAndUninstallingTwiceLeaveTheTableAsItWas)
{
    InstallHookRows(HookRows(kProbeRows));
    // The second install finds the rows' own values in place; it must not take them for earlier
    // contents to put back, so the end state is null.
    InstallHookRows(HookRows(kProbeRows));
    UninstallHookRows(HookRows(kProbeRows));
    UninstallHookRows(HookRows(kProbeRows));
    EXPECT_EQ(s_ProbeHooks.first, nullptr);
    EXPECT_EQ(s_ProbeHooks.nested.inner, nullptr);
    EXPECT_EQ(s_ProbeHooks.value, nullptr);
    for (const HookRow& row : kProbeRows)
        EXPECT_FALSE(row.installed()) << row.entry;
}

TEST_F(HookRowsTest, UninstallingKeepsAValueAnotherLibraryPutThereLater)
{
    InstallHookRows(HookRows(kProbeRows));
    // Stands in for a later owner of the entry: uninstalling leaves it alone but clears
    // nested.inner, which still holds &Two.
    s_ProbeHooks.first = &Other;
    UninstallHookRows(HookRows(kProbeRows));
    EXPECT_EQ(s_ProbeHooks.first, &Other);
    EXPECT_EQ(s_ProbeHooks.nested.inner, nullptr);
    EXPECT_FALSE(kProbeRows[0].installed());
}
} // namespace
