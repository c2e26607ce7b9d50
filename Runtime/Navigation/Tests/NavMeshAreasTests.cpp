// The area table: defaults, stored tables of any length in every file form,
// the obsolete "Default" name, look-ups by name and costs by index.
#include <string>

#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Tables reach a test in two ways: Load writes a stored one to a file and reads it back through
// the serializer, while MakeDefaults builds one in memory. Either way the test owns the object and
// ends it with DestroySingleObject.
class NavMeshAreasTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Filled before the base SetUp and cleared after the base TearDown, so the list holds for
        // the whole run of both and does not reach the next test.
        s_Unregistered = {126};
        ManagerTest::SetUp();
        // The class is added only once the base SetUp is done; Load and MakeDefaults both create
        // objects of it.
        AddObjectModelClasses({&RegisterClass_NavMeshAreas});
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }
    NavMeshAreas* Load(const StoredNavMeshAreas& stored, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeNavMeshAreasFile(stored, bigEndian, typeTrees), bytes);
        // The counter gives each load in a test a file of its own, areas0, then areas1 and so on,
        // so no load can pick up the bytes of an earlier one.
        const std::string path = m_Files.PathOf("areas" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<NavMeshAreas>(path, 1);
    }
    NavMeshAreas* MakeDefaults()
    {
        auto* areas = static_cast<NavMeshAreas*>(Object::Produce(CLASS_ID(NavMeshAreas), 0, kMemBaseObject, kObjectCreationLocked));
        // The defaults under test are the values that Reset leaves, so the table is not looked at
        // before this call.
        areas->Reset();
        return areas;
    }
    TemporaryFolder m_Files{"velka-navareas"};
    int m_Count = 0;
};

void ExpectDefault(const NavMeshAreas& areas, int i)
{
    const char* const names[3] = {"Walkable", "Not Walkable", "Jump"};
    // The array is indexed only for areas 0 to 2; from area 3 on the conditional picks the shared
    // name and never reads past the end.
    EXPECT_EQ(areas.GetArea(i).name, i < 3 ? names[i] : "") << "area " << i;
    EXPECT_EQ(areas.GetArea(i).cost, i == 2 ? 2.0f : 1.0f) << "area " << i;
}
} // namespace

TEST_F(NavMeshAreasTest, DefaultsAreWalkableNotWalkableJumpAndEmptyAreas)
{
    NavMeshAreas* areas = MakeDefaults();
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        ExpectDefault(*areas, i);
    DestroySingleObject(areas);
}

TEST_F(NavMeshAreasTest, StoredTablesOfAnyLengthFillAtMostThe32Areas)
{
    const struct
    {
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& form : forms)
        for (int count : {20, 32, 40})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " count " << count);
            // The counts lie below, at and above the table size. With 20 stored, areas 0 to 19
            // must match the file and 20 to 31 the defaults; with 40, entries 32 to 39 have no
            // area to go to and must be dropped without a message.
            const StoredNavMeshAreas stored = MakeStoredNavMeshAreas(count);
            LogCapture log;
            NavMeshAreas* areas = Load(stored, form.bigEndian, form.typeTrees);
            ASSERT_NE(areas, nullptr);
            EXPECT_TRUE(log.Messages().empty());
            for (int i = 0; i < kNavMeshAreaCount; ++i)
                if (i < count)
                {
                    EXPECT_EQ(areas->GetArea(i).name, stored.areas[size_t(i)].name) << "area " << i;
                    EXPECT_EQ(areas->GetArea(i).cost, stored.areas[size_t(i)].cost) << "area " << i;
                }
                else
                    ExpectDefault(*areas, i);
            DestroySingleObject(areas);
        }
}

TEST_F(NavMeshAreasTest, AStoredDefaultAreaZeroReadsAsWalkable)
{
    for (bool typeTrees : {true, false})
    {
        StoredNavMeshAreas stored = MakeStoredNavMeshAreas(32);
        stored.areas[0].name = "Default";
        // The same name at another index shows that the renaming goes by position as well as by
        // name.
        stored.areas[5].name = "Default";
        NavMeshAreas* areas = Load(stored, false, typeTrees);
        ASSERT_NE(areas, nullptr);
        EXPECT_EQ(areas->GetArea(0).name, "Walkable");
        // Only area 0 is renamed.
        EXPECT_EQ(areas->GetArea(5).name, "Default");
        DestroySingleObject(areas);
    }
}

TEST_F(NavMeshAreasTest, NamesAreFoundExactlyAndTheObsoleteDefaultWarns)
{
    const char* const kWarning = "The area name 'Default' is obsolete, please use 'Walkable' instead.";
    NavMeshAreas* defaults = MakeDefaults();
    StoredNavMeshAreas stored = MakeStoredNavMeshAreas(32);
    stored.areas[5].name = "Default";
    NavMeshAreas* withDefault = Load(stored, false, true);
    ASSERT_NE(withDefault, nullptr);
    struct Case
    {
        NavMeshAreas* areas;
        const char* name;
        int expected;
        bool warns;
    };
    // A look-up matches the whole name, case and trailing space included. "Default" is tried as an
    // ordinary name first: the table with a real "Default" gives 5 silently, and only the other
    // falls back to area 0 with the warning. The fallback does not work in reverse, so "Walkable"
    // is not found where area 0 has another name.
    const Case cases[] = {
        {defaults, "Walkable", 0, false},   {defaults, "walkable", -1, false}, {defaults, "Walkable ", -1, false},
        {defaults, "Jump", 2, false},       {defaults, "", 3, false},          {defaults, "Default", 0, true},
        {withDefault, "Default", 5, false}, {withDefault, "Ledge", 2, false},  {withDefault, "Walkable", -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.areas->GetAreaFromName(c.name), c.expected);
        EXPECT_EQ(log.Messages(), c.warns ? std::vector<std::string>{kWarning} : std::vector<std::string>{});
        // Counting by type as well proves that the text was logged as a warning; the check above
        // compares text alone.
        EXPECT_EQ(log.Messages(LogType_Warning).size(), c.warns ? 1u : 0u);
    }
    DestroySingleObject(defaults);
    DestroySingleObject(withDefault);
}

TEST_F(NavMeshAreasTest, CostsOutsideTheTableAreRefused)
{
    NavMeshAreas* areas = MakeDefaults();
    // The first and last valid indices are written first, so a bound that is off by one shows up
    // at either end.
    areas->SetAreaCost(31, 4.5f);
    areas->SetAreaCost(0, 0.25f);
    for (int index : {32, -1, 1000})
    {
        SCOPED_TRACE(index);
        LogCapture log;
        // As unsigned, -1 becomes 4294967295, so it is refused for being too large, just like 32
        // and 1000.
        areas->SetAreaCost(unsigned(index), 9.0f);
        EXPECT_EQ(areas->GetAreaCost(unsigned(index)), 0.0f);
        // One message comes from the refused write and one from the read, which also returns 0.
        EXPECT_EQ(log.Messages(), std::vector<std::string>(2, "Index out of bounds"));
        EXPECT_EQ(log.Messages(LogType_Error).size(), 2u);
    }
    // The whole table is read again to show that none of the refused writes of 9.0 landed in a
    // valid area: 31 and 0 keep the costs set above and the others their defaults.
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        EXPECT_EQ(areas->GetAreaCost(unsigned(i)), i == 31 ? 4.5f : i == 0 ? 0.25f : i == 2 ? 2.0f : 1.0f) << "area " << i;
    DestroySingleObject(areas);
}
