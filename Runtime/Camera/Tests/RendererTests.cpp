/*
 * Exercises a renderer's own state and the route by which it joins, stays in and leaves the scene,
 * with objects and helpers from the shared RendererTest fixture. NewRenderer only links a renderer
 * into the pending update list; Renderer::UpdateAllRenderersInternal then puts it in the scene,
 * and from there on its scene handle can be used. Later moves queue its box, which
 * RecalculateDirtyBounds reads again. The remaining tests cover lightmap indices, sorting keys,
 * subsets, materials, property blocks and animation bindings, mostly from tables of cases. Two
 * small subclasses of BaseRenderer check the base without a game object or a scene.
 */
#include <random>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
// The tolerance is absolute, which suits the small coordinates used here. From 2048 on,
// neighbouring floats lie about 0.00024 apart, so a single rounding step would already fail the
// check.
bool Near(const Vector3f& a, const Vector3f& b) { return Magnitude(a - b) < 1e-4f; }

// Copies the indices into a vector, so that they compare with a braced list and a failure prints
// both sides.
std::vector<uint32_t> Subsets(const Renderer& r) { return std::vector<uint32_t>(r.GetSubsetIndices().begin(), r.GetSubsetIndices().end()); }

// A bare renderer whose custom properties point at a block it does not own,
// as subclasses do; copies point at the same block.
class BlockPointingRenderer : public BaseRenderer
{
public:
    BlockPointingRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Velka::Material> GetMaterial(int) const override { return PPtr<Velka::Material>(); }
    void UpdateTransformInfo() override {}
    // The renderer keeps this very pointer, not a copy, so the block must outlive it or be
    // replaced first.
    void PointAt(MaterialPropertyBlock* block) { SetCustomPropertiesBlock(block); }
};
} // namespace

TEST_F(RendererTest, LightmapIndicesKeepSixteenBitsAndReportWhatDoesNotFit)
{
    // An index has 16 bits, and the pattern 65535 reads as -1, which leaves 65534 as the highest
    // usable index. So 65535 and -1 both mean "none" and pass silently. Cut to 16 bits, 70000
    // would become 4464 and -5 would become 65531, both plausible indices; instead they read as -1
    // and log an error.
    const struct
    {
        int value;
        int read;
        bool logs;
    } cases[] = {{65535, -1, false}, {70000, -1, true}, {-5, -1, true}, {-1, -1, false}, {0, 0, false}, {65534, 65534, false}};
    TestRenderer* r = NewRenderer("r");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        for (LightmapType type : {kStaticLightmap, kDynamicLightmap})
        {
            // A fresh capture for each call, so the exact comparison below sees the messages of
            // one type only.
            LogCapture log;
            r->SetLightmapIndexIntNoDirty(c.value, type);
            EXPECT_EQ(r->GetLightmapIndexInt(type), c.read);
            EXPECT_EQ(log.Messages(LogType_Error),
                      c.logs ? std::vector<std::string>{"Lightmap index must be less than 65535"} : std::vector<std::string>{});
        }
    }
    // The two indices share one 32-bit word, the static one in the low half and the dynamic one in
    // the high half: 9 << 16 | 3 is 0x00090003. Different values show that neither setter
    // overwrites the other's half.
    r->SetLightmapIndexIntNoDirty(3, kStaticLightmap);
    r->SetLightmapIndexIntNoDirty(9, kDynamicLightmap);
    EXPECT_EQ(r->GetLightmapIndices().packed, 0x00090003u);
}

TEST_F(RendererTest, LayeringKeysOrderByLayerThenOrder)
{
    EXPECT_EQ(CalculateGlobalLayeringData(0, 0), kDefaultGlobalLayeringData);
    // Any order of layer -1 sorts below any order of layer 0.
    EXPECT_LT(CalculateGlobalLayeringData(-1, 32767), CalculateGlobalLayeringData(0, -32768));
    EXPECT_LT(CalculateGlobalLayeringData(0, -32768), CalculateGlobalLayeringData(0, 0));
    EXPECT_LT(CalculateGlobalLayeringData(0, 0), CalculateGlobalLayeringData(0, 32767));
    // The two fixed values fit a key with the layer in the high half and the order in the low
    // half, each raised by 32768 so that unsigned comparison sorts negative numbers first. Layer 0
    // with order -32768 gives 0x8000 and 0x0000; layer -1 with order 32767 gives 0x7FFF and
    // 0xFFFF, exactly one less.
    EXPECT_EQ(CalculateGlobalLayeringData(0, -32768), 0x80000000u);
    EXPECT_EQ(CalculateGlobalLayeringData(-1, 32767), 0x7FFFFFFFu);

    TestRenderer* r = NewRenderer("r");
    EXPECT_EQ(r->GetGlobalLayeringData(), kDefaultGlobalLayeringData);
    // The layer stays at 0, so the renderer's own key must match the one computed for (0, -32768)
    // above.
    r->SetSortingOrder(-32768);
    EXPECT_EQ(r->GetGlobalLayeringData(), 0x80000000u);
}

TEST_F(RendererTest, SortingLayerIDsMustBeKnown)
{
    // Without sorting layers only the default layer (ID 0) exists.
    TestRenderer* r = NewRenderer("r");
    // An order other than 0 moves the key off its default, so a refused layer that reset the key
    // would be noticed below.
    r->SetSortingOrder(4);
    const uint32_t layering = r->GetGlobalLayeringData();
    LogCapture log;
    r->SetSortingLayerID(12345);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."}));
    EXPECT_EQ(r->GetSortingLayerID(), 0);
    EXPECT_EQ(r->GetGlobalLayeringData(), layering);
    // The error from the refused ID would otherwise fail the check that an unknown name logs
    // nothing.
    log.Clear();
    r->SetSortingLayerName("NoSuchLayer");
    EXPECT_EQ(r->GetSortingLayerID(), 0);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RendererTest, SubsetIndicesFollowTheMaterialCount)
{
    // Each case starts from three slots holding 5, 6 and 7. Growing to five gives the new slots
    // their own numbers, 3 and 4; shrinking to two drops the tail; an equal count changes nothing.
    const struct
    {
        int count;
        std::vector<uint32_t> expected;
    } cases[] = {{5, {5, 6, 7, 3, 4}}, {2, {5, 6}}, {3, {5, 6, 7}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        TestRenderer* r = NewRenderer("r");
        r->SetMaterialCount(3);
        for (int i = 0; i < 3; ++i)
            r->SetSubsetIndex(i, 5 + i);
        r->SetSubsetIndex(3, 99); // out of range: ignored
        r->SetMaterialCount(c.count);
        EXPECT_EQ(Subsets(*r), c.expected);
        // A change of the material count does not end the batching. Slot 1 exists in all three
        // cases, as the smallest count is 2, so its index must still be 6.
        EXPECT_TRUE(r->IsPartOfStaticBatch());
        EXPECT_EQ(r->GetSubsetIndex(1), 6);
    }
    TestRenderer* fresh = NewRenderer("fresh");
    fresh->SetMaterialCount(3);
    EXPECT_EQ(fresh->GetSubsetIndex(2), 2); // not batched: the slot itself
    // The first index set on an unbatched renderer creates the whole list: the slots not named get
    // their own numbers, hence 0, 8, 2.
    fresh->SetSubsetIndex(1, 8);
    EXPECT_EQ(Subsets(*fresh), (std::vector<uint32_t>{0, 8, 2}));
    fresh->ClearSubsetIndices();
    EXPECT_FALSE(fresh->IsPartOfStaticBatch());
}

TEST_F(RendererTest, MaterialSlotsOutOfRangeAreRefused)
{
    TestRenderer* r = NewRenderer("r");
    r->SetMaterialCount(2);
    // One below the range, the count itself and one far above. A read gives an empty reference; a
    // write logs one error and must not grow the list.
    for (int index : {-1, 2, 50})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(r->GetMaterial(index).GetInstanceID(), 0);
        LogCapture log;
        r->SetMaterial(PPtr<Velka::Material>(1234), index);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        EXPECT_EQ(r->GetMaterialCount(), 2);
    }
    // Only instance IDs are compared here, so 1234 need not belong to a loaded material.
    r->SetMaterial(PPtr<Velka::Material>(1234), 1);
    EXPECT_EQ(r->GetMaterial(1).GetInstanceID(), 1234);
    EXPECT_EQ(r->GetMaterial(0).GetInstanceID(), 0);
}

TEST_F(RendererTest, InactiveGameObjectJoinsOnlyOnceActivated)
{
    TestRenderer* r = NewRenderer("r", Vector3f(3, 0, 0), false);
    // An update while the game object is inactive must find nothing to do: the renderer is neither
    // linked for an update nor given a node.
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_FALSE(r->IsInScene());
    EXPECT_FALSE(r->IsInUpdateList());
    EXPECT_EQ(Scene().GetRendererNodeCount(), 0);
    // Activation links the renderer but does not add it to the scene. That waits for the next
    // update, so the handle may not be used in between.
    r->GetGameObject().Activate();
    EXPECT_TRUE(r->IsInUpdateList());
    EXPECT_FALSE(r->IsInScene());
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(r->IsInScene());
    EXPECT_TRUE(Near(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), Vector3f(3, 0, 0)));
    // A new renderer starts dirty and computes its bounds on first read.
    TestRenderer* other = NewRenderer("other", Vector3f(0, 2, 0));
    AABB bounds;
    other->GetLocalAABB(bounds);
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1, 1, 1));
    // The qualified name bypasses virtual dispatch and runs the base's version. This renderer has
    // not been through an update, so its box has to come from its own transform and not from a
    // scene node.
    other->BaseRenderer::GetWorldAABB(bounds);
    EXPECT_TRUE(Near(bounds.GetCenter(), Vector3f(0, 2, 0)));
}

TEST_F(RendererTest, DisablingLeavesAtOnceAndTellsTheListeners)
{
    // Disabling an unseen renderer still gives the listeners one event 1, but sends the script
    // nothing. One that a camera saw gets 0 from the culling pass and then 1 twice, while its
    // script hears OnBecameInvisible just once.
    const struct
    {
        bool wasVisible;
        std::vector<int> events;
        std::vector<std::string> messages;
    } cases[] = {
        {true, {0, 1, 1}, {"script r OnBecameVisible", "script r OnBecameInvisible"}},
        {false, {1}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wasVisible);
        // Both records are shared by the cases and compared whole, so what the previous case left
        // behind has to go first.
        g_RendererEvents.clear();
        g_Journal.clear();
        TestRenderer* r = NewRenderer("r");
        Renderer::UpdateAllRenderersInternal(true);
        ASSERT_TRUE(r->IsInScene());
        if (c.wasVisible)
        {
            int visible = r->GetSceneHandle();
            IndexList lists[kVisibleListCount];
            lists[kDynamicRenderers] = IndexList(&visible, 1, 1);
            // Taken after the update that added the renderer: the pass marks renderers only for a
            // list that matches the scene's arrays as they stand.
            const auto data = SceneLists();
            Scene().OnCullingOutputReady(lists, data.data());
        }
        // Leaving needs no update: the node, the list link and the visibility are gone when the
        // call returns. Enabling again, below, only links the renderer for the next update.
        r->SetEnabled(false);
        EXPECT_FALSE(r->IsInScene());
        EXPECT_FALSE(r->IsInUpdateList());
        EXPECT_FALSE(r->IsVisibleInScene());
        EXPECT_EQ(g_RendererEvents, c.events);
        EXPECT_EQ(ScriptMessages(), c.messages);
        r->SetEnabled(true);
        EXPECT_TRUE(r->IsInUpdateList());
        // The renderer is destroyed while still linked for an update, and the next case starts
        // with an empty scene.
        DestroyObjectHighLevel(&r->GetGameObject());
    }
    EXPECT_EQ(Scene().GetRendererNodeCount(), 0);
}

TEST_F(RendererTest, ARendererThatRelinksItselfIsUpdatedOncePerFrame)
{
    TestRenderer* skinned = NewRenderer("skinned");
    TestRenderer* plain = NewRenderer("plain");
    // Relinking from inside its own update puts the renderer in the deferred list, not back in the
    // pending one, where the same frame would run it again.
    skinned->onUpdate = [](TestRenderer& self) { self.UpdateManagerState(true); };
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Renderer::UpdateAllRenderersInternal(true);  // the frame's update
        Renderer::UpdateAllRenderersInternal(false); // two cameras cull
        Renderer::UpdateAllRenderersInternal(false);
        // Only the call with true takes up the deferred list, so the two culling calls add
        // nothing: after frame 3 the count is 3, not 9. The plain renderer, linked once, stays at
        // 1.
        EXPECT_EQ(skinned->updates, frame);
        EXPECT_EQ(plain->updates, 1);
        EXPECT_EQ(Renderer::GetPendingUpdateCount(), 0);
        EXPECT_EQ(Renderer::GetDeferredUpdateCount(), 1);
    }
    // A change while waiting in the deferred list keeps it there.
    skinned->UpdateManagerState(true);
    EXPECT_EQ(Renderer::GetDeferredUpdateCount(), 1);
    // Unlinking has to work from the deferred list too. It also keeps this renderer, whose
    // callback would relink it, out of the update below.
    skinned->UpdateManagerState(false);
    EXPECT_EQ(Renderer::GetDeferredUpdateCount(), 0);
    // A renderer unlinked by another's update is not visited.
    TestRenderer* a = NewRenderer("a");
    TestRenderer* b = NewRenderer("b");
    // The first callback to run unlinks a renderer that is still waiting in the same pass, so the
    // pass must not hold on to a next entry it picked earlier.
    b->onUpdate = [a](TestRenderer&) { a->UpdateManagerState(false); };
    Renderer::UpdateAllRenderersInternal(true); // b runs first: newest first
    EXPECT_EQ(b->updates, 1);
    EXPECT_EQ(a->updates, 0);
}

TEST_F(RendererTest, TransformChangesRequeueTheBounds)
{
    TestRenderer* r = NewRenderer("r");
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(r->IsInScene());
    // The first move queues the renderer and the second finds it queued already. The box is
    // computed only when the queue is read, so it ends at 8 and the position 7 never reaches the
    // scene.
    r->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 7));
    r->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 8));
    EXPECT_EQ(Scene().GetDirtyRenderers().size(), 1u); // queued once
    Scene().RecalculateDirtyBounds();
    EXPECT_TRUE(Near(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), Vector3f(0, 0, 8)));
    // The layer follows the game object.
    r->GetGameObject().SetLayer(9);
    // The node's layer changes at once, without an update or a bounds pass in between.
    EXPECT_EQ(Scene().GetRendererNode(r->GetSceneHandle()).layer, 9u);
    EXPECT_EQ(r->GetLayerMask(), 1u << 9);
}

TEST_F(RendererTest, DrawTransformOfStaticallyBatchedRenderers)
{
    TestRenderer* r = NewRenderer("r", Vector3f(1, 2, 3));
    TestRenderer* rootOwner = NewRenderer("root", Vector3f(-4, 0, 0));
    Transform* own = r->GetGameObject().QueryComponentTransform();
    Transform* root = rootOwner->GetGameObject().QueryComponentTransform();
    ASSERT_NE(GetRendererIdentityTransform(), nullptr);
    EXPECT_EQ(GetRendererIdentityTransform()->GetGameObject().GetHideFlags(), 61);
    // Without a slot, SetSubsetIndex(0, 0) would be out of range and ignored, and the batched
    // cases would not be batched at all.
    r->SetMaterialCount(1);
    // The root counts only while the renderer is batched: the first case has a root and still
    // draws by its own transform. Batched without a root, it draws by the identity transform. One
    // renderer goes through all the cases, so the last also shows that clearing the subsets gives
    // its own transform back.
    const struct
    {
        bool batched;
        bool withRoot;
        Transform* expected;
    } cases[] = {
        {false, true, own},
        {true, true, root},
        {true, false, GetRendererIdentityTransform()},
        {false, false, own},
    };
    for (const auto& c : cases)
    {
        r->SetStaticBatchRoot(c.withRoot ? PPtr<Transform>(root) : PPtr<Transform>());
        if (c.batched)
        {
            r->SetSubsetIndex(0, 0);
        }
        else
        {
            r->ClearSubsetIndices();
        }
        EXPECT_EQ(&r->GetTransform(), c.expected) << c.batched << c.withRoot;
    }
}

TEST_F(RendererTest, BoundsQueriesReachTheRealRenderer)
{
    TestRenderer* r = NewRenderer("r", Vector3f(10, 0, 0));
    // The box centre is off the origin, so local and world answers differ: 1 locally, 10 + 1 = 11
    // in the world. Three different extents would reveal swapped axes.
    r->localBounds = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    r->BoundsChanged();
    // The queries start from the game object and have to find the renderer through it. No update
    // has run, so no scene node can supply the answer.
    SceneObjectBounds bounds(r->GetGameObject());
    AABB out;
    ASSERT_TRUE(CalculateWorldAABB(bounds, out));
    EXPECT_TRUE(Near(out.GetCenter(), Vector3f(11, 0, 0)));
    ASSERT_TRUE(CalculateLocalAABB(bounds, out));
    EXPECT_TRUE(Near(out.GetCenter(), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(out.GetExtent(), Vector3f(1, 2, 3)));
}

TEST_F(RendererTest, PropertyBlocksAreOwnedOrCopied)
{
    TestRenderer* r = NewRenderer("r");
    EXPECT_EQ(r->GetCustomPropertiesHash(), 0u);
    const Corvex::FastPropertyName name("_Glow");
    {
        // The block lives only in this scope, so a renderer that kept the pointer would be left
        // with a dangling one.
        MaterialPropertyBlock shared(kMemTempAlloc);
        shared.AddPropertyFloat(name, 2.5f);
        shared.ComputeHash();
        r->SetCustomPropertiesShared(&shared);
        EXPECT_NE(r->GetCustomProperties(), &shared);
    }
    // The caller's block is gone; the renderer still draws with the values.
    ASSERT_NE(r->GetCustomProperties(), nullptr);
    ASSERT_NE(r->GetCustomProperties()->FindFloat(name), nullptr);
    EXPECT_EQ(*r->GetCustomProperties()->FindFloat(name), 2.5f);
    EXPECT_NE(r->GetCustomPropertiesHash(), 0u);

    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(name, 4.0f);
    r->SetPropertyBlock(block);
    // SetPropertyBlock fills the renderer's own block, the one handed out for direct edits, and
    // makes that the current one.
    EXPECT_EQ(r->GetCustomProperties(), &r->GetPropertyBlockRememberToUpdateHash());
    MaterialPropertyBlock out(kMemTempAlloc);
    r->GetPropertyBlock(out);
    EXPECT_EQ(*out.FindFloat(name), 4.0f);
    EXPECT_EQ(out.GetHash(), r->GetCustomPropertiesHash());
    r->ClearPropertyBlock();
    EXPECT_EQ(r->GetCustomProperties(), nullptr);
    // The target still holds 4.0 from the earlier read. With no block set, the call must empty it
    // and reset its hash, not leave the old values standing.
    r->GetPropertyBlock(out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetHash(), MaterialPropertyBlock::s_ZeroHash);
}

// The hash is asked before and after each change, so a hash kept from an
// earlier query or from the time the block was set would show.
TEST_F(RendererTest, TheCustomPropertiesHashFollowsChangesMadeAfterTheBlockWasSet)
{
    const Corvex::FastPropertyName name("_Glow");
    TestRenderer* r = NewRenderer("r");
    MaterialPropertyBlock& own = r->GetPropertyBlockRememberToUpdateHash();
    // Asking for the own block attaches it, even while it is empty. The hash is then that of an
    // empty block; without any block, the renderer answers 0.
    EXPECT_EQ(r->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash);
    own.AddPropertyFloat(name, 1.0f);
    EXPECT_EQ(r->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash) << "an add leaves the hash until it is computed";
    own.ComputeHash();
    // The hash of _Glow = 1.0 serves as the reference for the rest of the test: other blocks with
    // the same content must give the same value.
    const uint32_t one = own.GetHash();
    ASSERT_NE(one, MaterialPropertyBlock::s_ZeroHash);
    EXPECT_EQ(r->GetCustomPropertiesHash(), one);
    own.ReplacePropertyFloat(name, 2.0f);
    own.ComputeHash();
    ASSERT_NE(own.GetHash(), one);
    EXPECT_EQ(r->GetCustomPropertiesHash(), own.GetHash());
    MaterialPropertyBlock other(kMemTempAlloc);
    other.AddPropertyFloat(name, 1.0f);
    other.ComputeHash();
    r->SetPropertyBlock(other);
    EXPECT_EQ(r->GetCustomPropertiesHash(), one) << "SetPropertyBlock";
    r->ClearPropertyBlock();
    EXPECT_EQ(r->GetCustomPropertiesHash(), 0u);

    // Two renderers on one block: a copy, and one pointed at it later.
    MaterialPropertyBlock shared(kMemTempAlloc);
    shared.AddPropertyFloat(name, 1.0f);
    shared.ComputeHash();
    // Declared after the shared block, and therefore destroyed before it, as the other renderers
    // pointing at it are.
    BlockPointingRenderer first;
    first.PointAt(&shared);
    EXPECT_EQ(first.GetCustomPropertiesHash(), one);
    BlockPointingRenderer copy(first);
    BlockPointingRenderer assigned;
    EXPECT_EQ(assigned.GetCustomPropertiesHash(), 0u);
    // Copying and assigning both take over the pointer, so from here three renderers read one
    // block, and a change to it must show in each of them.
    assigned = first;
    ASSERT_EQ(copy.GetCustomProperties(), &shared);
    ASSERT_EQ(assigned.GetCustomProperties(), &shared);
    EXPECT_EQ(copy.GetCustomPropertiesHash(), one);
    shared.ReplacePropertyFloat(name, 2.0f);
    shared.ComputeHash();
    for (const BlockPointingRenderer* each : {&first, &copy, &assigned})
        EXPECT_EQ(each->GetCustomPropertiesHash(), shared.GetHash());
    // Clearing resets the hash by itself, without ComputeHash, unlike adding or replacing a
    // property.
    shared.Clear();
    for (const BlockPointingRenderer* each : {&first, &copy, &assigned})
        EXPECT_EQ(each->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash) << "Clear";
    // Assigning a block brings its computed hash along, so the three renderers are back at the
    // reference value without a new computation.
    shared = other;
    for (const BlockPointingRenderer* each : {&first, &copy, &assigned})
        EXPECT_EQ(each->GetCustomPropertiesHash(), one) << "assignment";
    MaterialPropertyBlock second(kMemTempAlloc);
    copy.PointAt(&second);
    EXPECT_EQ(copy.GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash) << "pointed at another block";
    EXPECT_EQ(first.GetCustomPropertiesHash(), one);
    // The second block was declared after this renderer and is destroyed first, so the pointer is
    // dropped before the scope ends.
    copy.PointAt(nullptr);
    EXPECT_EQ(copy.GetCustomPropertiesHash(), 0u);
}

TEST_F(RendererTest, AnimationBindingAttributes)
{
    const struct
    {
        const char* attribute;
        bool binds;
        int slot;
    } references[] = {
        {"m_Materials.Array.data[3]", true, 3}, {"m_Materials.Array.data[12]", true, 12}, {"m_Materials.Array.data[3", false, 0},
        {"m_Materials.Array.data[]", false, 0}, {"m_Materials.Array.data[x]", false, 0},  {"material._Color", false, 0},
    };
    for (const auto& c : references)
    {
        int slot = -1;
        EXPECT_EQ(ParseMaterialReferenceAttribute(c.attribute, slot), c.binds) << c.attribute;
        // On a refused attribute only the return value is checked; what the slot then holds is
        // left open.
        if (c.binds)
        {
            EXPECT_EQ(slot, c.slot) << c.attribute;
        }
    }
    // The bound word holds the CRC of the name in its low 28 bits, the component in bits 28 and
    // 29, and the kind in the top two: 0 for x, y, z, w, 1 for r, g, b, a, and 2 for the property
    // without a component. For ".b" that is component 2 and kind 1, a top digit of 6; for ".w" it
    // is 3, and without a component 8.
    const uint32_t colorCRC = CRC32("_Color", 6) & 0x0FFFFFFFu;
    const struct
    {
        const char* attribute;
        bool binds;
        uint32_t word;
    } properties[] = {
        {"material._Color.b", true, colorCRC | (2u << 28) | (1u << 30)},
        {"material._Color.r", true, colorCRC | (0u << 28) | (1u << 30)},
        {"material._Color.w", true, colorCRC | (3u << 28) | (0u << 30)},
        {"material._Color", true, colorCRC | (2u << 30)},
        {"material._Color.bb", false, 0},
        {"material._Color.q", false, 0},
        {"material._Color.", false, 0},
        {"material.", false, 0},
        {"m_Materials.Array.data[0]", false, 0},
    };
    for (const auto& c : properties)
    {
        uint32_t word = 0;
        VelkaStr name;
        EXPECT_EQ(ParseMaterialPropertyAttribute(c.attribute, word, &name), c.binds) << c.attribute;
        if (c.binds)
        {
            EXPECT_EQ(word, c.word) << c.attribute;
            // The name comes back without the "material." prefix and without the component.
            EXPECT_EQ(name, "_Color");
        }
    }
}

TEST_F(RendererTest, BoundPropertiesAreWrittenToAndReadFromTheOwnBlock)
{
    // The registry of names is set up only if nobody has done so, and taken down at the end only
    // in that case, so that one set up elsewhere stays alive.
    const bool ownRegistry = !Corvex::PropertyNamesInitialized();
    if (ownRegistry)
        Corvex::InitializePropertyNames();
    TestRenderer* r = NewRenderer("r");
    uint32_t glow = 0, tintB = 0, offsetY = 0;
    ASSERT_TRUE(BindMaterialProperty("material._Glow", glow));
    ASSERT_TRUE(BindMaterialProperty("material._Tint.b", tintB));
    ASSERT_TRUE(BindMaterialProperty("material._Offset.y", offsetY));
    // The failed call is handed a word that is already bound. It must leave it alone, as the next
    // check reads that word.
    EXPECT_FALSE(BindMaterialProperty("material._Tint.q", glow));
    // The bound word carries the property's index, not its hash.
    EXPECT_EQ(int32_t(glow & 0x0FFFFFFFu), Corvex::PropertyNameToIndex("_Glow"));
    // Kind 1 for a colour letter and component 2 for b: 1 << 2 | 2 is 6.
    EXPECT_EQ(tintB >> 28, (1u << 2) | 2u);
    // Nothing to read yet: no block, no material.
    EXPECT_EQ(ReadMaterialProperty(*r, glow), 0.0f);
    const uint32_t hashBefore = r->GetCustomPropertiesHash();
    WriteMaterialProperty(*r, glow, 1.5f);
    WriteMaterialProperty(*r, tintB, 0.25f);
    WriteMaterialProperty(*r, offsetY, -3.0f);
    // Adding a property does not change a block's hash until it is computed, so the writes have to
    // recompute it themselves for this to hold.
    EXPECT_NE(r->GetCustomPropertiesHash(), hashBefore);
    EXPECT_EQ(ReadMaterialProperty(*r, glow), 1.5f);
    EXPECT_EQ(ReadMaterialProperty(*r, tintB), 0.25f);
    EXPECT_EQ(ReadMaterialProperty(*r, offsetY), -3.0f);
    // One component replaced; the others of the vector stay as they were.
    const Vector4f* offset = r->GetCustomProperties()->FindVector(Corvex::FastPropertyName("_Offset"));
    ASSERT_NE(offset, nullptr);
    // The write to y had to create the vector, and the components it did not name start at zero.
    EXPECT_EQ(offset->x, 0.0f);
    EXPECT_EQ(offset->y, -3.0f);

    // Material references: slots below the count only.
    r->SetMaterialCount(2);
    WriteMaterialReference(*r, 1, PPtr<Velka::Material>(77));
    // Slot 2 is past the count of 2: the write is dropped, the read gives an empty reference and
    // the count does not grow.
    WriteMaterialReference(*r, 2, PPtr<Velka::Material>(78));
    EXPECT_EQ(ReadMaterialReference(*r, 1).GetInstanceID(), 77);
    EXPECT_EQ(ReadMaterialReference(*r, 2).GetInstanceID(), 0);
    EXPECT_EQ(r->GetMaterialCount(), 2);
    if (ownRegistry)
        Corvex::CleanupPropertyNames();
}

TEST_F(RendererTest, ThePerFrameUpdateFillsTheLoadingSeam)
{
    InstallHookRows(CameraHookRows());
    EXPECT_EQ(GetLoadingHooks().updateAllRenderers, &UpdateAllRenderers);
    TestRenderer* r = NewRenderer("r");
    // Called through the loading hook, the update does the same work as a direct call: the waiting
    // renderer joins the scene.
    GetLoadingHooks().updateAllRenderers();
    EXPECT_TRUE(r->IsInScene());
    // Uninstalling must put the entry back to null, so that later tests do not find this hook
    // still installed.
    UninstallHookRows(CameraHookRows());
    EXPECT_EQ(GetLoadingHooks().updateAllRenderers, nullptr);
}

// Many renderers made, switched and destroyed in random order while culling
// output arrives leave no node, list link or property block behind.
TEST_F(RendererTest, RandomLifeCyclesLeaveNothingBehind)
{
    // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(65);
    std::vector<TestRenderer*> live;
    int made = 0;
    for (int step = 0; step < 10000; ++step)
    {
        const int action = int(random() % 6);
        // About one step in six creates a renderer, some 1,670 of 10,000, which the check for more
        // than 1000 relies on. An empty list forces a creation, so the modulo by its size below
        // never divides by zero.
        if (action == 0 || live.empty())
        {
            live.push_back(NewRenderer("n"));
            ++made;
            // About half of the renderers get their own property block, so destruction is
            // exercised both with and without one.
            if (random() % 2)
                live.back()->GetPropertyBlockRememberToUpdateHash();
        }
        else
        {
            const size_t pick = random() % live.size();
            TestRenderer* r = live[pick];
            switch (action)
            {
            case 1: r->SetEnabled(false); break;
            case 2: r->SetEnabled(true); break;
            case 3:
                DestroyObjectHighLevel(&r->GetGameObject());
                live.erase(live.begin() + std::ptrdiff_t(pick));
                break;
            case 4: Renderer::UpdateAllRenderersInternal(random() % 2 == 0); break;
            default:
            {
                // A camera saw some of the scene; now and then a frame starts.
                std::vector<int> visible;
                // The indices are built from the current node count at each step, as nodes come
                // and go in between.
                for (int i = 0; i < Scene().GetRendererNodeCount(); i += 3)
                    visible.push_back(i);
                IndexList lists[kVisibleListCount];
                lists[kDynamicRenderers] = IndexList(visible.data(), int(visible.size()), int(visible.size()));
                const auto data = SceneLists();
                Scene().OnCullingOutputReady(lists, data.data());
                if (random() % 2)
                    Scene().NotifyInvisible();
            }
            }
        }
        if (step % 1000 == 0)
        {
            int inScene = 0;
            for (TestRenderer* each : live)
                inScene += each->IsInScene();
            // No static part is built here, so there are no placeholders and the nodes must match
            // the live renderers in the scene one to one.
            ASSERT_EQ(Scene().GetRendererNodeCount(), inScene);
            ExpectHandlesConsistent(live);
        }
    }
    EXPECT_GT(made, 1000);
    for (TestRenderer* r : live)
        DestroyObjectHighLevel(&r->GetGameObject());
    EXPECT_EQ(Scene().GetRendererNodeCount(), 0);
    // Some renderers are destroyed while waiting for an update; a link left behind in either list
    // would point at freed memory.
    EXPECT_EQ(Renderer::GetPendingUpdateCount(), 0);
    EXPECT_EQ(Renderer::GetDeferredUpdateCount(), 0);
}

namespace
{
// A one-frame style renderer: only the base, fields set by hand.
class PlainRenderer : public BaseRenderer
{
public:
    PlainRenderer() : BaseRenderer(kRendererIntermediate) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 3; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Velka::Material> GetMaterial(int) const override { return PPtr<Velka::Material>(); }
    // Counts the refreshes, which shows whether a read of the transform info reuses the stored
    // one: two reads in a row must cost one.
    void UpdateTransformInfo() override { ++updates; }
    int updates = 0;
};
} // namespace

TEST_F(RendererTest, BaseRendererDefaultsAndCopies)
{
    PlainRenderer a;
    EXPECT_TRUE(a.IsIntermediateRenderer());
    EXPECT_FALSE(a.IsRenderer());
    EXPECT_EQ(a.GetShadowCastingMode(), kShadowCastingOn);
    EXPECT_TRUE(a.GetReceiveShadows());
    EXPECT_EQ(a.GetLightmapIndexInt(kStaticLightmap), -1);
    // The default scale and offset leave lightmap coordinates unchanged: x is a scale of 1, z an
    // offset of 0.
    EXPECT_EQ(a.GetLightmapST(kDynamicLightmap).x, 1.0f);
    EXPECT_EQ(a.GetLightmapST(kDynamicLightmap).z, 0.0f);
    EXPECT_EQ(a.GetSpecifiedLightProbeIndex(), -1);
    EXPECT_EQ(a.GetSubsetIndex(4), 4);
    EXPECT_EQ(a.GetLayerMask(), 1u << 3);
    // Both dirty flags start set; one refresh clears both.
    a.GetTransformInfo();
    a.GetTransformInfo();
    EXPECT_EQ(a.updates, 1);

    const Corvex::FastPropertyName name("_Fade");
    {
        MaterialPropertyBlock block(kMemTempAlloc);
        block.AddPropertyFloat(name, 0.5f);
        a.SetCustomPropertiesShared(&block);
    }
    a.SetLightmapIndexIntNoDirty(12, kDynamicLightmap);
    // The block set above is the renderer's own copy, so copying the renderer duplicates it. A
    // block that is merely pointed at, as in BlockPointingRenderer, is shared between the copies
    // instead.
    PlainRenderer b(a);
    EXPECT_EQ(b.GetLightmapIndexInt(kDynamicLightmap), 12);
    // Each keeps its own copy of the block.
    ASSERT_NE(b.GetCustomProperties(), nullptr);
    EXPECT_NE(b.GetCustomProperties(), a.GetCustomProperties());
    EXPECT_EQ(*b.GetCustomProperties()->FindFloat(name), 0.5f);
    // Passing null drops this renderer's block. The copy must still read 0.5, which it could not
    // do reliably if both had used the same memory.
    a.SetCustomPropertiesShared(nullptr);
    EXPECT_EQ(a.GetCustomProperties(), nullptr);
    EXPECT_EQ(*b.GetCustomProperties()->FindFloat(name), 0.5f);
}
