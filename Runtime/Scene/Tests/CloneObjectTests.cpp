/*
 * Tests the cloning of objects and, at the end, the paged memory stream. A clone copies a game
 * object with its children and components, points references inside that island at the copies,
 * leaves outside references alone, and then wakes the copies. The tests watch this through
 * RefComponent, which is registered as the MeshCollider class and records how it was produced and
 * woken. Counts of loaded objects show whether copies are missing or left over. One test reads
 * from a second thread while clones are made.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// A component with a value and two references, copied through the stream.
class RefComponent : public FixtureClass<RefComponent, Component>
{
public:
    // Keeps the creation mode, so a test can see how the clone produced this copy.
    RefComponent(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode), creationMode(mode) {}
    // Reports the class ID that SetUp registers with this type's factory, so a lookup for
    // MeshCollider finds these objects.
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(MeshCollider); }

    // One function serves reading and writing, so the order of the fields is the stream format in
    // both directions.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::VirtualRedirectTransfer(transfer);
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(inside, "m_Inside");
        transfer.Transfer(outside, "m_Outside");
        // Carried in the stream so that a copy starts with its source's flags.
        int hideFlags = GetHideFlags();
        // A local stands in for the flags: when writing it carries them out, when reading it is
        // overwritten and then stored below.
        transfer.Transfer(hideFlags, "m_HideFlags");
        if (transfer.IsReading())
            SetHideFlagsObjectOnly(hideFlags);
    }
    // Notes the mode and the hide flags as they are at this moment, which lets a test prove that
    // the flags were cleared before the wake and not after it.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeFromLoad(mode);
        wakes.push_back({int(mode), GetHideFlags()});
    }

    struct Wake
    {
        int mode;
        int hideFlags;
    };
    int value = 0;
    PPtr<Object> inside;
    PPtr<Object> outside;
    ObjectCreationMode creationMode;
    // Not transferred, so a copy starts with an empty list and its length is the number of times
    // that copy was woken.
    std::vector<Wake> wakes;
};

// Registers the two extra classes and offers shortcuts for building and walking hierarchies.
class CloneTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Producing a MeshCollider now gives a RefComponent, which is what makes the casts in
        // AddRef and in the tests valid.
        AddObjectModelClasses({[] {
            Object::RegisterClass(CLASS_ID(MeshCollider), CLASS_ID(Collider), "MeshCollider", int(sizeof(RefComponent)),
                                  &RefComponent::Produce, false, true);
            // A concrete class without a factory.
            Object::RegisterClass(CLASS_ID(ParticleAnimator), CLASS_ID(Component), "ParticleAnimator", int(sizeof(Object)), nullptr, false,
                                  false);
        }});
        // Runs after the registrations, so that the order includes the two classes added above.
        Velka::DerivationOrder::Build();
    }

    static RefComponent* AddRef(GameObject& go, int value)
    {
        RefComponent* ref = Add<RefComponent>(go, CLASS_ID(MeshCollider));
        ref->value = value;
        return ref;
    }
    // The cast is unchecked, so the object passed in must be a game object.
    static Transform* TransformOf(Object* object) { return static_cast<GameObject*>(object)->QueryComponentTransform(); }
    static GameObject& ChildOf(GameObject& go, int index) { return go.QueryComponentTransform()->GetChild(index).GetGameObject(); }
    // Compared before and after a clone; the difference is the number of objects it left behind.
    static int CountLoaded() { return Object::GetLoadedObjectCount(); }
};

// root (Transform, RefComponent) with children a (Transform, RefComponent)
// and b (RectTransform); the source root itself is under an outer parent.
struct Hierarchy
{
    GameObject* outer;
    GameObject* root;
    GameObject* a;
    GameObject* b;
    RefComponent* rootRef;
    RefComponent* aRef;
    Object* asset;
};

// Clones one hierarchy that holds the four kinds of reference: to a component and to a game object
// inside it, to an asset, and to an object above it.
TEST_F(CloneTest, AHierarchyIsCopiedWithInsideReferencesRemappedAndOutsideOnesKept)
{
    Hierarchy h;
    h.outer = NewGameObject("outer");
    Add(*h.outer, CLASS_ID(Transform));
    h.root = NewGameObject("root");
    Add(*h.root, CLASS_ID(Transform));
    h.rootRef = AddRef(*h.root, 1);
    h.a = NewGameObject("a");
    Add(*h.a, CLASS_ID(Transform));
    h.aRef = AddRef(*h.a, 2);
    h.b = NewGameObject("b");
    Add(*h.b, CLASS_ID(RectTransform));
    Attach(*h.root, *h.outer);
    // The order of attaching fixes the child indices: a is 0 and b is 1, and the copies are looked
    // up by those numbers.
    Attach(*h.a, *h.root);
    Attach(*h.b, *h.root);
    h.asset = Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked);
    h.rootRef->inside = h.aRef;   // into the island
    h.rootRef->outside = h.asset; // an asset
    h.aRef->inside = h.b;         // a game object of the island
    h.aRef->outside = h.outer;    // outside the island: the source's parent
    h.root->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 4));
    // Set to a non-zero value, so that the zero expected on the copy shows that the flags were
    // cleared.
    h.root->SetHideFlags(1);
    h.rootRef->SetHideFlags(1);
    static_cast<RectTransform*>(h.b->QueryComponentTransform())->SetSizeDelta(Vector2f(40, 30));

    // Taken when the sources are complete. The copies add 3 objects for root, 3 for a and 2 for b,
    // which makes 8.
    const int before = CountLoaded();
    // Cloning a component clones its whole game object; the result is that component's copy.
    Object* result = DuplicateObject(*h.rootRef);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(CountLoaded(), before + 8); // 3 game objects, 3 transforms, 2 references
    ASSERT_EQ(result->GetClassID(), CLASS_ID(MeshCollider));
    auto* rootRefCopy = static_cast<RefComponent*>(result);
    GameObject& rootCopy = rootRefCopy->GetGameObject();
    ASSERT_NE(&rootCopy, h.root);
    EXPECT_STREQ(rootCopy.GetName(), "root(Clone)");
    EXPECT_EQ(rootCopy.QueryComponentTransform()->GetParent(), nullptr); // the parent is not copied
    EXPECT_EQ(rootCopy.QueryComponentTransform()->GetLocalScale(), Vector3f(2, 3, 4));
    // Must hold before the two children are fetched by index.
    ASSERT_EQ(rootCopy.QueryComponentTransform()->GetChildrenCount(), 2);

    GameObject& aCopy = ChildOf(rootCopy, 0);
    GameObject& bCopy = ChildOf(rootCopy, 1);
    EXPECT_STREQ(aCopy.GetName(), "a"); // only the result is renamed
    EXPECT_STREQ(bCopy.GetName(), "b");
    EXPECT_NE(&aCopy, h.a);
    EXPECT_NE(&bCopy, h.b);
    auto* aRefCopy = static_cast<RefComponent*>(aCopy.QueryComponentExactTypeImplementation(CLASS_ID(MeshCollider)));
    ASSERT_NE(aRefCopy, nullptr);
    EXPECT_EQ(&aRefCopy->GetGameObject(), &aCopy);

    // The rows pair a reference held by a copy with the object it should name: a copy for targets
    // inside the island, the source object for targets outside.
    struct Expect
    {
        const char* what;
        PPtr<Object> actual;
        const Object* expected;
    } refs[] = {
        {"root -> a's component", rootRefCopy->inside, aRefCopy},
        {"root -> asset", rootRefCopy->outside, h.asset},
        {"a -> b", aRefCopy->inside, &bCopy},
        {"a -> outer", aRefCopy->outside, h.outer},
    };
    for (const Expect& e : refs)
        EXPECT_EQ(e.actual.GetInstanceID(), e.expected->GetInstanceID()) << e.what;
    EXPECT_EQ(rootRefCopy->value, 1);
    EXPECT_EQ(aRefCopy->value, 2);

    // The sources are untouched.
    EXPECT_EQ(h.rootRef->inside.GetInstanceID(), h.aRef->GetInstanceID());
    // Remapping must write to the copies alone, so the source references still name source
    // objects.
    EXPECT_EQ(h.aRef->inside.GetInstanceID(), h.b->GetInstanceID());
    EXPECT_STREQ(h.root->GetName(), "root");
    EXPECT_EQ(h.root->GetHideFlags(), 1);

    // The RectTransform went through the stream.
    auto* rectCopy = static_cast<RectTransform*>(bCopy.QueryComponentTransform());
    // Checks the class before the size is read, since the cast above would accept a plain
    // Transform.
    ASSERT_EQ(rectCopy->GetClassID(), CLASS_ID(RectTransform));
    EXPECT_EQ(rectCopy->GetSizeDelta(), Vector2f(40, 30));
    EXPECT_EQ(rectCopy->GetParent(), rootCopy.QueryComponentTransform());

    // Produced with the lock held; woken once as made at run time, hide flags cleared first.
    for (RefComponent* copy : {rootRefCopy, aRefCopy})
    {
        EXPECT_EQ(copy->creationMode, kObjectCreationCallerHoldsLock);
        ASSERT_EQ(copy->wakes.size(), 1u);
        EXPECT_EQ(copy->wakes[0].mode, 4);
        // The flag of 1 on the root's component travels through the stream, so its copy starts
        // with 1 and has to be cleared before it is woken.
        EXPECT_EQ(copy->wakes[0].hideFlags, 0);
    }
    EXPECT_EQ(rootCopy.GetHideFlags(), 0);
    EXPECT_LT(rootCopy.GetInstanceID(), 0); // a run-time object

    // Cloning the copy appends the suffix again, without a space.
    Object* again = DuplicateObject(rootCopy);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetName(), "root(Clone)(Clone)");
}

// Places a copy at a given position and rotation, for both transform classes.
TEST_F(CloneTest, DuplicateAtPlacesTheCopyAndKeepsTheLocalScale)
{
    GameObject* parent = NewGameObject("parent");
    Add(*parent, CLASS_ID(Transform));
    // Moved away from the origin, so a position taken from the parent would show. The source sits
    // at (105, 6, 7) in the world, far from the (1, 2, 3) asked for.
    parent->QueryComponentTransform()->SetPosition(Vector3f(100, 0, 0));
    struct Case
    {
        int transformClass;
    } cases[] = {{CLASS_ID(Transform)}, {CLASS_ID(RectTransform)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.transformClass);
        GameObject* go = NewGameObject("node");
        Add(*go, c.transformClass);
        Attach(*go, *parent);
        go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(5, 6, 7));

        // This has length 2, so it becomes (0, 0, 1, 0), which the z and w checks below expect.
        const Quaternionf rotation(0, 0, 2, 0); // normalised when set
        Object* copy = DuplicateObjectAt(*go, Vector3f(1, 2, 3), rotation);
        ASSERT_NE(copy, nullptr);
        Transform* placed = TransformOf(copy);
        EXPECT_EQ(placed->GetClassID(), c.transformClass);
        EXPECT_STREQ(copy->GetName(), "node(Clone)");
        // The source has a parent but the copy has none, so its position is the world position
        // passed in.
        EXPECT_EQ(placed->GetParent(), nullptr);
        EXPECT_EQ(placed->GetPosition(), Vector3f(1, 2, 3));
        const Quaternionf r = placed->GetRotation();
        EXPECT_NEAR(r.z, 1.0f, 1e-6f);
        EXPECT_NEAR(r.w, 0.0f, 1e-6f);
        // Position and rotation are replaced, but the scale comes from the source.
        EXPECT_EQ(placed->GetLocalScale(), Vector3f(2, 2, 2));
    }
}

// Clones an asset in two separate steps, duplicating and waking, so the table between them can be
// inspected.
TEST_F(CloneTest, AnObjectOutsideAGameObjectIsCopiedAlone)
{
    Object* asset = Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked);
    asset->SetHideFlags(3);
    const int before = CountLoaded();
    // Filled with pairs of source ID and copy ID. Waking uses the same table to find the copies.
    DuplicateRemapTable table;
    Object* copy = DuplicateIsland(*asset, table);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, asset);
    EXPECT_EQ(copy->GetClassID(), CLASS_ID(Texture2D));
    EXPECT_EQ(CountLoaded(), before + 1);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0], std::make_pair(asset->GetInstanceID(), copy->GetInstanceID()));
    // Clears the hide flags of the copy; the source keeps its 3.
    WakeDuplicatedObjects(table);
    EXPECT_EQ(copy->GetHideFlags(), 0);
    EXPECT_EQ(asset->GetHideFlags(), 3);
}

// Puts a component that cannot be produced deep in the hierarchy, so the clone fails on a child.
// The result must be null and the number of loaded objects unchanged.
TEST_F(CloneTest, AClassWithoutAFactoryAbortsTheCloneAndLeavesNoCopies)
{
    GameObject* root = NewGameObject("root");
    Add(*root, CLASS_ID(Transform));
    AddRef(*root, 1);
    GameObject* child = NewGameObject("child");
    Add(*child, CLASS_ID(Transform));
    Attach(*child, *root);
    // Made by hand: the registry cannot produce this class.
    Object* stray = TestComponent<12>::Produce(kMemBaseObject, kObjectCreationLocked);
    // The object did not come through the registry, so it gets its ID by hand before it is
    // attached.
    Object::AllocateAndAssignInstanceID(stray);
    GameObject::AddComponentInternal(*child, *static_cast<Component*>(stray));

    const int before = CountLoaded();
    LogCapture log;
    EXPECT_EQ(DuplicateObject(*root), nullptr);
    // Whatever was copied before the failure has to be deleted again.
    EXPECT_EQ(CountLoaded(), before);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Could not clone: objects of class ParticleAnimator cannot be produced."});
    // The source is whole.
    EXPECT_EQ(child->GetComponentCount(), 2);
    EXPECT_EQ(root->QueryComponentTransform()->GetChildrenCount(), 1);
}

// The script class is kept by the bridge and not in the component's own data, so cloning has to
// pass it on separately.
TEST_F(CloneTest, AScriptComponentCopyGetsItsSourcesScriptClass)
{
    FakeScriptComponentBridge bridge;
    FakeScriptComponentBridge::Class* player = bridge.AddClass("Player", nullptr);
    GameObject* go = NewGameObject("go");
    Add(*go, CLASS_ID(Transform));
    auto* script = static_cast<Component*>(Object::Produce(CLASS_ID(MonoBehaviour), 0, kMemBaseObject, kObjectCreationLocked));
    GameObject::AddComponentInternal(*go, *script);
    // Set by hand, because the component was produced directly and no script was assigned to it.
    bridge.componentClasses[script] = player;

    auto* copy = static_cast<GameObject*>(DuplicateObject(*go));
    ASSERT_NE(copy, nullptr);
    Component* scriptCopy = copy->QueryComponentExactTypeImplementation(CLASS_ID(MonoBehaviour));
    ASSERT_NE(scriptCopy, nullptr);
    ASSERT_NE(scriptCopy, script);
    EXPECT_EQ(bridge.componentClasses[scriptCopy], player);
}

// Another thread looks the copies up while clones are made: whatever it finds
// belongs to a fully produced island (every component listed, the child
// linked), since the island enters the map under the creation lock.
TEST_F(CloneTest, ThreadedLookupsNeverSeeAHalfProducedIsland)
{
    GameObject* root = NewGameObject("root");
    Add(*root, CLASS_ID(Transform));
    AddRef(*root, 1);
    GameObject* child = NewGameObject("child");
    Add(*child, CLASS_ID(Transform));
    AddRef(*child, 2);
    Attach(*child, *root);
    // Uses up one ID to learn where the next one will be. IDs go down in steps of 2, so after a
    // probe of -10 the first copy gets -12.
    const int firstFreeID = Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked)->GetInstanceID() - 2;
    constexpr int kClones = 40;
    constexpr int kCopiesPerClone = 6; // two game objects, each with a transform and a component
    // 40 clones of 6 objects take 240 IDs, so the last lies 478 below the first; from -12 that is
    // -490.
    const int lowestID = firstFreeID - 2 * (kCopiesPerClone * kClones - 1);

    // Both are shared between the threads, so they are atomic.
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    auto scan = [&] {
        int seen = 0;
        for (int id = firstFreeID; id >= lowestID; id -= 2)
        {
            // Taken anew for each ID, so the cloning thread gets its turn between lookups. It is
            // held until the object has been examined, not just found.
            LockObjectCreation();
            if (Object* object = Object::IDToPointer(id))
            {
                ++seen;
                if (object->GetClassID() == CLASS_ID(GameObject))
                {
                    auto* go = static_cast<GameObject*>(object);
                    Transform* transform = go->QueryComponentTransform();
                    // A missing parent marks the root of an island. A child that is visible before
                    // it is linked would pass for a root here, but fail the child count below.
                    const bool isRoot = transform && transform->GetParent() == nullptr;
                    // Both game objects have two components; the root has one child and the other
                    // none.
                    if (go->GetComponentCount() != 2 || !transform || transform->GetChildrenCount() != (isRoot ? 1 : 0))
                        ++broken;
                }
                else if (object->GetClassID() == CLASS_ID(MeshCollider) && static_cast<Component*>(object)->GetGameObjectPtr() == nullptr)
                    ++broken;
            }
            UnlockObjectCreation();
        }
        // Ignored while the reader loops, used in the final count.
        return seen;
    };
    std::thread reader([&] {
        while (!done.load())
            scan();
    });
    for (int i = 0; i < kClones; ++i)
        ASSERT_NE(DuplicateObject(*root), nullptr);
    // Set before the join, since the reader loops until it sees it.
    done = true;
    reader.join();
    // Runs on this thread after the join, with no clone in progress. It must find 240 objects;
    // fewer would mean that the range was wrong and the scans had missed copies.
    EXPECT_EQ(scan(), kCopiesPerClone * kClones); // the range held every copy
    // Checked last, because the final scan can add to the counter too.
    EXPECT_EQ(broken.load(), 0);
}

// Writes bytes into the block writer and reads them back through the matching reader.
TEST(PagedMemoryCacheWriter, GrowsByBlocksAndReadsBackThroughThePagedReader)
{
    // Chosen around the block size of 256: nothing, one byte short, exactly full, and several
    // blocks with a partial last one.
    for (size_t size : {size_t(0), size_t(255), size_t(256), size_t(1000)})
    {
        SCOPED_TRACE(size);
        PagedMemoryCacheWriter sink(kMemTempAlloc, 4);
        CachedWriter out;
        out.Open(sink);
        for (size_t i = 0; i < size; ++i)
            out.Write(UInt8(i * 7));
        // Closing hands over what the cached writer still holds, so the length is checked
        // afterwards.
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(sink.Length(), size);
        // Gives 1, 1, 2 and 4 blocks for the four sizes. An exactly full block is followed by an
        // empty one, and size 0 still has one block.
        EXPECT_EQ(sink.GetBlockCount(), size / 256 + 1);
        EXPECT_EQ(sink.GetLockCount(), 0);

        // Reads the blocks of the sink, so the sink has to outlive the reader, and 256 has to
        // match the writer's block size.
        PagedMemoryCacheReader blocks(sink.GetBlocks(), sink.Length(), 256);
        CachedReader in;
        in.Open(blocks, 0, size);
        // Collects the result in one flag, so a broken stream gives one failure and not a
        // thousand.
        bool same = true;
        for (size_t i = 0; i < size; ++i)
        {
            UInt8 byte = 0;
            in.Read(byte);
            same = same && byte == UInt8(i * 7);
        }
        in.Close();
        EXPECT_TRUE(same);
    }
}
}
