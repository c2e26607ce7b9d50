// TerrainData users: the sorted users list and the order and form of change
// notifications (terrain handler first, then the message with the flags).
#include <algorithm>
#include <random>

#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Both notification routes, the terrain handler and the message to components, write text lines
// into the one g_Journal, so a test can check their order relative to each other by comparing a
// list of strings. Tests clear the journal just before the calls they check.
class TerrainUsersTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses(
            {&RegisterClass_TerrainData, [] { RegisterSceneTestClass(CLASS_ID(Terrain), &TestComponent<218>::Produce); }});
        // The terrain stand-in joins the derivation order that component queries use.
        Velka::DerivationOrder::Build();
        // The handler is set through a free function and outlives the fixture, so the one it
        // replaces is kept here and TearDown puts it back; otherwise RecordHandler would stay
        // installed for later tests.
        m_Previous = SetTerrainChangedHandler(&RecordHandler);
    }
    void TearDown() override
    {
        SetTerrainChangedHandler(m_Previous);
        SceneTest::TearDown();
    }
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(TerrainCollider), kTerrainChanged, &RecordMessage, kMessageDataInt);
    }
    static void RecordMessage(Object* receiver, int, MessageData& data)
    {
        g_Journal.push_back("message " + LabelOf(*receiver) + " " + std::to_string(int(data.m_Data)) + " type " +
                            std::to_string(data.m_Type));
    }
    static void RecordHandler(Component& terrain, TerrainChangedFlags flags, int treeIndex)
    {
        g_Journal.push_back("handler " + LabelOf(terrain) + " " + std::to_string(int(flags)) + " tree " + std::to_string(treeIndex));
    }
    static TerrainData* NewTerrainData()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        return data;
    }

    TerrainChangedHandler m_Previous = nullptr;
};
} // namespace

TEST_F(TerrainUsersTest, UsersStaySortedWithoutDuplicatesThroughAnySequence)
{
    TerrainData* data = NewTerrainData();
    std::vector<GameObject*> objects;
    for (int i = 0; i < 12; ++i)
        objects.push_back(NewGameObject(("go" + std::to_string(i)).c_str()));
    // The fixed seed makes a failing step repeat on every run.
    std::mt19937 random(7);
    // The model is a std::set of ids: sorted and free of duplicates by itself, so comparing
    // element by element checks both properties of the users list.
    std::set<int> expected;
    for (int step = 0; step < 400; ++step)
    {
        GameObject* go = objects[random() % objects.size()];
        const int id = go->GetInstanceID();
        // One step in three removes. Membership therefore settles around 8 of the 12 objects, and
        // both repeated adds and removals of non-users keep occurring.
        if (random() % 3 == 0)
        {
            // The erase updates the model and also supplies the expected result: it returns 1 only
            // if the id was listed.
            EXPECT_EQ(data->RemoveUser(go), expected.erase(id) == 1);
        }
        else
        {
            data->AddUser(go);
            expected.insert(id);
        }
        ASSERT_EQ(std::vector<int>(data->GetUsers().begin(), data->GetUsers().end()), std::vector<int>(expected.begin(), expected.end()));
        for (GameObject* probe : objects)
            ASSERT_EQ(data->HasUser(probe), expected.count(probe->GetInstanceID()) == 1);
    }
}

TEST_F(TerrainUsersTest, AddingTwiceKeepsOneAndRemovingANonUserChangesNothing)
{
    TerrainData* data = NewTerrainData();
    GameObject* a = NewGameObject("a");
    GameObject* b = NewGameObject("b");
    data->AddUser(a);
    data->AddUser(a);
    EXPECT_EQ(data->GetUsers().size(), 1u);
    EXPECT_FALSE(data->RemoveUser(b));
    EXPECT_EQ(data->GetUsers().size(), 1u);
    EXPECT_TRUE(data->RemoveUser(a));
    // A second removal fails only if the double add stored a single entry.
    EXPECT_FALSE(data->RemoveUser(a));
    EXPECT_FALSE(data->HasUser(a));
}

TEST_F(TerrainUsersTest, NotificationsGoInIdOrderTerrainFirstThenTheMessage)
{
    TerrainData* data = NewTerrainData();
    GameObject* terrainObject = NewGameObject("terrain");
    Add(*terrainObject, CLASS_ID(Terrain), "t");
    Add(*terrainObject, CLASS_ID(TerrainCollider), "tc");
    // A user with only a collider receives only the message.
    GameObject* colliderObject = NewGameObject("collider");
    Add(*colliderObject, CLASS_ID(TerrainCollider), "c");
    GameObject* gone = NewGameObject("gone");
    // Users are added in a different order from their creation, so the journal can't match merely
    // by following insertion.
    data->AddUser(colliderObject);
    data->AddUser(gone);
    data->AddUser(terrainObject);
    // The id is read while the object still exists; the pointer must not be used after the
    // destruction below.
    const int goneID = gone->GetInstanceID();
    DestroySingleObject(gone);

    g_Journal.clear();
    data->NotifyUsers(kTerrainChangedFlushAll);
    data->NotifyUsersOfTree(3);

    std::vector<std::string> expected;
    // The expected order is taken from the actual ids, so the test doesn't depend on whether later
    // objects get higher or lower ones.
    const bool terrainFirst = terrainObject->GetInstanceID() < colliderObject->GetInstanceID();
    auto terrainLines = [](int flags, int tree) {
        return std::vector<std::string>{"handler t " + std::to_string(flags) + " tree " + std::to_string(tree),
                                        "message tc " + std::to_string(flags) + " type 100000"};
    };
    // NotifyUsers reports flags 8 with tree -1, and NotifyUsersOfTree(3) reports flags 2 with tree
    // 3. The tree index reaches only the handler; the message carries just the flags.
    for (auto [flags, tree] : {std::pair{8, -1}, std::pair{2, 3}})
    {
        std::vector<std::string> t = terrainLines(flags, tree);
        std::vector<std::string> c{"message c " + std::to_string(flags) + " type 100000"};
        // Each notification finishes all its users before the next begins, so this block repeats
        // per pair.
        for (const std::string& line : terrainFirst ? t : c)
            expected.push_back(line);
        for (const std::string& line : terrainFirst ? c : t)
            expected.push_back(line);
    }
    EXPECT_EQ(g_Journal, expected);
    // The user that resolves to nothing stays listed.
    EXPECT_TRUE(std::binary_search(data->GetUsers().begin(), data->GetUsers().end(), goneID));
}

TEST_F(TerrainUsersTest, CleanupTellsTheUsersFirst)
{
    TerrainData* data = NewTerrainData();
    GameObject* collider = NewGameObject("collider");
    Add(*collider, CLASS_ID(TerrainCollider), "c");
    data->AddUser(collider);
    g_Journal.clear();
    data->MainThreadCleanup();
    // Comparing the whole journal also proves that the collider is told exactly once and that no
    // handler line appears for a user without a Terrain.
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"message c 256 type 100000"}));
}
