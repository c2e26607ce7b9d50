// Curve binding by name over a made hierarchy: a root with a skinned mesh
// of two blend shapes below it, a mesh renderer with two materials and a
// game object to toggle. Keys, key sets, target resolution with the
// material suffix grammar, the affected roots, writes read back through the
// owners, and targets destroyed between two writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/binding/EngineCustomBindings.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/SpriteRenderer.h"

// A named namespace: the unity build joins the test files.
namespace curvebindingtests
{
// Builds Root with the children Body, Panel and Toggle, and Arm below Body, afresh for each test.
// Binding paths are relative to Root, so Arm is "Body/Arm" and Root itself is the empty path. The
// members are plain pointers into that scene; a test that destroys an object must not use its
// member afterwards.
class CurveBindingTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        GetVertexFormatCache().ClearDeclarations();
        ResetObjectModel();
        // The classes are registered before the first object is made, because objects and
        // components are produced by class ID.
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                    &RegisterClass_MeshRenderer, &RegisterClass_SkinnedMeshRenderer, &RegisterClass_GameManager,
                    &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_PlayerSettings,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader, &RegisterClass_Texture, &RegisterClass_Texture2D,
                    &RegisterClass_Sprite, &RegisterClass_SpriteRenderer});
        CreateRendererScene();
        // Starts empty for every test, which the test that counts the generated type trees relies
        // on.
        CreateCurveTypeTreeCache();
        root = NewObject("Root");
        body = NewObject("Body");
        arm = NewObject("Arm");
        panel = NewObject("Panel");
        toggle = NewObject("Toggle");
        Attach(*body, *root);
        Attach(*arm, *body);
        Attach(*panel, *root);
        Attach(*toggle, *root);
        skinned = Add<SkinnedMeshRenderer>(*body, CLASS_ID(SkinnedMeshRenderer));
        Mesh* mesh = MakeShapeMesh();
        BlendShapeData& shapes = mesh->GetWriteBlendShapeDataInternal();
        // The place in this array is the channel index that bindings store: smile is 0 and blink
        // is 1. The names are enough for binding and weights, so the channels carry no frames.
        shapes.channels.resize(2);
        shapes.channels[0].name = "smile";
        shapes.channels[1].name = "blink";
        skinned->SetMesh(mesh);
        renderer = Add<MeshRenderer>(*panel, CLASS_ID(MeshRenderer));
        // The slots have to exist before the loop fills them. Each gets a material of its own, so
        // a test can tell which slot was written.
        renderer->SetMaterialCount(2);
        for (int i = 0; i < 2; ++i)
        {
            shared[i] = Velka::Material::CreateMaterialFromString("Shader \"Test/Animated\" { SubShader { Pass { } } }", 0);
            ASSERT_NE(shared[i], nullptr);
            renderer->SetMaterial(shared[i], i);
        }
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the cache, the renderer scene, the objects and
        // then the device.
        DestroyCurveTypeTreeCache();
        DestroyRendererScene();
        ResetScene();
        MeshDeviceTest::TearDown();
    }

    static Velka::GameObject* NewObject(const char* name) { return CreateGameObject(name, "Transform", nullptr); }
    template<class T>
    static T* Add(Velka::GameObject& go, int classID)
    {
        // The cast at the end is unchecked, so classID must name the class T. If adding fails, the
        // error text is reported and null comes back.
        VelkaStr error;
        Velka::Component* c = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(c, nullptr) << error;
        return static_cast<T*>(c);
    }
    // A mesh of four vertices with one triangle.
    static Mesh* MakeShapeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetName("Shapes");
        // The mask has the bit of the position channel alone, so the vertices carry nothing else.
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }

    static void Attach(Velka::GameObject& child, Velka::GameObject& parent)
    {
        // The parent is set first and the notification sent second, so whatever it updates already
        // sees the new place in the hierarchy.
        child.QueryComponentTransform()->SetParentInternal(parent.QueryComponentTransform());
        child.TransformParentHasChanged();
    }
    Transform& RootT() { return *root->QueryComponentTransform(); }
    // Hashes the key, resolves it below Root and checks for every call that the returned bool
    // agrees with the target's kind, so a test need not look at both.
    CurveTarget Bind(const char* path, int classID, const char* attribute)
    {
        CurveKey key(path, classID, attribute);
        key.ComputeHash();
        CurveTarget target;
        const bool bound = BindCurveKey(key, RootT(), target);
        EXPECT_EQ(bound, target.Kind() != kTargetNone) << attribute;
        return target;
    }
    static uint32_t NameIndex(const char* name) { return uint32_t(Corvex::PropertyNameToIndex(name)); }

    Velka::GameObject* root = nullptr;
    Velka::GameObject* body = nullptr;
    Velka::GameObject* arm = nullptr;
    Velka::GameObject* panel = nullptr;
    Velka::GameObject* toggle = nullptr;
    SkinnedMeshRenderer* skinned = nullptr;
    MeshRenderer* renderer = nullptr;
    Velka::Material* shared[2] = {};
};

// Two parts: the string hash on its own, then the key hash that combines path and attribute and is
// kept at 2 or above.
TEST(CurveKeys, TheKeyHashIsTheElfHashOfPathAndAttributeNeverBelowTwo)
{
    // For each byte the hash is shifted left by 4 and the byte added; a non-zero top nibble is
    // then xored in 24 bits lower and cleared. The byte 0xFF is added as -1, giving 0xFFFFFFFF;
    // folding in 0xF0 gives 0xFFFFFF0F, and clearing the top nibble leaves 0x0FFFFF0F.
    EXPECT_EQ(CurveElfHash(""), 0u);
    EXPECT_EQ(CurveElfHash("hello"), 0x006EC32Fu);
    // Bytes above 0x7F count as negative; the top nibble folds back.
    EXPECT_EQ(CurveElfHash("\xff"), 0x0FFFFF0Fu);
    // Long enough to fold several times. The first fold comes at the seventh letter, where
    // 0x6789ABC7 turns into 0x0789ABA7.
    EXPECT_EQ(CurveElfHash("abcdefghij"), 0x0ABAA66Au);
    struct Case
    {
        const char* path;
        const char* attribute;
        uint32_t hash;
    };
    // The two text hashes are xored together and with 4, so equal texts cancel out and "hello"
    // twice gives 4 again, as two empty texts do. The byte 5 as path gives 5 ^ 4 = 1, which is
    // raised to 2 just as 0 is.
    const Case cases[] = {
        {"", "", 4},
        {"", "hello", 0x006EC32Fu ^ 4u},
        {"hello", "hello", 4},
        // 4 ^ 4 is 0: taken up to the first real hash.
        {"", "\x04", 2},
        {"\x05", "", 2},
    };
    for (const Case& c : cases)
    {
        CurveKey key(c.path, CLASS_ID(Transform), c.attribute);
        key.ComputeHash();
        EXPECT_EQ(key.hash, c.hash) << c.path << "|" << c.attribute;
    }
}

// The hash runs over bytes, not characters: the first string has six characters in eleven bytes.
// Names must therefore reach it in UTF-8, or the same name would get another hash.
TEST(CurveKeys, AnimatorNamesHashAsTheCrcOfTheirUtf8Bytes)
{
    // The CRC-32 of these UTF-8 bytes as any standard implementation gives it.
    EXPECT_EQ(ComputeCRC32("Zo\xc3\xab/\xe6\x97\xa5\xe6\x9c\xac"), 0xE8978AFCu);
    EXPECT_EQ(ComputeCRC32(""), 0u);
}

TEST(CurveKeys, TheSetGivesDenseIndicesAndTellsKeysApartByEveryField)
{
    CurveKeySet set;
    set.Prepare();
    // Equal text in separate buffers: compared by content.
    std::string pathA = "Body/Arm", pathB = "Body/Arm";
    // A made-up address with no object behind it. It works as long as the script is compared as a
    // pointer and never read.
    auto* script = reinterpret_cast<MonoScript*>(uintptr_t(0x1000));
    // Indices are given in the order of first insertion, and a key already present returns its old
    // index without using up a new one.
    EXPECT_EQ(set.Insert(CurveKey(pathA.c_str(), CLASS_ID(Transform), "m_LocalPosition")), 0);
    EXPECT_EQ(set.Insert(CurveKey(pathB.c_str(), CLASS_ID(Transform), "m_LocalPosition")), 0) << "a second clip's same curve";
    EXPECT_EQ(set.Insert(CurveKey(pathA.c_str(), CLASS_ID(GameObject), "m_LocalPosition")), 1);
    EXPECT_EQ(set.Insert(CurveKey(pathA.c_str(), CLASS_ID(Transform), "m_LocalRotation")), 2);
    // This key and the next agree in path, class and attribute, so the script alone has to
    // separate them.
    EXPECT_EQ(set.Insert(CurveKey(pathA.c_str(), CLASS_ID(MonoBehaviour), "speed", script)), 3);
    EXPECT_EQ(set.Insert(CurveKey(pathA.c_str(), CLASS_ID(MonoBehaviour), "speed", nullptr)), 4);
    EXPECT_EQ(set.Insert(CurveKey("body/arm", CLASS_ID(Transform), "m_LocalPosition")), 5) << "case-sensitive";
    EXPECT_EQ(set.Size(), 6u);
    CurveKey probe(pathB.c_str(), CLASS_ID(MonoBehaviour), "speed", script);
    // The probe is hashed before Find, whereas the keys inserted above are handed over without a
    // hash.
    probe.ComputeHash();
    EXPECT_EQ(set.Find(probe), 3);
    CurveKey absent("Body", CLASS_ID(Transform), "m_LocalPosition");
    absent.ComputeHash();
    EXPECT_EQ(set.Find(absent), CurveKeySet::kNotFound);

    // Many keys: the array grows, stays at most half full, and keeps every index.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("Bone" + std::to_string(i));
    // Six keys are already in the set, so name i gets index 6 + i, provided that growing the array
    // never renumbers.
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(set.Insert(CurveKey(names[size_t(i)].c_str(), CLASS_ID(Transform), "m_LocalScale")), 6 + i);
    // With 3006 keys at least 6012 buckets are needed, and the next line asks for a power of two,
    // so there are 8192 or more.
    EXPECT_GE(set.BucketCount(), set.Size() * 2);
    EXPECT_EQ(set.BucketCount() & (set.BucketCount() - 1), 0u);
    // One counter per index: all of them at 1 means that ForEach visited each key once, with
    // neither gaps nor repeats.
    std::vector<int> seen(set.Size(), 0);
    set.ForEach([&](const CurveKey&, int index) { ++seen[size_t(index)]; });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(set.Size()));
    CurveKey again(names[1234].c_str(), CLASS_ID(Transform), "m_LocalScale");
    again.ComputeHash();
    // An index given long before the last growth is still found by content afterwards.
    EXPECT_EQ(set.Find(again), 6 + 1234);
}

// Every row is bound on its own and compared in full: the packed kind, the object, the pointer and
// the instance ID. Rows that must fail expect all four to be empty.
TEST_F(CurveBindingTest, KeysResolveByClassAndAttribute)
{
    Transform& rootT = RootT();
    Transform& bodyT = *body->QueryComponentTransform();
    // Property indices are looked up at run time and built into the expected kinds, so the table
    // does not depend on the order in which names were registered.
    const uint32_t glossiness = NameIndex("_Glossiness");
    const uint32_t color = NameIndex("_Color");
    const uint32_t tex = NameIndex("_MainTex");
    struct Case
    {
        const char* path;
        int classID;
        const char* attribute;
        // The whole packed word, not just the kind. The low four bits are the kind, the bits from
        // 4 up hold the property index or the blend shape channel, and the bits from 28 up hold
        // the component. So "[1]._Color.a" is 3 << 28 for a, the index of _Color << 4, and the
        // kind.
        uint32_t kind;
        Object* object;
        // What it holds depends on the kind: the address of the field for transforms, the object
        // again for active flags and blend shapes, and the slot number for materials.
        void* ptr;
    };
    // Material targets carry the slot number in the pointer field. It is a number in pointer form
    // and must never be followed.
    auto mat = [](intptr_t index) { return reinterpret_cast<void*>(index); };
    // Colours accept r, g, b, a as well as x, y, z, w, so "_Color.z" is component 2. For textures
    // sx, sy, ox and oy are components 0 to 3. "[7]._Glossiness" binds although the renderer has
    // two materials, since the slot is compared with the count on writing. An index with too many
    // digits is refused while parsing.
    const Case cases[] = {
        {"", CLASS_ID(Transform), "m_LocalPosition", kTargetLocalPosition, &rootT, const_cast<Vector3f*>(&rootT.GetLocalPosition())},
        {"", CLASS_ID(Transform), "m_LocalRotation", kTargetLocalRotation, &rootT, const_cast<Quaternionf*>(&rootT.GetLocalRotation())},
        {"Body", CLASS_ID(Transform), "m_LocalScale", kTargetLocalScale, &bodyT, const_cast<Vector3f*>(&bodyT.GetLocalScale())},
        // Below one of the three names: a float of the type tree.
        {"", CLASS_ID(Transform), "m_LocalPosition.y", kTargetFloat, &rootT, const_cast<float*>(&rootT.GetLocalPosition().y)},
        {"", CLASS_ID(Transform), "m_LocalRotation.w", kTargetFloat, &rootT, const_cast<float*>(&rootT.GetLocalRotation().w)},
        {"", CLASS_ID(Transform), "m_LocalPosition.q", kTargetNone, nullptr, nullptr},
        {"", CLASS_ID(Transform), "m_Children", kTargetNone, nullptr, nullptr},
        {"Toggle", CLASS_ID(GameObject), "m_IsActive", kTargetGameObjectActive, toggle, toggle},
        {"Toggle", CLASS_ID(GameObject), "m_Layer", kTargetNone, nullptr, nullptr},
        {"Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.blink", 1u << 4 | kTargetBlendShape, skinned, skinned},
        {"Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.smile", kTargetBlendShape, skinned, skinned},
        // No such channel: the type tree has no such field either.
        {"Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.frown", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "[1]._Color.a", (3u << 28 | color << 4) | kTargetMaterialVectorComponent, renderer, mat(1)},
        {"Panel", CLASS_ID(Material), "_Color.r", (color << 4) | kTargetMaterialVectorComponent, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_Color.g", (1u << 28 | color << 4) | kTargetMaterialVectorComponent, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_Color.z", (2u << 28 | color << 4) | kTargetMaterialVectorComponent, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_Color.rr", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "_Color.q", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "_Glossiness", (glossiness << 4) | kTargetMaterialFloat, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "[7]._Glossiness", (glossiness << 4) | kTargetMaterialFloat, renderer, mat(7)},
        {"Panel", CLASS_ID(Material), "_MainTex.sx", (tex << 4) | kTargetMaterialTextureTransform, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_MainTex.sy", (1u << 28 | tex << 4) | kTargetMaterialTextureTransform, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_MainTex.ox", (2u << 28 | tex << 4) | kTargetMaterialTextureTransform, renderer, mat(0)},
        {"Panel", CLASS_ID(Material), "_MainTex.oy", (3u << 28 | tex << 4) | kTargetMaterialTextureTransform, renderer, mat(0)},
        // Attribute text from files: nothing is read past its end.
        {"Panel", CLASS_ID(Material), "", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "[", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "[99999999999]", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "[99999999999].x", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), ".x", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "[1].", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Material), "_Color.", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(Transform), "", kTargetNone, nullptr, nullptr},
        {"Panel", CLASS_ID(MeshRenderer), "\xff\xfe.\x80", kTargetNone, nullptr, nullptr},
        // Missing transforms and components.
        {"Nowhere", CLASS_ID(Transform), "m_LocalPosition", kTargetNone, nullptr, nullptr},
        {"Body/Arm/Hand", CLASS_ID(Transform), "m_LocalPosition", kTargetNone, nullptr, nullptr},
        {"Body/Arm", CLASS_ID(SkinnedMeshRenderer), "blendShape.blink", kTargetNone, nullptr, nullptr},
        {"Toggle", CLASS_ID(Material), "_Glossiness", kTargetNone, nullptr, nullptr},
        {"Body", CLASS_ID(MonoBehaviour), "speed", kTargetNone, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.classID) + " " + c.attribute);
        const CurveTarget target = Bind(c.path, c.classID, c.attribute);
        EXPECT_EQ(target.targetKind, c.kind);
        EXPECT_EQ(target.targetObject, c.object);
        EXPECT_EQ(target.targetPtr, c.ptr);
        // A key that did not bind must leave the instance ID at 0 as well.
        EXPECT_EQ(target.targetInstanceID, c.object != nullptr ? c.object->GetInstanceID() : 0);
    }
    // A material with a non-UTF-8 name still binds (it is only a name).
    EXPECT_EQ(Bind("Panel", CLASS_ID(Material), "\xff\xfe.x").Kind(), kTargetMaterialVectorComponent);
}

// The two Transform keys sit on different objects but share one tree, so the count stays at 1. The
// renderer's key adds the second.
TEST_F(CurveBindingTest, NativeTypeTreesAreGeneratedOncePerClass)
{
    EXPECT_EQ(GetCurveTypeTreeCacheSize(), 0u);
    Bind("", CLASS_ID(Transform), "m_LocalPosition.x");
    Bind("Body", CLASS_ID(Transform), "m_LocalScale.z");
    EXPECT_EQ(GetCurveTypeTreeCacheSize(), 1u);
    Bind("Panel", CLASS_ID(MeshRenderer), "m_Enabled");
    EXPECT_EQ(GetCurveTypeTreeCacheSize(), 2u);
}

// Checks which transforms need a change notification after a write, and for which kinds of change.
// A transform is dropped from the list when one of its ancestors is animated too.
TEST_F(CurveBindingTest, AffectedRootsAreTheTopMostAnimatedTransforms)
{
    struct Case
    {
        std::vector<CurveKey> keys;
        std::vector<Velka::GameObject*> roots;
        uint32_t mask;
    };
    // In the first case Arm is covered by Body, and Panel's single float still counts as a
    // position change. In the second, Root covers Arm although its key comes later. In the third,
    // neither the active flag nor the path that does not exist adds a root or a bit to the mask.
    const std::vector<Case> cases = {
        {{CurveKey("Body", CLASS_ID(Transform), "m_LocalRotation"), CurveKey("Body/Arm", CLASS_ID(Transform), "m_LocalScale"),
          CurveKey("Panel", CLASS_ID(Transform), "m_LocalPosition.x")},
         {body, panel},
         kCurvePositionChanged | kCurveRotationChanged | kCurveScaleChanged},
        {{CurveKey("Body/Arm", CLASS_ID(Transform), "m_LocalPosition"), CurveKey("", CLASS_ID(Transform), "m_LocalScale")},
         {root},
         kCurvePositionChanged | kCurveScaleChanged},
        {{CurveKey("Body/Arm", CLASS_ID(Transform), "m_LocalRotation"), CurveKey("Toggle", CLASS_ID(GameObject), "m_IsActive"),
          CurveKey("Nowhere", CLASS_ID(Transform), "m_LocalPosition")},
         {arm},
         kCurveRotationChanged},
        {{CurveKey("Toggle", CLASS_ID(GameObject), "m_IsActive")}, {}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        CurveKeySet set;
        set.Prepare();
        for (const CurveKey& key : cases[i].keys)
            set.Insert(key);
        CurveTargetArray targets;
        // Both outputs start with content on purpose: binding has to replace it, or Root and 0xFF
        // would remain, most plainly in the case that expects nothing.
        std::vector<Transform*> roots{&RootT()};
        uint32_t mask = 0xFF;
        BindCurveKeys(set, RootT(), targets, roots, mask);
        // A key that fails to bind still takes its place, so the index given by Insert is also the
        // index of its target.
        EXPECT_EQ(targets.Size(), set.Size());
        std::vector<Transform*> expected;
        for (Velka::GameObject* go : cases[i].roots)
            expected.push_back(go->QueryComponentTransform());
        // Compared as vectors, so the order of the roots counts as well.
        EXPECT_EQ(roots, expected);
        EXPECT_EQ(mask, cases[i].mask);
    }
}

TEST_F(CurveBindingTest, WrittenValuesReachTheirOwners)
{
    CurveKeySet set;
    set.Prepare();
    // The values returned by Insert are kept as slots into targets, which is how all the writes
    // below find their target.
    const int blink = set.Insert(CurveKey("Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.blink"));
    const int active = set.Insert(CurveKey("Toggle", CLASS_ID(GameObject), "m_IsActive"));
    const int gloss = set.Insert(CurveKey("Panel", CLASS_ID(Material), "[1]._Glossiness"));
    const int alpha = set.Insert(CurveKey("Panel", CLASS_ID(Material), "[1]._Color.a"));
    const int offset = set.Insert(CurveKey("Panel", CLASS_ID(Material), "[1]._MainTex.oy"));
    const int outOfRange = set.Insert(CurveKey("Panel", CLASS_ID(Material), "[2]._Glossiness"));
    const int height = set.Insert(CurveKey("Body/Arm", CLASS_ID(Transform), "m_LocalPosition.y"));
    const int enabled = set.Insert(CurveKey("Panel", CLASS_ID(MeshRenderer), "m_Enabled"));
    const int position = set.Insert(CurveKey("Body", CLASS_ID(Transform), "m_LocalPosition"));
    CurveTargetArray targets;
    std::vector<Transform*> roots;
    uint32_t mask = 0;
    BindCurveKeys(set, RootT(), targets, roots, mask);

    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(blink)], 62.5f));
    // Blink is channel 1. Channel 0 is read as well, to show that the write did not land beside
    // it.
    EXPECT_FLOAT_EQ(skinned->GetBlendShapeWeight(1), 62.5f);
    EXPECT_FLOAT_EQ(skinned->GetBlendShapeWeight(0), 0.0f);

    // The active flag and bool fields switch above 0.001 in either direction.
    struct Threshold
    {
        float value;
        bool on;
    };
    // The values alternate between off and on, so a write that did nothing would leave the state
    // of the previous round and fail.
    for (const Threshold& t : {Threshold{0.0005f, false}, Threshold{0.0011f, true}, Threshold{0.0f, false}, Threshold{-0.0011f, true},
                               Threshold{-0.0009f, false}})
    {
        SCOPED_TRACE(t.value);
        EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(active)], t.value));
        EXPECT_EQ(toggle->IsSelfActive(), t.on);
        EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(enabled)], t.value));
        EXPECT_EQ(renderer->GetEnabled(), t.on);
    }

    // Material writes go to the renderer's own copy of slot 1, made once.
    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(gloss)], 0.25f));
    // Read after the first write, because that write is what replaces the shared material in slot
    // 1 with a copy. Slot 0, which no curve writes, keeps its shared one.
    Velka::Material* instance = static_cast<Velka::Material*>(renderer->GetMaterial(1));
    ASSERT_NE(instance, shared[1]);
    EXPECT_EQ(static_cast<Velka::Material*>(renderer->GetMaterial(0)), shared[0]);
    // Two more properties of the same slot must land in the copy that already exists; a new one
    // would lose the 0.25 written before.
    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(alpha)], 0.5f));
    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(offset)], 0.75f));
    EXPECT_EQ(static_cast<Velka::Material*>(renderer->GetMaterial(1)), instance) << "one copy for all writes";
    EXPECT_FLOAT_EQ(instance->GetFloat(Corvex::FastPropertyName("_Glossiness")), 0.25f);
    EXPECT_FLOAT_EQ(instance->GetColor(Corvex::FastPropertyName("_Color")).a, 0.5f);
    EXPECT_FLOAT_EQ(instance->GetTextureOffset(Corvex::FastPropertyName("_MainTex")).y, 0.75f);
    EXPECT_FLOAT_EQ(shared[1]->GetFloat(Corvex::FastPropertyName("_Glossiness")), 0.0f) << "the shared material is untouched";

    // A slot at or above the material count writes nothing.
    EXPECT_EQ(targets[size_t(outOfRange)].Kind(), kTargetMaterialFloat);
    // The renderer has slots 0 and 1, so slot 2 is refused here although its key did bind. The
    // count read next shows that the write added no slot.
    EXPECT_FALSE(SetCurveTargetFloat(targets[size_t(outOfRange)], 1.0f));
    EXPECT_EQ(renderer->GetMaterialCount(), 2);

    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(height)], 3.5f));
    EXPECT_EQ(arm->QueryComponentTransform()->GetLocalPosition().y, 3.5f);
    // NaN is stored as the transform's own setter stores it; nothing asserts.
    EXPECT_TRUE(SetCurveTargetFloat(targets[size_t(height)], std::numeric_limits<float>::quiet_NaN()));
    // NaN is unequal even to itself, so this cannot be an equality check.
    EXPECT_TRUE(std::isnan(arm->QueryComponentTransform()->GetLocalPosition().y));
    // Transform fields proper are their callers' to write.
    EXPECT_FALSE(SetCurveTargetFloat(targets[size_t(position)], 1.0f));
}

// A component that counts its animation wake-ups.
class CountingComponent : public FixtureClass<CountingComponent, Velka::Component>
{
public:
    CountingComponent(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    // Takes the ID of a class that the fixture does not register, so the test can register this
    // type under it.
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(MeshCollider); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base class goes first, then the own fields. The strings given here are the attribute
        // names that the curve keys bind to.
        Component::VirtualRedirectTransfer(transfer);
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(flag, "flag");
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeFromLoad(mode);
        // Loads in any other mode reach the base class but are not counted, so being added to an
        // object does not disturb the number.
        if (int(mode) == 16)
            ++animationWakes;
    }
    float a = 0, b = 0;
    bool flag = false;
    int animationWakes = 0;
};

TEST_F(CurveBindingTest, FieldWritesWakeEachObjectOncePerPass)
{
    // The extra class is registered after SetUp, so the derivation order is built again before a
    // component of the class is added.
    AddObjectModelClasses({[] {
        Object::RegisterClass(CLASS_ID(MeshCollider), CLASS_ID(Component), "MeshCollider", int(sizeof(CountingComponent)),
                              &CountingComponent::Produce, false, true);
    }});
    Velka::DerivationOrder::Build();
    auto* counting = Add<CountingComponent>(*arm, CLASS_ID(MeshCollider));
    ASSERT_NE(counting, nullptr);
    CurveKeySet set;
    set.Prepare();
    // Three fields of one component, followed by a blend shape on another object, so that the pass
    // covers more than one owner.
    for (const char* attribute : {"a", "b", "flag"})
        set.Insert(CurveKey("Body/Arm", CLASS_ID(MeshCollider), attribute));
    set.Insert(CurveKey("Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.smile"));
    CurveTargetArray targets;
    std::vector<Transform*> roots;
    uint32_t mask = 0;
    BindCurveKeys(set, RootT(), targets, roots, mask);
    // The value 2 fits all four targets: it is stored as is in the floats and the weight, and it
    // is above the threshold that turns the flag on.
    for (size_t i = 0; i < targets.Size(); ++i)
        EXPECT_TRUE(SetCurveTargetFloat(targets[i], 2.0f));
    EXPECT_EQ(counting->a, 2.0f);
    EXPECT_EQ(counting->b, 2.0f);
    EXPECT_TRUE(counting->flag);
    // Writing stores the values, and waking the owners is a separate step after the last write.
    // Three written fields on one component must lead to a single wake, not three.
    NotifyCurveTargetsWritten(targets);
    EXPECT_EQ(counting->animationWakes, 1);
}

// The target array is bound once and not rebuilt after the objects die. Its entries must empty
// themselves, or a later write would go through pointers to freed memory.
TEST_F(CurveBindingTest, TargetsDestroyedBetweenTwoWritesAreForgotten)
{
    CurveKeySet set;
    set.Prepare();
    const int blink = set.Insert(CurveKey("Body", CLASS_ID(SkinnedMeshRenderer), "blendShape.blink"));
    const int gloss = set.Insert(CurveKey("Panel", CLASS_ID(Material), "_Glossiness"));
    const int armY = set.Insert(CurveKey("Body/Arm", CLASS_ID(Transform), "m_LocalPosition.y"));
    const int active = set.Insert(CurveKey("Toggle", CLASS_ID(GameObject), "m_IsActive"));
    CurveTargetArray targets;
    std::vector<Transform*> roots;
    uint32_t mask = 0;
    BindCurveKeys(set, RootT(), targets, roots, mask);
    // All four writes succeed first, which proves that the refusals below come from the
    // destruction and not from a failed binding.
    for (size_t i = 0; i < targets.Size(); ++i)
        EXPECT_TRUE(SetCurveTargetFloat(targets[i], 1.0f));

    // The renderers go alone; the arm and the toggle with their game objects.
    DestroySingleObject(skinned);
    DestroySingleObject(renderer);
    DestroyObjectHighLevel(arm, true);
    DestroyObjectHighLevel(toggle, true);
    // Covers a blend shape, a material slot, a bare float inside a transform and an active flag,
    // so each way of addressing a target is seen to be cleared.
    for (int slot : {blink, gloss, armY, active})
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(targets[size_t(slot)].Kind(), kTargetNone);
        EXPECT_EQ(targets[size_t(slot)].targetObject, nullptr);
        EXPECT_FALSE(SetCurveTargetFloat(targets[size_t(slot)], 0.5f));
    }
    // Every entry is empty by now. The pass has to skip them all without reaching for an owner.
    NotifyCurveTargetsWritten(targets);
}

// Goes through three bindings in turn: blend shape weights, material properties and material
// slots. Each one is looked up by type, generates a binding from an attribute name, is bound to a
// transform and is then written and read back.
TEST_F(CurveBindingTest, TheEngineCustomBindingsDriveBlendShapesAndMaterialProperties)
{
    GenericBindingCache cache;
    RegisterEngineCustomBindings(cache);
    GenericBinding binding;
    binding.path = ComputeCRC32("Body");
    binding.classID = CLASS_ID(SkinnedMeshRenderer);
    CustomPropertyBinding* shapes = cache.GetCustomBinding(kBlendShapeBindingType);
    ASSERT_NE(shapes, nullptr);
    // The bool tells whether the curve holds object references. A weight is a float, so the same
    // name is refused on the next line when it is true.
    ASSERT_TRUE(shapes->GenerateBinding("blendShape.blink", false, binding));
    EXPECT_FALSE(shapes->GenerateBinding("blendShape.blink", true, binding));
    GenericBoundValue bound;
    Transform& bodyT = *body->QueryComponentTransform();
    ASSERT_EQ(cache.BindValue(binding, bodyT, bound), kBindTypeFloat);
    // The false does not mean that the write failed, unlike with SetCurveTargetFloat: the weight
    // read next is already 40.
    EXPECT_FALSE(SetBoundFloat(bound, 40.0f));
    EXPECT_FLOAT_EQ(skinned->GetBlendShapeWeight(1), 40.0f);
    EXPECT_FLOAT_EQ(GetBoundFloat(bound), 40.0f);
    // Generating takes any name after the prefix. That the mesh has no such shape comes out when
    // the value is bound, which is why the failure is expected there.
    shapes->GenerateBinding("blendShape.frown", false, binding);
    EXPECT_EQ(cache.BindValue(binding, bodyT, bound), kBindFailed);

    GenericBinding property;
    // The binding names the base class Renderer, yet it has to find the MeshRenderer on Panel.
    property.classID = CLASS_ID(Renderer);
    CustomPropertyBinding* properties = cache.GetCustomBinding(kMaterialPropertyBindingType);
    ASSERT_NE(properties, nullptr);
    ASSERT_TRUE(properties->GenerateBinding("material._Glossiness", false, property));
    Transform& panelT = *panel->QueryComponentTransform();
    ASSERT_EQ(cache.BindValue(property, panelT, bound), kFloatValueType);
    SetBoundFloat(bound, 0.125f);
    EXPECT_FLOAT_EQ(GetBoundFloat(bound), 0.125f) << "through the renderer's property block";
    // The value lives in the renderer's property block, so the block must exist after the write.
    ASSERT_NE(renderer->GetCustomProperties(), nullptr);

    GenericBinding slot;
    slot.classID = CLASS_ID(Renderer);
    slot.isPPtrCurve = 1;
    CustomPropertyBinding* slots = cache.GetCustomBinding(kMaterialReferenceBindingType);
    // The number in brackets is the material slot, and the bool is true here because a slot holds
    // an object reference.
    ASSERT_TRUE(slots->GenerateBinding("m_Materials.Array.data[1]", true, slot));
    ASSERT_EQ(cache.BindObjectReference(slot, panelT, bound), kMaterialReferenceBindingType);
    EXPECT_EQ(GetBoundObjectReference(bound), shared[1]->GetInstanceID());
    // References are exchanged as instance IDs. Slot 1 then holds the very material of slot 0,
    // with no copy made.
    SetBoundObjectReference(bound, shared[0]->GetInstanceID());
    EXPECT_EQ(static_cast<Velka::Material*>(renderer->GetMaterial(1)), shared[0]);
}
TEST_F(CurveBindingTest, SpriteCurvesSetTheSpriteRenderersSprite)
{
    GenericBindingCache cache;
    RegisterEngineCustomBindings(cache);
    CustomPropertyBinding* sprites = cache.GetCustomBinding(kSpriteRendererBindingType);
    ASSERT_NE(sprites, nullptr);
    GenericBinding binding;
    binding.classID = CLASS_ID(SpriteRenderer);
    binding.isPPtrCurve = 1;
    // Object-reference curves of "m_Sprite" only.
    EXPECT_FALSE(sprites->GenerateBinding("m_Sprite", false, binding));
    // An object reference, but with another attribute name, so this is refused as well.
    EXPECT_FALSE(sprites->GenerateBinding("m_Color", true, binding));
    // Preset to a non-zero value, so that the 0 below shows GenerateBinding has written the field.
    binding.attribute = 7;
    ASSERT_TRUE(sprites->GenerateBinding("m_Sprite", true, binding));
    EXPECT_EQ(binding.attribute, 0u);
    EXPECT_EQ(binding.customType, kSpriteRendererBindingType);

    // Hero is not attached to Root. That does not matter, since binding gets its transform
    // directly and follows no path.
    Velka::GameObject* hero = NewObject("Hero");
    auto* spriteRenderer = Add<SpriteRenderer>(*hero, CLASS_ID(SpriteRenderer));
    auto* sprite = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
    GenericBoundValue bound;
    ASSERT_EQ(cache.BindObjectReference(binding, *hero->QueryComponentTransform(), bound), kSpriteRendererBindingType);
    // An empty sprite field reads as instance ID 0 rather than failing.
    EXPECT_EQ(GetBoundObjectReference(bound), 0);
    SetBoundObjectReference(bound, sprite->GetInstanceID());
    EXPECT_EQ(spriteRenderer->GetSprite(), sprite);
    EXPECT_EQ(GetBoundObjectReference(bound), sprite->GetInstanceID());
    // Asked for a float, this binding answers 0 even though a sprite is set by now.
    EXPECT_EQ(sprites->GetFloatValue(bound), 0.0f);
    // A float curve does not bind.
    binding.isPPtrCurve = 0;
    EXPECT_EQ(cache.BindValue(binding, *hero->QueryComponentTransform(), bound), kBindFailed);
}
} // namespace curvebindingtests
