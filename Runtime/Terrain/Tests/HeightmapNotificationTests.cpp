// The heightmap's changes reach the users of its TerrainData with the flags
// of each kind of change.
#include <string>
#include <vector>

#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// The handler is a lambda without captures, so what it sees has to go to a global. The vector
// outlives a test, which is why SetUp empties it.
std::vector<int> g_Flags;

class HeightmapNotificationTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses(
            {&RegisterClass_TerrainData, [] { RegisterSceneTestClass(CLASS_ID(Terrain), &TestComponent<218>::Produce); }});
        Velka::DerivationOrder::Build();
        m_Previous = SetTerrainChangedHandler([](Component&, TerrainChangedFlags flags, int) { g_Flags.push_back(int(flags)); });
        g_Flags.clear();
    }
    void TearDown() override
    {
        // The old handler goes back before the scene is torn down, so nothing destroyed there can
        // still append to g_Flags.
        SetTerrainChangedHandler(m_Previous);
        SceneTest::TearDown();
    }
    TerrainChangedHandler m_Previous = nullptr;
};
} // namespace

TEST_F(HeightmapNotificationTest, EachChangeTellsTheUsersWithItsFlags)
{
    auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    GameObject* user = NewGameObject("terrain");
    Add(*user, CLASS_ID(Terrain), "t");
    data->AddUser(user);
    Heightmap& map = data->GetHeightmap();
    EXPECT_EQ(map.GetTerrainData(), data);

    map.SetResolution(33);
    const float v = 0.25f;
    map.SetHeights(1, 1, 1, 1, &v, true);
    map.SetHeights(1, 1, 1, 1, &v, false);
    map.SetThickness(map.GetThickness());
    map.SetThickness(map.GetThickness() + 1.0f);
    map.SetSize(Vector3f(100, 20, 100));
    // Six calls give five entries: a thickness set to its own value tells nobody. The delayed edit
    // sends 4; the immediate edit and the changes of resolution, thickness and size send 1.
    EXPECT_EQ(g_Flags, (std::vector<int>{1, 4, 1, 1, 1}));
}
