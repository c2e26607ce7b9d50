#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// The registry is one process-wide table, so every test runs its scenario in a
// forked child: the child writes what it observed to a pipe and leaves with
// _exit, the parent compares text and exit status.
namespace
{
int g_Fd = -1;

// userData carries a one-character tag; init writes "I<tag>", cleanup "C<tag>".
void TaggedInit(void* userData)
{
    char text[3] = {'I', static_cast<char>(reinterpret_cast<intptr_t>(userData)), 0};
    WriteToDescriptor(g_Fd, text);
}
void TaggedCleanup(void* userData)
{
    char text[3] = {'C', static_cast<char>(reinterpret_cast<intptr_t>(userData)), 0};
    WriteToDescriptor(g_Fd, text);
}
void* Tag(char c) { return reinterpret_cast<void*>(static_cast<intptr_t>(c)); }

// The table already holds the registrations of the libraries linked into this
// executable; they run in the child too. Only our tagged entries write.
TEST(InitializeAndCleanup, InitsRunByOrderAndCleanupsInReverse)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, 2, Tag('c'));
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -1, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, 0, Tag('b'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IaIbIc|CcCbCa");
}

TEST(InitializeAndCleanup, SecondRunInitsOnlyNewEntries)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 1, Tag('a'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        // A lower order than an entry already done: sorted in front, yet only
        // the new entry runs.
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, -1, Tag('b'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        RunInitCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "Ia|Ib|");
}

void RegisteringInit(void* userData)
{
    TaggedInit(userData);
    // Appended after the sorted part and run in this same walk, in
    // registration order, whatever their order values.
    AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -5, Tag('x'));
    AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, -6, Tag('y'));
}

TEST(InitializeAndCleanup, EntriesRegisteredDuringTheWalkRunInTheSameWalk)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(RegisteringInit, nullptr, 1, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 2, Tag('b'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IaIbIxIy|CyCx");
}

TEST(InitializeAndCleanup, NullInitStillCleanedAndNullCleanupSkipped)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(nullptr, TaggedCleanup, 0, Tag('a'));
        AddInitAndCleanupCallbacks(TaggedInit, nullptr, 0, Tag('b'));
        // Cleanups run even when the inits never ran.
        RunCleanupCallbacks();
        WriteToDescriptor(fd, "|");
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "Ca|Ib|Ca");
}

TEST(InitializeAndCleanup, RegistrationBeyondTheTableExitsWith255)
{
    // The child reports each registration that returned; the one that finds
    // the table full never returns and the parent sees exit code -1 as 255.
    ChildProcessResult r = RunInChildProcess([](int fd) {
        for (int i = 0; i < kMaxInitAndCleanupEntries + 1; ++i)
        {
            AddInitAndCleanupCallbacks(nullptr, nullptr, 0, nullptr);
            WriteToDescriptor(fd, "+");
        }
        WriteToDescriptor(fd, "table did not fill");
    });
    EXPECT_EQ(r.exitStatus, 255);
    ASSERT_EQ(r.output.find_first_not_of('+'), std::string::npos) << r.output;
    // This executable's own static registrations take the first slots; the
    // player registers 67 in all, a test binary only a subset of them.
    size_t accepted = r.output.size();
    EXPECT_LE(accepted, static_cast<size_t>(kMaxInitAndCleanupEntries));
    EXPECT_GE(accepted, static_cast<size_t>(kMaxInitAndCleanupEntries - 67));
}

// Holders: the object's life between its Create and Destroy callbacks.
struct HeldObject
{
    HeldObject() { ++s_Alive; }
    ~HeldObject() { --s_Alive; }
    int value = 7;
    static inline int s_Alive = 0;
};

// Set up during static construction, as the engine's holders are; the
// memory manager may not exist yet, and the label constant is already there.
StaticInstanceHolder<HeldObject> g_EarlyHolder(kMemManager, "", "", 0);
StaticInstanceHolder<HeldObject> g_NamedHolder(kMemShader, "An area name of forty characters, cut.!!", "Managers", 1);

TEST(StaticInstanceHolder, RecordsItsSetUpAndCutsNamesTo31Characters)
{
    EXPECT_EQ(g_EarlyHolder.instance, nullptr);
    EXPECT_EQ(g_EarlyHolder.label, kMemManager);
    EXPECT_EQ(g_EarlyHolder.alignment, 16);
    EXPECT_STREQ(g_EarlyHolder.areaName, "");
    EXPECT_STREQ(g_EarlyHolder.objectName, "");
    EXPECT_EQ(g_NamedHolder.label, kMemShader);
    EXPECT_STREQ(g_NamedHolder.areaName, "An area name of forty character");
    EXPECT_EQ(std::strlen(g_NamedHolder.areaName), 31u);
    EXPECT_STREQ(g_NamedHolder.objectName, "Managers");
}

TEST(StaticInstanceHolder, CreateMakesOnceAndDestroyFreesOnce)
{
    ASSERT_EQ(HeldObject::s_Alive, 0);
    StaticInstanceHolder<HeldObject>::Destroy(&g_EarlyHolder); // never made: nothing
    EXPECT_EQ(HeldObject::s_Alive, 0);
    for (StaticInstanceHolder<HeldObject>* holder : {&g_EarlyHolder, &g_NamedHolder})
    {
        StaticInstanceHolder<HeldObject>::Create(holder);
        HeldObject* made = holder->instance;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->value, 7);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
        EXPECT_EQ(holder->Get(), made) << "a second Create keeps the object";
        EXPECT_EQ(HeldObject::s_Alive, 1);
        StaticInstanceHolder<HeldObject>::Destroy(holder);
        EXPECT_EQ(holder->instance, nullptr);
        EXPECT_EQ(HeldObject::s_Alive, 0);
        StaticInstanceHolder<HeldObject>::Destroy(holder);
        EXPECT_EQ(HeldObject::s_Alive, 0) << "twice frees once";
    }
}

TEST(StaticInstanceHolder, InitCallbacksCreateInOrderAndCleanupsDestroy)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(
            // Order 0: the order-1 holder is not made yet.
            [](void*) { WriteToDescriptor(g_Fd, g_NamedHolder.instance == nullptr ? "0" : "x"); }, nullptr, 0, nullptr);
        RunInitCallbacks();
        WriteToDescriptor(fd, g_EarlyHolder.instance != nullptr && g_NamedHolder.instance != nullptr ? "1" : "y");
        RunCleanupCallbacks();
        WriteToDescriptor(fd,
                          g_EarlyHolder.instance == nullptr && g_NamedHolder.instance == nullptr && HeldObject::s_Alive == 0 ? "2" : "z");
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "012");
}
}

// Rows of the process-statics table take their order value from the table
// and, among equal order values, their place in it, whatever the order of
// registration; entries outside the table come after the rows of their order
// value. The rows used here are owned by libraries this executable does not
// link, so nothing else registers them.
TEST(InitializeAndCleanup, TableRowsRunInTableOrderAndOthersAfterThem)
{
    static_assert(ProcessStatic::ObjectRegistry < ProcessStatic::SceneManager);
    static_assert(ProcessStatic::SceneManager < ProcessStatic::AssetBundleManager);
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(TaggedInit, TaggedCleanup, 0, Tag('u'));
        AddInitAndCleanupCallbacks(ProcessStatic::AssetBundleManager, TaggedInit, TaggedCleanup, Tag('a'));
        AddInitAndCleanupCallbacks(ProcessStatic::SceneManager, TaggedInit, TaggedCleanup, Tag('s'));
        AddInitAndCleanupCallbacks(ProcessStatic::ObjectRegistry, TaggedInit, TaggedCleanup, Tag('o'));
        AddInitAndCleanupCallbacks(ProcessStatic::DefaultPassContext, TaggedInit, TaggedCleanup, Tag('d'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IdIoIsIuIa|CaCuCsCoCd");
}

// A row that registers when first used, after start-up, is cleaned up before
// everything registered earlier, as a function-local static would be.
TEST(InitializeAndCleanup, ARowRegisteredAfterStartUpIsCleanedUpFirst)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(ProcessStatic::ObjectRegistry, TaggedInit, TaggedCleanup, Tag('o'));
        AddInitAndCleanupCallbacks(ProcessStatic::AssetBundleManager, TaggedInit, TaggedCleanup, Tag('a'));
        RunInitCallbacks();
        WriteToDescriptor(fd, "|");
        AddInitAndCleanupCallbacks(ProcessStatic::PlayerDataFolder, nullptr, TaggedCleanup, Tag('p'));
        RunCleanupCallbacks();
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "IoIa|CpCaCo");
}

// Told of each run just before it happens, with the entry's row.
TEST(InitializeAndCleanup, TheObserverSeesEachRunWithItsRow)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        g_Fd = fd;
        AddInitAndCleanupCallbacks(ProcessStatic::SceneManager, TaggedInit, TaggedCleanup, Tag('s'));
        SetInitAndCleanupObserver([](int row, bool init) {
            if (row == static_cast<int>(ProcessStatic::SceneManager))
                WriteToDescriptor(g_Fd, init ? "<i>" : "<c>");
        });
        RunInitCallbacks();
        RunCleanupCallbacks();
        SetInitAndCleanupObserver(nullptr);
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "<i>Is<c>Cs");
}

// A holder under a row takes the row's order value; a row of the holder form
// makes its object at start-up, one of the no-init form only on first use.
StaticInstanceHolder<HeldObject> g_RowHolder(ProcessStatic::GUIEventManager, kMemManager, "", "");
StaticInstanceHolder<HeldObject> g_NoInitRowHolder(ProcessStatic::VertexFormatCache, kMemManager, "", "");

TEST(StaticInstanceHolder, AHolderUnderARowIsMadeAtStartUpUnlessTheRowHasNoInit)
{
    ChildProcessResult r = RunInChildProcess([](int fd) {
        RunInitCallbacks();
        WriteToDescriptor(fd, g_RowHolder.instance != nullptr ? "made " : "missing ");
        WriteToDescriptor(fd, g_NoInitRowHolder.instance == nullptr ? "waits " : "made-early ");
        WriteToDescriptor(fd, g_NoInitRowHolder.Get() != nullptr ? "first-use " : "no-first-use ");
        RunCleanupCallbacks();
        WriteToDescriptor(fd, g_RowHolder.instance == nullptr && g_NoInitRowHolder.instance == nullptr ? "freed" : "kept");
    });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "made waits first-use freed");
}
