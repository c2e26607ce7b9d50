// Canvas renderers: setters that only raise bits, the records a canvas's
// hierarchy walk makes and numbers, syncing once per update, geometry
// counts, materials, bounds, and renderers that go while queued.
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "TestSupport/LogCapture.h"

class CanvasRendererTest : public CanvasTest
{
protected:
    // These classes have to be registered because the tests produce meshes, materials and textures
    // by class ID.
    void AddTestClasses() override
    {
        AddObjectModelClasses({&RegisterClass_Mesh, &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D,
                               &RegisterClass_Cubemap});
    }

    // Sub-mesh s holds the triangle (s, s + 1, s + 2).
    static Mesh* MakeMesh(int subMeshCount)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        // The last triangle starts at subMeshCount - 1 and ends at subMeshCount + 1, so two more
        // vertices than sub-meshes are needed. Seven sub-meshes use nine.
        mesh->ResizeVertices(uint32_t(subMeshCount + 2), 0x01);
        // Zeroed so that the bounds computed below do not depend on whatever the memory held.
        std::memset(mesh->GetVertexDataPointer(), 0, mesh->GetVertexDataSize());
        std::vector<std::vector<uint16_t>> indices;
        std::vector<GfxPrimitiveType> topologies;
        for (int s = 0; s < subMeshCount; ++s)
        {
            indices.push_back({uint16_t(s), uint16_t(s + 1), uint16_t(s + 2)});
            topologies.push_back(kPrimitiveTriangles);
        }
        mesh->SetSubMeshes(indices, topologies);
        mesh->RecalculateBounds();
        return mesh;
    }
    // The material belongs to no game object, so the caller destroys it.
    static Velka::Material* MakeMaterial()
    {
        return static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    }
    // Needs a renderer that a hierarchy walk has already linked, since the handle's list and index
    // are used unchecked. The reference points into the canvas's record vector and may dangle once
    // an update rebuilds it, so fetch it again after UpdateAll.
    static const CanvasRenderRecord& MainRecord(const CanvasRenderer& renderer)
    {
        const CanvasRecordHandle& h = renderer.GetMainHandle();
        return h.list->records[size_t(h.recordIndex)];
    }
};

TEST_F(CanvasRendererTest, SettersOnlyRaiseBitsAndQueueOnce)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    UpdateAll();
    ASSERT_EQ(renderer->GetPendingChanges(), 0);
    struct Row
    {
        const char* what;
        void (*change)(CanvasRenderer&);
        // The exact set of bits expected, not a minimum. Zero means the call must not queue the
        // renderer either.
        uint16_t bits;
    };
    // The rows run in order on one renderer, so each "same" row repeats the state left by the row
    // before it. Setting the same colour still raises its bits because SetColor does not compare,
    // and so does SetMesh with null on a renderer that never had a mesh. Clipping, culling and the
    // material count do compare.
    const Row rows[] = {
        {"same colour", [](CanvasRenderer& r) { r.SetColor(r.GetColor()); }, kSyncColor | kSyncRebuildsBatches},
        {"alpha", [](CanvasRenderer& r) { r.SetAlpha(0.5f); }, kSyncColor | kSyncRebuildsBatches},
        {"clip on", [](CanvasRenderer& r) { r.EnableRectClipping(Rectf(1, 2, 3, 4)); }, kSyncClipRect | kSyncRebuildsBatches},
        {"same clip", [](CanvasRenderer& r) { r.EnableRectClipping(Rectf(1, 2, 3, 4)); }, 0},
        {"clip off", [](CanvasRenderer& r) { r.DisableRectClipping(); }, kSyncClipRect | kSyncRebuildsBatches},
        {"clip off again", [](CanvasRenderer& r) { r.DisableRectClipping(); }, 0},
        {"cull", [](CanvasRenderer& r) { r.SetCull(true); }, kSyncCull | kSyncRebuildsBatches},
        {"same cull", [](CanvasRenderer& r) { r.SetCull(true); }, 0},
        {"material count", [](CanvasRenderer& r) { r.SetMaterialCount(2); }, kSyncMaterials | kSyncRebuildsBatches},
        {"same material count", [](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0},
        {"no mesh", [](CanvasRenderer& r) { r.SetMesh(nullptr); }, kSyncBounds | kSyncLocalBounds | kSyncGeometry | kSyncRebuildsBatches},
        {"pop instruction", [](CanvasRenderer& r) { r.SetHasPopInstruction(true); }, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.change(*renderer);
        EXPECT_EQ(renderer->GetPendingChanges(), row.bits);
        EXPECT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), row.bits != 0 ? 1u : 0u);
        // Syncs the change so that the next row starts with no bits and an empty queue.
        UpdateAll();
        EXPECT_EQ(renderer->GetPendingChanges(), 0);
    }
    // The pop instruction changes the order, not the bits.
    EXPECT_TRUE(renderer->GetPopHandle().IsLinked());
}

TEST_F(CanvasRendererTest, DepthsAreUnassignedUntilTheCanvasWalksItsHierarchy)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    // Being below a canvas is not enough for a depth: -1 stays until an update walks the
    // hierarchy.
    EXPECT_EQ(renderer->GetRelativeDepth(), -1);
    EXPECT_EQ(renderer->GetAbsoluteDepth(), -1);
    UpdateAll();
    EXPECT_EQ(renderer->GetRelativeDepth(), 0);
    EXPECT_EQ(renderer->GetAbsoluteDepth(), 0);
}

TEST_F(CanvasRendererTest, NestedCanvasesAreNumberedAtTheirPlaceInTheHierarchy)
{
    // R1, N (holding R2), R3 below one canvas; a second nested canvas
    // without renderers; an override canvas that numbers its own.
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* r1 = MakeRenderer("r1", canvas);
    Canvas* nested = MakeCanvas("nested", canvas);
    CanvasRenderer* r2 = MakeRenderer("r2", nested);
    CanvasRenderer* r3 = MakeRenderer("r3", canvas);
    Canvas* empty = MakeCanvas("empty", canvas);
    Canvas* own = MakeCanvas("own", canvas);
    own->SetOverrideSorting(true);
    CanvasRenderer* r4 = MakeRenderer("r4", own);
    CanvasRenderer* r5 = MakeRenderer("r5", own);
    UpdateAll();

    // Absolute depths run on through the nested canvas, so r2 takes 1 between its parent's two
    // renderers.
    EXPECT_EQ(r1->GetAbsoluteDepth(), 0);
    EXPECT_EQ(r2->GetAbsoluteDepth(), 1);
    EXPECT_EQ(r3->GetAbsoluteDepth(), 2);
    // Records: R1, the nested canvas, R3; nothing for the empty canvas or the override one.
    const CanvasRenderList& list = canvas->GetRenderList();
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_FALSE(list.records[0].nestedCanvas);
    EXPECT_TRUE(list.records[1].nestedCanvas);
    // The nested canvas takes one record in its parent's list, at index 1, however many renderers
    // it holds.
    EXPECT_EQ(list.records[1].ownIndex, 1);
    // The relative depth counts records of the canvas's own list: r1 is 0, the nested canvas 1 and
    // r3 2. It equals the absolute depth here because the nested canvas holds a single renderer.
    EXPECT_EQ(r3->GetRelativeDepth(), 2);
    EXPECT_EQ(nested->GetHierarchyOrder(), 0.0f);
    // A canvas that gets no record keeps -1 as its hierarchy order.
    EXPECT_EQ(empty->GetHierarchyOrder(), -1.0f);
    // The empty canvas is still listed as nested. The one that overrides sorting is not, as it is
    // numbered on its own.
    ASSERT_EQ(canvas->GetNestedCanvases().size(), 2u);
    EXPECT_EQ(canvas->GetNestedCanvases()[0], nested);
    EXPECT_EQ(canvas->GetNestedCanvases()[1], empty);
    // Relative depths start again at 0 in the nested canvas's own list, while the absolute depth
    // of r2 is 1.
    EXPECT_EQ(r2->GetRelativeDepth(), 0);
    EXPECT_EQ(r4->GetAbsoluteDepth(), 0);
    EXPECT_EQ(r5->GetAbsoluteDepth(), 1);
    EXPECT_EQ(own->GetRenderList().records.size(), 2u);

    // A renderer that leaves keeps its record as an empty slot until the next rebuild.
    DestroyObjectHighLevel(r1, true);
    EXPECT_EQ(list.records.size(), 3u);
    // The slot is nulled at once, so nothing reaches the destroyed renderer, and the indices held
    // by the others stay valid until the rebuild.
    EXPECT_EQ(list.slots[0], nullptr);
    UpdateAll();
    // The rebuild drops the empty slot, leaving the nested canvas and r3, and the depths behind it
    // move down by one.
    EXPECT_EQ(list.records.size(), 2u);
    EXPECT_EQ(r2->GetAbsoluteDepth(), 0);
    EXPECT_EQ(r3->GetAbsoluteDepth(), 1);
}

TEST_F(CanvasRendererTest, APopRecordFollowsTheRenderersDescendants)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* mask = MakeRenderer("mask", canvas);
    // Set before the children exist. The pop record's place is decided by the walk during the
    // update, not by this call.
    mask->SetHasPopInstruction(true);
    CanvasRenderer* child1 = MakeRenderer("child1", mask);
    CanvasRenderer* child2 = MakeRenderer("child2", mask);
    UpdateAll();
    EXPECT_EQ(mask->GetRelativeDepth(), 0);
    EXPECT_EQ(child1->GetRelativeDepth(), 1);
    EXPECT_EQ(child2->GetRelativeDepth(), 2);
    // The pop record comes after both children, at index 3, so three renderers make four records.
    // Placed any earlier, it would end the mask before its descendants were drawn.
    EXPECT_EQ(mask->GetPopHandle().recordIndex, 3);
    EXPECT_EQ(canvas->GetRenderList().records.size(), 4u);
}

TEST_F(CanvasRendererTest, GeometryCountsFollowSlotsCullAndPop)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    Mesh* seven = MakeMesh(7);
    renderer->SetMesh(seven);
    renderer->SetMaterialCount(7);
    UpdateAll();
    const CanvasRenderList& list = canvas->GetRenderList();
    // Seven materials are asked for, but a record has room for five.
    EXPECT_EQ(MainRecord(*renderer).slotCount, 5u);
    // Only the first five sub-meshes count.
    EXPECT_EQ(list.vertexTotal, 15);
    // Five sub-meshes of three indices give 15. The vertex total is 15 as well, although the whole
    // mesh has nine vertices, because a vertex shared by several sub-meshes counts once for each.
    EXPECT_EQ(list.indexTotal, 15);

    struct Row
    {
        const char* what;
        int materials;
        bool cull;
        bool pop;
        uint32_t slots;
        // Also the expected index total, since each triangle brings three vertices and three
        // indices.
        int vertices;
    };
    // The totals follow the sub-meshes and not the materials, so they stay at 15 with three
    // materials and even with none. Culling brings them to 0 but keeps the material slots, and the
    // pop record adds the same geometry again, 15 + 15 = 30.
    const Row rows[] = {
        {"three materials", 3, false, false, 3, 15}, {"no materials", 0, false, false, 0, 15}, {"culled", 3, true, false, 3, 0},
        {"un-culled", 3, false, false, 3, 15},       {"pop doubles", 3, false, true, 3, 30},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row sets all three values, so none leans on the row before it.
        renderer->SetMaterialCount(row.materials);
        renderer->SetCull(row.cull);
        renderer->SetHasPopInstruction(row.pop);
        UpdateAll();
        EXPECT_EQ(MainRecord(*renderer).slotCount, row.slots);
        EXPECT_EQ(MainRecord(*renderer).cull, row.cull);
        EXPECT_EQ(list.vertexTotal, row.vertices);
        EXPECT_EQ(list.indexTotal, row.vertices);
    }
    // The pop record draws the same mesh with the pop materials.
    const CanvasRenderRecord& pop = list.records[size_t(renderer->GetPopHandle().recordIndex)];
    EXPECT_EQ(pop.meshData, MainRecord(*renderer).meshData);
    // No pop material count was ever set, so the pop record has no slots although the main one has
    // three.
    EXPECT_EQ(pop.slotCount, 0u);
    Mesh* one = MakeMesh(1);
    renderer->SetMesh(one);
    UpdateAll();
    // Three materials are still set from the last row, but a mesh with one sub-mesh uses one slot.
    EXPECT_EQ(MainRecord(*renderer).slotCount, 1u);
    // The mesh is taken off the renderer before it is destroyed, so the renderer is not left with
    // a dead one.
    renderer->SetMesh(nullptr);
    DestroySingleObject(seven);
    DestroySingleObject(one);
}

TEST_F(CanvasRendererTest, MaterialIndicesPastTheCountAreRefused)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    Velka::Material* a = MakeMaterial();
    Velka::Material* b = MakeMaterial();
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(a, 0);
    renderer->SetMaterial(b, 1);
    // Leaves no bits raised, so the zero checked further down shows that the refused calls changed
    // nothing.
    UpdateAll();
    {
        LogCapture log;
        // A count of 2 allows the indices 0 and 1, so 2 is the first one refused.
        renderer->SetMaterial(a, 2);
        // The pop materials have a count of their own, which is still 0, so even index 0 is out of
        // bounds.
        renderer->SetPopMaterial(a, 0);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Failed setting material. Index is out of bounds.",
                                                                         "Failed setting material. Index is out of bounds."}));
    }
    EXPECT_EQ(renderer->GetPendingChanges(), 0);
    EXPECT_EQ(renderer->GetMaterial(1), b);
    EXPECT_EQ(renderer->GetMaterial(2), nullptr);
    // The same material again changes nothing.
    renderer->SetMaterial(b, 1);
    EXPECT_EQ(renderer->GetPendingChanges(), 0);
    UpdateAll();
    // Records keep materials by instance ID and not by pointer.
    EXPECT_EQ(MainRecord(*renderer).materials[0], a->GetInstanceID());
    EXPECT_EQ(MainRecord(*renderer).materials[1], b->GetInstanceID());
    DestroySingleObject(a);
    DestroySingleObject(b);
}

TEST_F(CanvasRendererTest, BoundsNearTheCanvasPlaneAreFlat)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    Mesh* mesh = MakeMesh(1);
    renderer->SetMesh(mesh);
    // The limit of 0.001 is inclusive and applies on both sides of the plane, so 0.0011 is the
    // first row that is not flat.
    const struct
    {
        float z;
        bool flat;
    } rows[] = {{0.0f, true}, {0.001f, true}, {-0.001f, true}, {0.0011f, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.z);
        renderer->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5, 6, row.z));
        UpdateAll();
        const CanvasRenderRecord& record = MainRecord(*renderer);
        EXPECT_EQ(record.flat, row.flat);
        // The rect keeps its second pair of lanes negated: lane 2 of the minimum is -max.x and
        // lane 3 of the maximum is -min.y. An overlap test can then use the same "less than" in
        // every lane, as -maxA < -minB says the same as minB < maxA.
        EXPECT_FLOAT_EQ(record.rectMin[0], record.canvasBounds.m_Min.x);
        EXPECT_FLOAT_EQ(record.rectMin[2], -record.canvasBounds.m_Max.x);
        EXPECT_FLOAT_EQ(record.rectMax[3], -record.canvasBounds.m_Min.y);
    }
    // The record's matrix carries the renderer's place within the canvas, here the x of 5 set in
    // each row.
    EXPECT_FLOAT_EQ(MainRecord(*renderer).matrix.GetPosition().x, 5.0f);
    renderer->SetMesh(nullptr);
    DestroySingleObject(mesh);
}

TEST_F(CanvasRendererTest, ARendererChangedThreeTimesIsSyncedOnce)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    UpdateAll();
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    renderer->SetColor(ColorRGBAf(0, 0, 1, 1));
    // Three changes make one entry in the queue, so the renderer is synced once.
    EXPECT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), 1u);
    EXPECT_EQ(MainRecord(*renderer).color.b, 1.0f);
    // Red is still 1 because the record holds the initial white. The setters have not touched it,
    // or red would be 0 by now.
    EXPECT_EQ(MainRecord(*renderer).color.r, 1.0f);
    UpdateAll();
    // The last colour set is the one written. The two before it never reach the record.
    EXPECT_EQ(MainRecord(*renderer).color.r, 0.0f);
    EXPECT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), 0u);
}

TEST_F(CanvasRendererTest, AnInactiveRendererWaitsButItsClearIsWritten)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    UpdateAll();
    renderer->GetGameObject().Deactivate(kNormalDeactivate);
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    UpdateAll();
    // The record still holds the red synced before the deactivation, and the green stays pending
    // on the renderer.
    EXPECT_EQ(MainRecord(*renderer).color.g, 0.0f) << "an inactive renderer's change waits";
    EXPECT_NE(renderer->GetPendingChanges(), 0);
    renderer->Clear();
    UpdateAll();
    EXPECT_EQ(MainRecord(*renderer).color.g, 1.0f);
    // White shows that the cleared state was written. The waiting green would also give g = 1, but
    // with r = 0.
    EXPECT_EQ(MainRecord(*renderer).color.r, 1.0f);
    EXPECT_EQ(renderer->GetPendingChanges(), 0);
}

TEST_F(CanvasRendererTest, ARendererDestroyedWhileQueuedAndInactiveLeavesTheDirtySet)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    UpdateAll();
    renderer->GetGameObject().Deactivate(kNormalDeactivate);
    // Clear queues the renderer even while it is inactive, which is the state this test needs.
    renderer->Clear();
    ASSERT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), 1u);
    // Straight to the destructor, past the cleanup that unqueues it.
    DestroySingleObject(renderer);
    // The destructor has to take the renderer out of the queue, or the next update would sync
    // freed memory.
    EXPECT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), 0u);
    // Forces a new hierarchy walk, so the update shows that the destroyed renderer leaves no
    // record behind.
    canvas->GetRenderList().MarkDirty(kCanvasOrderDirty);
    UpdateAll();
    EXPECT_TRUE(canvas->GetRenderList().records.empty());
}

TEST_F(CanvasRendererTest, GroupsBelowTheCanvasCombineIntoTheRecordsAlpha)
{
    Canvas* canvas = MakeCanvas("canvas");
    Velka::GameObject* a = CreateGameObject("a", "RectTransform", "CanvasGroup", nullptr);
    a->QueryComponentTransform()->SetParent(canvas->GetGameObject().QueryComponentTransform());
    CanvasRenderer* renderer = MakeRenderer("r", a->QueryComponent<CanvasGroup>());
    VelkaStr error;
    auto* inner =
        static_cast<CanvasGroup*>(AddComponentWithRequirements(renderer->GetGameObject(), CLASS_ID(CanvasGroup), nullptr, &error));
    a->QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    inner->SetAlpha(0.5f);
    UpdateAll();
    // The group on the renderer's own object counts as well as the one above it: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(MainRecord(*renderer).groupAlpha, 0.25f);
    // Disabling the inner group has to reach the record through the next update, leaving the outer
    // 0.5.
    inner->SetEnabled(false);
    UpdateAll();
    EXPECT_FLOAT_EQ(MainRecord(*renderer).groupAlpha, 0.5f);

    // A group on the canvas's own object tints the canvas, not the records;
    // at alpha 0 batching is handed nothing.
    auto* own = static_cast<CanvasGroup*>(AddComponentWithRequirements(canvas->GetGameObject(), CLASS_ID(CanvasGroup), nullptr, &error));
    own->SetAlpha(0.0f);
    UpdateAll();
    // The records stop below the canvas, so its group is not multiplied in twice, once here and
    // once in the batch alpha.
    EXPECT_FLOAT_EQ(MainRecord(*renderer).groupAlpha, 0.5f);
    EXPECT_EQ(canvas->GetBatchAlpha(), 0.0f);
    EXPECT_EQ(canvas->GetBatchedRecordCount(), 0);
    // Raising the alpha again has to bring the record back into batching without any change to the
    // renderer.
    own->SetAlpha(1.0f);
    UpdateAll();
    EXPECT_EQ(canvas->GetBatchedRecordCount(), 1);
}

TEST_F(CanvasRendererTest, StoredRenderersLoadInEveryFileForm)
{
    for (const UIFileForm& form : kUIFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        CanvasRenderer* renderer = LoadDescription<CanvasRenderer>(MakeCanvasRendererFile(0, form.bigEndian, form.typeTrees));
        ASSERT_NE(renderer, nullptr);
        // The stored renderer is loaded by itself, so it has no game object and no canvas to give
        // it a depth.
        EXPECT_EQ(renderer->GetGameObjectPtr(), nullptr);
        EXPECT_EQ(renderer->GetRelativeDepth(), -1);
        EXPECT_EQ(renderer->GetColor().a, 1.0f);
        // Loading raises no bits, so a loaded renderer is not queued by the load itself.
        EXPECT_EQ(renderer->GetPendingChanges(), 0);
    }
}

TEST_F(CanvasRendererTest, OnlyAnAlphaOnlyTexture2DIsAnAlphaTexture)
{
    RecordingGfxDevice device;
    // The device lives on this test's stack, so it has to be uninstalled before the test returns.
    SetGfxDevice(&device);
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    // A cubemap is made through the same Texture2D pointer, with six images instead of one.
    auto make = [](int classID, TextureFormat format, int images) {
        auto* t = static_cast<Texture2D*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(4, 4, format, 0, images));
        return t;
    };
    Texture2D* alpha = make(CLASS_ID(Texture2D), kTexFormatAlpha8, 1);
    Texture2D* colour = make(CLASS_ID(Texture2D), kTexFormatARGB32, 1);
    // Has the alpha-only format but the wrong class, so a check of the format alone would fail on
    // this row.
    Texture2D* cube = make(CLASS_ID(Cubemap), kTexFormatAlpha8, 6);
    UpdateAll();
    const struct
    {
        const char* what;
        Texture* texture;
        bool alphaTexture;
    } rows[] = {{"alpha-only Texture2D", alpha, true},
                {"colour Texture2D", colour, false},
                {"alpha-only cube", cube, false},
                {"none", nullptr, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        renderer->SetTexture(row.texture);
        // The renderer answers at once, while its record follows only with the update.
        EXPECT_EQ(renderer->IsAlphaTexture(), row.alphaTexture);
        UpdateAll();
        EXPECT_EQ(MainRecord(*renderer).alphaTexture, row.alphaTexture);
        EXPECT_EQ(MainRecord(*renderer).texture, row.texture != nullptr ? row.texture->GetTextureID() : TextureID(0));
    }
    // The same texture again changes nothing.
    renderer->SetTexture(nullptr);
    EXPECT_EQ(renderer->GetPendingChanges(), 0);
    // The textures go while the recording device is still installed, so anything they release
    // reaches a live device.
    for (Texture2D* t : {alpha, colour, cube})
        DestroySingleObject(t);
    SetGfxDevice(nullptr);
}

TEST_F(CanvasRendererTest, TheDefaultCanvasMaterialIsMadeOnceAndKept)
{
    Velka::Material* material = GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    EXPECT_EQ(material->GetHideFlags(), 61);
    // A second call has to return the same object, so callers share it and must not destroy it.
    // This test leaves it alive for that reason.
    EXPECT_EQ(GetDefaultCanvasMaterial(), material);
}

TEST_F(CanvasRendererTest, ARendererWithoutAMeshHasEmptyCanvasBounds)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    // An offset that would show up in the bounds if the renderer's position were used without a
    // mesh. Its z of 0 would also count as flat if there were any geometry.
    renderer->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(3, 4, 0));
    UpdateAll();
    const CanvasRenderRecord& record = MainRecord(*renderer);
    // A default box is the empty one, so the transform must not have been applied to it.
    EXPECT_TRUE(record.canvasBounds == MinMaxAABB());
    EXPECT_FALSE(record.flat);
    // Empty boxes never overlap anything.
    EXPECT_FALSE(record.rectMin[0] < record.rectMax[0]);
}
