#include <gtest/gtest.h>
#include <unistd.h>

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

// The registry's entries run once per process, so the start-up sequence is
// checked in a freshly started copy of this test binary.
TEST(PersistentStartUp, ConverterTableComesEmptyFromStartUpAndGoesWithCleanup)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            if (SafeBinaryRead::HasConverterTable())
                failures |= 1;
            RunInitCallbacks();
            if (!SafeBinaryRead::HasConverterTable())
                failures |= 2;
            if (SafeBinaryRead::FindConverter("int", "float") != nullptr)
                failures |= 4;
            RunCleanupCallbacks();
            if (SafeBinaryRead::HasConverterTable())
                failures |= 8;
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PersistentStartUp, ManagerIsCreatedUnderManagerLabelAndInstalledUntilDestroyed)
{
    ASSERT_EQ(GetPersistentManagerPtr(), nullptr);
    PersistentManager* manager = CreatePersistentManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetPersistentManagerPtr(), manager);
    EXPECT_EQ(GetIPersistentManager(), manager);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(manager) % 16, 0u);
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(manager), GetMemoryManager().GetAllocator(kMemManager));
    // The path name space of the player's concrete manager is in place.
    EXPECT_EQ(manager->InsertPathName("Assets/A", true), 0);
    EXPECT_EQ(manager->InsertPathName("assets/a", false), 0);

    DestroyPersistentManager();
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    EXPECT_EQ(GetIPersistentManager(), nullptr);
    DestroyPersistentManager(); // nothing left to destroy
}
