// Canvas drawing: the overlay projection, nested canvases at their batches'
// places, world and camera canvases handed to the cameras as one-frame
// renderers (priorities, layer, sorting value, skipped cameras), the global
// depth-test mode and the overlay viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Tests/CanvasBatchTestSupport.h"

// Fixture for what canvases hand over once their batches are built. A test makes canvases and
// quads, calls UpdateAll, has the canvas manager submit or render, then reads the renderer lists,
// the pass properties or the device log. Submitting without an update would find no batches for
// the new quads.
class CanvasDrawingTest : public CanvasBatchUpdateTest
{
protected:
    void SetUp() override
    {
        CanvasBatchUpdateTest::SetUp();
        CreateJobQueue(2);
        m_Mesh = MakeQuadMesh();
    }
    void TearDown() override
    {
        // The scene list outlives a test, so it is emptied here, and before the mesh and materials
        // go, as its renderers still refer to them. The base fixture is taken down last, in
        // reverse of SetUp.
        ClearSceneIntermediateRenderers();
        DestroySingleObject(m_Mesh);
        for (Velka::Material* m : m_Materials)
            DestroySingleObject(m);
        CanvasBatchUpdateTest::TearDown();
    }

    // Makes materials on demand up to the index asked for, so the same index gives the same
    // material throughout a test. The fixture owns them and destroys them in TearDown.
    Velka::Material* Material(size_t i)
    {
        while (m_Materials.size() <= i)
            m_Materials.push_back(MakeMaterial());
        return m_Materials[i];
    }

    // The scene's canvas renderers: (material, priority) in list order.
    static std::vector<std::pair<int, int>> SceneCanvasRenderers()
    {
        std::vector<std::pair<int, int>> out;
        IntermediateRenderers& list = GetSceneIntermediateRenderers();
        for (size_t i = 0; i < list.size(); ++i)
        {
            IntermediateRenderer* r = list.GetRenderer(i);
            out.emplace_back(r->GetMaterial(0).GetInstanceID(), int(r->GetDistanceSortPriority()));
        }
        return out;
    }

    // Reads the value straight from the bytes of the default pass's property sheet, at the offset
    // found for the name. A result of -1 means the property has not been set there.
    static float GUIZTestMode()
    {
        Corvex::FastPropertyName name;
        name.index = Corvex::PropertyNameToIndex("velka_GUIZTestMode");
        const Corvex::PropertySheet& sheet = GetDefaultPassContext().properties;
        const int offset = sheet.FindFloatOffset(name);
        float value = -1;
        if (offset >= 0)
            std::memcpy(&value, sheet.GetData().data() + offset, sizeof(float));
        return value;
    }

    Mesh* m_Mesh = nullptr;
    std::vector<Velka::Material*> m_Materials;
};

TEST_F(CanvasDrawingTest, OverlayMatrixMapsRootSpaceToScreenPixels)
{
    // The screen size is set before the canvas is made. The origin maps to (-1, -1) and (640, 480)
    // to (1, 1); for the third point, 320 / 640 * 2 - 1 = 0 and 120 / 480 * 2 - 1 = -0.5.
    s_ScreenWidth = 640;
    s_ScreenHeight = 480;
    Canvas* canvas = MakeCanvas("canvas");
    const Matrix4x4f m = canvas->GetOverlayMatrix();
    const struct
    {
        Vector3f point;
        float x, y;
    } cases[] = {{{0, 0, 0}, -1, -1}, {{640, 480, 0}, 1, 1}, {{320, 120, 0}, 0, -0.5f}};
    for (const auto& c : cases)
    {
        const Vector3f ndc = m.MultiplyPoint3(c.point);
        EXPECT_FLOAT_EQ(ndc.x, c.x) << c.point.x;
        EXPECT_FLOAT_EQ(ndc.y, c.y) << c.point.y;
    }
}

TEST_F(CanvasDrawingTest, WorldCanvasesGoToEveryCameraInListOrder)
{
    std::vector<Canvas*> canvases;
    for (int c = 0; c < 3; ++c)
    {
        canvases.push_back(MakeCanvas("world"));
        MakeQuad(canvases.back(), m_Mesh, 0, Material(0));
        MakeQuad(canvases.back(), m_Mesh, 20, Material(1));
    }
    // Only the second canvas changes layer, so with two renderers per canvas the layer must appear
    // at positions 2 and 3 and not at 0.
    canvases[1]->GetGameObject().SetLayer(8);
    UpdateAll();
    GetCanvasManager()->SubmitWorldSpaceCanvases();
    EXPECT_EQ(GUIZTestMode(), 4.0f);
    // Each canvas's batches in material order (the quads do not overlap);
    // priorities run on across canvases.
    const int a = std::min(Material(0)->GetInstanceID(), Material(1)->GetInstanceID());
    // Batches sort by material instance ID, and the order of creation does not say which of the
    // two IDs is smaller, so the expectation is written with the minimum and maximum.
    const int b = std::max(Material(0)->GetInstanceID(), Material(1)->GetInstanceID());
    EXPECT_EQ(SceneCanvasRenderers(), (std::vector<std::pair<int, int>>{{a, 1}, {b, 2}, {a, 3}, {b, 4}, {a, 5}, {b, 6}}));
    IntermediateRenderers& list = GetSceneIntermediateRenderers();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.GetRenderer(0)->GetLayer(), 0);
    EXPECT_EQ(list.GetRenderer(2)->GetLayer(), 8);
    EXPECT_EQ(list.GetRenderer(3)->GetLayer(), 8);
    const auto* renderer = static_cast<CanvasBatchIntermediateRenderer*>(list.GetRenderer(0));
    EXPECT_EQ(renderer->GetSubBatches().size(), 1u);
    // Default layer and order: both halves at 0x8000.
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x80008000u);
}

TEST_F(CanvasDrawingTest, NestedCanvasesAreHandedOverAtTheirPlace)
{
    Canvas* root = MakeCanvas("root");
    MakeQuad(root, m_Mesh, 0, Material(0));
    Canvas* nested = MakeCanvas("nested", root);
    MakeQuad(nested, m_Mesh, 0, Material(1));
    // Comes after the nested canvas, so the root's two quads lie on either side of it. They do not
    // overlap, yet the nested canvas splits them into separate batches, and the expected order
    // holds whatever the material IDs are.
    MakeQuad(root, m_Mesh, 40, Material(2));
    UpdateAll();
    GetCanvasManager()->SubmitWorldSpaceCanvases();
    EXPECT_EQ(SceneCanvasRenderers(),
              (std::vector<std::pair<int, int>>{
                  {Material(0)->GetInstanceID(), 1}, {Material(1)->GetInstanceID(), 2}, {Material(2)->GetInstanceID(), 3}}));
}

TEST_F(CanvasDrawingTest, SortingValueCarriesLayerAndOrderOffsetBy0x8000)
{
    Tags();
    Canvas* canvas = MakeCanvas("world");
    // "Back" comes before "Default": its value is -1.
    canvas->SetSortingLayerID(7);
    canvas->SetSortingOrder(-5);
    MakeQuad(canvas, m_Mesh, 0);
    UpdateAll();
    GetCanvasManager()->SubmitWorldSpaceCanvases();
    IntermediateRenderers& list = GetSceneIntermediateRenderers();
    ASSERT_EQ(list.size(), 1u);
    // The layer value is in the high half and the order in the low half, each with 0x8000 added so
    // that negative values compare below positive ones when unsigned: -1 gives 0x7FFF and -5 gives
    // 0x7FFB.
    const uint32_t value = list.GetRenderer(0)->GetGlobalLayeringData();
    EXPECT_EQ(value >> 16, 0x7FFFu);
    EXPECT_EQ(value & 0xFFFF, 0x7FFBu);
}

TEST_F(CanvasDrawingTest, CameraCanvasesFollowTheirCamera)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    Camera* camera = eye->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("screen");
    canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    canvas->SetCamera(camera);
    MakeQuad(canvas, m_Mesh, 0);
    UpdateAll();
    ASSERT_EQ(canvas->GetRenderMode(), kRenderModeScreenSpaceCamera);
    CanvasManager& manager = *GetCanvasManager();

    manager.SubmitCameraCanvases();
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 1u);
    EXPECT_EQ(GetSceneIntermediateRenderers().size(), 0u);
    // Submitted renderers stay in the camera's list until cleared; without this the next check
    // would count the one from the first submission.
    ClearCameraIntermediateRenderers(*camera);

    // Disabled, the hook skips it; rendering that camera on demand does not.
    camera->SetEnabled(false);
    manager.SubmitCameraCanvases();
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 0u);
    manager.SubmitCanvasesForCamera(*camera);
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 1u);
    ClearCameraIntermediateRenderers(*camera);
    DestroyObjectHighLevel(eye, true);
}

TEST_F(CanvasDrawingTest, EmptyCanvasesHandNothingAndOverlaysSetTheirViewport)
{
    s_ScreenWidth = 640;
    s_ScreenHeight = 480;
    Canvas* empty = MakeCanvas("empty");
    Canvas* overlay = MakeCanvas("overlay");
    overlay->SetRenderMode(kRenderModeScreenSpaceOverlay);
    MakeQuad(overlay, m_Mesh, 0);
    UpdateAll();
    GetCanvasManager()->SubmitWorldSpaceCanvases();
    EXPECT_EQ(GetSceneIntermediateRenderers().size(), 0u);
    // After an update even a canvas with nothing to draw has batch data; it is the list of batches
    // in it that is empty.
    ASSERT_NE(empty->GetBatchData(), nullptr);
    EXPECT_TRUE(empty->GetBatchData()->batches.empty());

    // Drops what the device logged during setup and update, so that the first line checked below
    // is the first command of the overlay pass.
    m_Device.ClearLog();
    GetCanvasManager()->RenderOverlays();
    EXPECT_EQ(GUIZTestMode(), 8.0f);
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "SetViewport 0 0 640 480");
}

// A camera rendered on demand brings the canvases up to date itself (no
// frame update ran since the quad was made) and takes its own canvas even
// while disabled.
TEST_F(CanvasDrawingTest, CameraRenderedOnDemandUpdatesAndTakesItsCanvases)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    Camera* camera = eye->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("screen");
    canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    canvas->SetCamera(camera);
    camera->SetEnabled(false);
    CanvasRenderer* quad = MakeQuad(canvas, m_Mesh, 0);
    // A depth of -1 shows that no update has reached the quad yet, so the change to 0 below can
    // only come from the on-demand update.
    ASSERT_EQ(quad->GetRelativeDepth(), -1);

    CanvasUpdateForStandaloneRender(*camera);
    EXPECT_EQ(quad->GetRelativeDepth(), 0);
    // The canvas goes to the list of its own camera and not to the scene's, which would show it to
    // every camera.
    CanvasSubmitForStandaloneRender(*camera);
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 1u);
    EXPECT_EQ(GetSceneIntermediateRenderers().size(), 0u);
    ClearCameraIntermediateRenderers(*camera);
    DestroyObjectHighLevel(eye, true);
}
