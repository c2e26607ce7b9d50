// TextMesh on a started scene over the test-defined static font ("abc",
// advance 6, line spacing 12, pixel scale 0.1): rebuilds only on changes,
// the renderer link and its material, and the mesh's placement by
// character size, anchor and alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Edges of a flat box with y up, so bottom lies below top. Tests fill it by position, which makes
// the field order matter: {0, 1.2, -1.2, 0} means left 0, right 1.2, bottom -1.2 and top 0.
struct Bounds2D
{
    float left, right, bottom, top;
};
} // namespace

// Builds a fresh scene, renderer scene, font and material for each test and takes them down again.
// Game objects are found by type at the end, so a test need not keep track of the text meshes it
// makes.
class TextMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The engine gets the address of a member of this fixture, so TearDown has to clear it
        // before the fixture and its device go away.
        SetGfxDevice(&m_Device);
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        // The classes are listed by hand. Objects are produced and components are looked up by
        // class ID below, so a test that uses a further class needs its registration here too.
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshRenderer,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader, &RegisterClass_Texture, &RegisterClass_Texture2D,
                    &RegisterClass_Font, &RegisterClass_TextMesh, &RegisterClass_TimeManager});
        CreateRendererScene();
        m_Font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        // Reset comes before the setters because it gives the fields their defaults; run later, it
        // would undo the size, spacing and glyphs set next.
        m_Font->Reset();
        m_Font->SetFontSize(10);
        m_Font->SetLineSpacing(12.0f);
        // Each letter is a quad 5 wide and 7 high that advances the pen by 6. At pixel scale 0.1
        // and character size 1, a letter therefore takes 0.6 units of the line and its quad covers
        // 0.5 of them.
        m_Font->SetCharacterRects(ABCGlyphs(Rectf(0.0f, 0.0f, 5.0f, -7.0f), 6.0f, false));
        m_Material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        // The font refers to its material by instance ID, and the renderer test compares that same
        // ID to tell the font's material from another one.
        m_Font->SetMaterial(PPtr<Velka::Material>(m_Material->GetInstanceID()));
    }
    void TearDown() override
    {
        // Cached entries are dropped first, while the font they were built from and the graphics
        // device still exist.
        FlushTextMeshCacheEntries();
        // Game objects go first: a text mesh destroys its own mesh.
        ObjectArray<Object*> objects;
        // The objects are gathered into an array before the first one is destroyed, so destruction
        // does not disturb the search.
        Object::FindObjectsOfType(CLASS_ID(GameObject), objects);
        for (Object* go : objects)
            DestroyObjectHighLevel(go);
        // The renderer scene goes only after the game objects, whose mesh renderers may still be
        // registered in it.
        DestroyRendererScene();
        ResetScene();
        Font::CleanupClass();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
    }
    // The component names form a variable argument list that a nullptr must end. The object starts
    // with only a Transform, so each test decides what else is attached and how.
    Velka::GameObject* NewObject() { return CreateGameObject("Text", "Transform", nullptr); }
    // Adds the component together with the components it requires. The cast to T is unchecked, so
    // classID must be the ID of T itself. A failed add is reported with its reason and still
    // returns null.
    template<class T>
    T* Add(Velka::GameObject& go, int classID)
    {
        VelkaStr error;
        Velka::Component* c = AddComponentWithRequirements(go, classID, nullptr, &error);
        EXPECT_NE(c, nullptr) << error;
        if (c == nullptr)
            ADD_FAILURE() << "cannot add " << classID << ": " << error;
        return static_cast<T*>(c);
    }
    // Makes a new game object for each call. Setting the font and the text are changes in
    // themselves, so the mesh is already built on return; tests compare rebuild counts with one
    // read afterwards, not with zero.
    TextMesh* NewTextMesh(const char* text)
    {
        TextMesh* mesh = Add<TextMesh>(*NewObject(), CLASS_ID(TextMesh));
        mesh->SetFont(PPtr<Font>(m_Font->GetInstanceID()));
        mesh->SetText(text);
        return mesh;
    }
    // Walks the vertex positions themselves rather than the mesh's stored AABB, so a test can
    // check the two against each other.
    static Bounds2D VertexBounds(const Mesh& mesh)
    {
        // The box starts inside out, so the first vertex sets all four edges. A mesh without
        // vertices returns this inverted box.
        Bounds2D b{1e9f, -1e9f, 1e9f, -1e9f};
        for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
        {
            Vector3f p;
            // GetChannelPointer is called on a non-const mesh, hence the cast; the data is only
            // read. Copying the bytes avoids treating the channel's address as a Vector3f object.
            std::memcpy(&p, const_cast<Mesh&>(mesh).GetChannelPointer(kShaderChannelVertex, v), sizeof(p));
            b.left = std::min(b.left, p.x);
            b.right = std::max(b.right, p.x);
            b.bottom = std::min(b.bottom, p.y);
            b.top = std::max(b.top, p.y);
        }
        return b;
    }

    RecordingGfxDevice m_Device;
    // Both objects are produced anew in SetUp. The fixture holds plain pointers and does not
    // delete them itself.
    Font* m_Font = nullptr;
    Velka::Material* m_Material = nullptr;
};

// All rows work on one text mesh, and each changed value stays for the rows after it: once the
// first row is done the text is "abc". The other rows therefore ask the getter for the current
// value instead of repeating a literal.
TEST_F(TextMeshTest, SettersRebuildOnlyOnAChange)
{
    TextMesh* text = NewTextMesh("ab");
    // The lambdas capture nothing, so they convert to plain function pointers. The value in
    // "other" must differ from the one held at that moment, or the expected rebuild would not
    // come.
    struct Setter
    {
        const char* name;
        void (*same)(TextMesh&);
        void (*other)(TextMesh&);
    } setters[] = {
        {"text", [](TextMesh& t) { t.SetText("ab"); }, [](TextMesh& t) { t.SetText("abc"); }},
        {"color", [](TextMesh& t) { t.SetColor(t.GetColor()); }, [](TextMesh& t) { t.SetColor(ColorRGBA32(255, 0, 0, 255)); }},
        {"size", [](TextMesh& t) { t.SetCharacterSize(t.GetCharacterSize()); }, [](TextMesh& t) { t.SetCharacterSize(3.0f); }},
        {"anchor", [](TextMesh& t) { t.SetAnchor(t.GetAnchor()); }, [](TextMesh& t) { t.SetAnchor(4); }},
        {"alignment", [](TextMesh& t) { t.SetAlignment(t.GetAlignment()); }, [](TextMesh& t) { t.SetAlignment(2); }},
        {"offset", [](TextMesh& t) { t.SetOffsetZ(t.GetOffsetZ()); }, [](TextMesh& t) { t.SetOffsetZ(1.0f); }},
        {"spacing", [](TextMesh& t) { t.SetLineSpacing(t.GetLineSpacing()); }, [](TextMesh& t) { t.SetLineSpacing(2.0f); }},
        {"tab", [](TextMesh& t) { t.SetTabSize(t.GetTabSize()); }, [](TextMesh& t) { t.SetTabSize(8.0f); }},
        {"rich", [](TextMesh& t) { t.SetRichText(t.GetRichText()); }, [](TextMesh& t) { t.SetRichText(false); }},
        {"style", [](TextMesh& t) { t.SetFontStyle(t.GetFontStyle()); }, [](TextMesh& t) { t.SetFontStyle(1); }},
    };
    for (const Setter& s : setters)
    {
        SCOPED_TRACE(s.name);
        // Read anew in each row, because the rows before have already raised the count.
        const int before = text->GetRebuildCount();
        s.same(*text);
        EXPECT_EQ(text->GetRebuildCount(), before);
        s.other(*text);
        EXPECT_EQ(text->GetRebuildCount(), before + 1);
    }
}

// The component is added with its requirements, which is where the MeshRenderer comes from. The
// link is compared by instance ID, since the renderer keeps a reference to the mesh.
TEST_F(TextMeshTest, AddingATextMeshBringsARendererThatDrawsItsMesh)
{
    TextMesh* text = NewTextMesh("ab");
    auto* renderer = static_cast<MeshRenderer*>(text->GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(MeshRenderer)));
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(text->GetMeshIfCreated(), nullptr);
    EXPECT_EQ(renderer->GetSharedMeshReference().GetInstanceID(), text->GetMeshIfCreated()->GetInstanceID());
}

// Here the mesh exists before the renderer does. The font's material goes only into a first slot
// that is present and empty: with no slots none is made, a filled slot keeps its material, and
// with two empty slots the first is the one checked.
TEST_F(TextMeshTest, ARendererAddedLaterGetsTheMeshAndTheFontsMaterialInAnEmptyFirstSlot)
{
    const struct
    {
        int slots;
        bool filled;
        int expectedMaterial; // 0: none, 1: the font's, 2: the one that was there
    } cases[] = {{0, false, 0}, {1, false, 1}, {1, true, 2}, {2, false, 1}};
    // A second material, different from the font's, lets the test see whether a filled slot was
    // overwritten.
    auto* own = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.slots << c.filled);
        // A stored object may hold the text mesh without its renderer.
        Velka::GameObject* go = NewObject();
        VelkaStr error;
        // Attaching directly does not bring the required MeshRenderer, unlike the Add helper, so
        // the mesh gets built with no renderer to receive it.
        auto* text = static_cast<TextMesh*>(AttachComponentDirectly(*go, CLASS_ID(TextMesh), nullptr, &error));
        ASSERT_NE(text, nullptr) << error;
        text->SetFont(PPtr<Font>(m_Font->GetInstanceID()));
        text->SetText("ab");
        auto* renderer = static_cast<MeshRenderer*>(Object::Produce(CLASS_ID(MeshRenderer), 0, kMemBaseObject, kObjectCreationLocked));
        renderer->Reset();
        renderer->SetMaterialCount(c.slots);
        if (c.filled)
            renderer->SetMaterial(PPtr<Velka::Material>(own->GetInstanceID()), 0);
        // The slots must be ready by now, because adding the component is the moment when the text
        // mesh hands over its mesh and the font's material.
        go->AddComponentInternal(renderer);
        EXPECT_EQ(renderer->GetSharedMeshReference().GetInstanceID(), text->GetMeshIfCreated()->GetInstanceID());
        // Turns the row's code into an instance ID. With no slots there is no first material to
        // ask for, so the check below compares 0 with 0 and the row is about the mesh link.
        const int expected = c.expectedMaterial == 0 ? 0 : c.expectedMaterial == 1 ? m_Material->GetInstanceID() : own->GetInstanceID();
        EXPECT_EQ(c.slots > 0 ? renderer->GetMaterial(0).GetInstanceID() : 0, expected);
    }
}

// Two advances of 6 make 12, and 12 times 0.1 gives a block 1.2 wide and 1.2 high. Anchor 4 puts
// half of it, 0.6, on each side of the origin, and anchor 8 puts all of it left of and above the
// origin. A single line fills its block, so alignment moves nothing here.
TEST_F(TextMeshTest, CharacterSizeAnchorAndAlignmentPlaceTheMesh)
{
    // "ab" is 12 wide and one 12-high line; pixel scale 0.1.
    const struct
    {
        float characterSize;
        int anchor, alignment;
        Bounds2D bounds; // of the mesh's AABB
    } cases[] = {
        {1.0f, 0, 0, {0.0f, 1.2f, -1.2f, 0.0f}},  // upper left: text right of and below the origin
        {2.0f, 0, 0, {0.0f, 2.4f, -2.4f, 0.0f}},  // size 2 doubles everything
        {1.0f, 4, 0, {-0.6f, 0.6f, -0.6f, 0.6f}}, // middle centre: the block's centre at the origin
        {2.0f, 4, 0, {-1.2f, 1.2f, -1.2f, 1.2f}}, //
        {1.0f, 8, 0, {-1.2f, 0.0f, 0.0f, 1.2f}},  // lower right
        {1.0f, 4, 1, {-0.6f, 0.6f, -0.6f, 0.6f}}, // centred lines stay centred
        {1.0f, 0, 2, {0.0f, 1.2f, -1.2f, 0.0f}},  // right-aligned lines keep the anchor's place
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.characterSize << " " << c.anchor << " " << c.alignment);
        // A new text mesh for each row keeps one row's size, anchor and alignment out of the next.
        TextMesh* text = NewTextMesh("ab");
        text->SetCharacterSize(c.characterSize);
        text->SetAnchor(c.anchor);
        text->SetAlignment(c.alignment);
        // Read after the last setter, since a changed value rebuilds the mesh. The box holds a
        // centre and a half size: in the first row centre 0.6 and extent 0.6 give the edges 0 and
        // 1.2.
        const AABB& box = text->GetMeshIfCreated()->GetBounds();
        EXPECT_NEAR(box.m_Center.x - box.m_Extent.x, c.bounds.left, 1e-5f);
        EXPECT_NEAR(box.m_Center.x + box.m_Extent.x, c.bounds.right, 1e-5f);
        EXPECT_NEAR(box.m_Center.y - box.m_Extent.y, c.bounds.bottom, 1e-5f);
        EXPECT_NEAR(box.m_Center.y + box.m_Extent.y, c.bounds.top, 1e-5f);
        // Glyph quads lie inside the block, mirrored upright (y up).
        const Bounds2D v = VertexBounds(*text->GetMeshIfCreated());
        // The quads are only required to lie within the block, because they are smaller than it.
        // In the first row the second letter starts at 6 and ends at 11, so the vertices reach 1.1
        // while the block reaches 1.2.
        EXPECT_GE(v.left, c.bounds.left - 1e-5f);
        EXPECT_LE(v.right, c.bounds.right + 1e-5f);
        EXPECT_GE(v.bottom, c.bounds.bottom - 1e-5f);
        EXPECT_LE(v.top, c.bounds.top + 1e-5f);
    }
}

// The offset is in mesh units and is not multiplied by the pixel scale: 2.5 goes in and the
// centre's z is 2.5, not 0.25.
TEST_F(TextMeshTest, OffsetZMovesTheMeshAlongZ)
{
    TextMesh* text = NewTextMesh("a");
    text->SetOffsetZ(2.5f);
    EXPECT_FLOAT_EQ(text->GetMeshIfCreated()->GetBounds().m_Center.z, 2.5f);
}

TEST_F(TextMeshTest, AnInactiveObjectBuildsItsMeshOnTheFirstChange)
{
    Velka::GameObject* go = CreateGameObjectWithHideFlags("Text", false, 0, "Transform", "TextMesh", nullptr);
    ASSERT_NE(go, nullptr);
    ASSERT_FALSE(go->IsActive());
    auto* text = static_cast<TextMesh*>(go->QueryComponentExactTypeImplementation(CLASS_ID(TextMesh)));
    ASSERT_NE(text, nullptr);
    // Waking is run by hand on the inactive object and must leave both the mesh and the count
    // untouched. Only the setters further down cause the first build.
    text->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(text->GetMeshIfCreated(), nullptr);
    EXPECT_EQ(text->GetRebuildCount(), 0);
    text->SetFont(PPtr<Font>(m_Font->GetInstanceID()));
    text->SetText("ab");
    ASSERT_NE(text->GetMeshIfCreated(), nullptr);
    // Two letters give 12 vertices, six for each.
    EXPECT_EQ(text->GetMeshIfCreated()->GetVertexCount(), 12u);
}

// Rebuilding a font's texture can move its glyphs within it, so meshes must be made again even
// though none of their own values changed.
TEST_F(TextMeshTest, AFontTextureRebuildRebuildsEveryTextMesh)
{
    TextMesh* a = NewTextMesh("ab");
    TextMesh* b = NewTextMesh("c");
    // The hooks are shared by the whole process, so they are saved here and put back once the
    // test's rows have been uninstalled.
    const TextHooks saved = GetTextHooks();
    InstallHookRows(TextHookRows());
    const int ra = a->GetRebuildCount(), rb = b->GetRebuildCount();
    // Makes sure there are entries for the refresh to flush. Afterwards the size is 2 again
    // because "ab" and "c" are different texts and need an entry each.
    ASSERT_GT(GetTextMeshCacheSize(), 0);
    RefreshAllTextMeshes();
    EXPECT_EQ(a->GetRebuildCount(), ra + 1);
    EXPECT_EQ(b->GetRebuildCount(), rb + 1);
    // The flush came first; the rebuilds asked anew.
    EXPECT_EQ(GetTextMeshCacheSize(), 2);
    UninstallHookRows(TextHookRows());
    SetTextHooks(saved);
    // The mesh is a copy: it stays when its cache entry goes.
    FlushTextMeshCacheEntries();
    EXPECT_EQ(a->GetMeshIfCreated()->GetVertexCount(), 12u);
}

TEST_F(TextMeshTest, ScriptsSetTextMeshValuesThroughItsSetters)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("TextMeshTest.ScriptsSetTextMeshValuesThroughItsSetters");
    // The calls are registered before the runtime starts, so they are in place when the first
    // script method runs.
    AddInternalCallRegistration(&RegisterTextInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    TextMesh* text = NewTextMesh("ab");
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "TextMesh");
    ASSERT_NE(klass, nullptr);
    MonoObject* wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), text);
    // No scripting manager maps class IDs here, so the font's wrapper is bound by hand.
    Scripting::ConnectScriptingWrapperToObject(
        scripting_object_new(scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Font")), m_Font);
    const int before = text->GetRebuildCount();
    void* arguments[] = {wrapper};
    // The same text again rebuilds nothing; size, anchor and colour rebuild once each.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TextProbe", "TextMeshValues", arguments), "ab|2|MiddleCenter|0|True|True");
    EXPECT_EQ(text->GetRebuildCount(), before + 3);
    EXPECT_EQ(text->GetColor(), ColorRGBA32(255, 0, 128, 255));
    EXPECT_FLOAT_EQ(text->GetCharacterSize(), 2.0f);

    MonoString* abc = scripting_string_new("abc");
    void* set[] = {wrapper, abc};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TextProbe", "SetText", set), "ok");
    EXPECT_EQ(text->GetText(), "abc");
    // The managed wrapper outlives the native text mesh. Calling the setter again with the same
    // arguments must therefore end in a managed exception, which the probe returns by name.
    DestroyObjectHighLevel(&text->GetGameObject(), true);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("TextProbe", "SetText", set), "NullReferenceException");
    FinishNewTestProcess();
}

TEST_F(TextMeshTest, StoredFieldsLoadInBothByteOrdersWithAndWithoutTypeTrees)
{
    TemporaryFolder folder("velka-textmesh");
    // The file system is shared, so the test creates one only when none exists and destroys only
    // one that it created.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    auto* manager = new PathTablePersistentManager(2);
    StoredFont font;
    font.name = "Stored";
    font.characterRects = {{'a', Rectf(0, 0, 0.1f, 0.1f), Rectf(0, 0, 5, -7), 6.0f, false}};
    // The whole-number fields get different values from each other, and so do the floats, so two
    // fields read in the wrong order would show up.
    StoredTextMesh stored;
    stored.text = "a\tb";
    stored.offsetZ = 0.5f;
    stored.characterSize = 3.0f;
    stored.lineSpacing = 1.5f;
    stored.anchor = 4;
    stored.alignment = 2;
    stored.tabSize = 8.0f;
    stored.fontSize = 12;
    stored.fontStyle = 1;
    stored.richText = false;
    // Must equal the ID under which the font is added to the file below, or the reference would
    // not lead to it.
    stored.fontPathID = 2;
    // Red sits in the lowest byte: 0x80402010 splits into red 0x10, green 0x20, blue 0x40 and
    // alpha 0x80. The result must be the same for both byte orders of the file.
    stored.color = 0x80402010u;
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(testing::Message() << bigEndian << typeTrees);
            SerializedFileDescription description;
            description.bigEndian = bigEndian;
            description.typeTrees = typeTrees;
            AddTextMeshToDescription(description, stored, 1);
            AddFontToDescription(description, font, 2);
            SerializeByteArray bytes;
            WriteSerializedFile(description, bytes);
            // Each of the four runs writes a path of its own, so the manager cannot answer with an
            // object it loaded in an earlier run.
            const std::string path = folder.PathOf("text" + std::to_string(n++));
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
            auto* text = dynamic_cast<TextMesh*>(manager->ReadObject(manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetText(), "a\tb");
            EXPECT_EQ(text->GetOffsetZ(), 0.5f);
            EXPECT_EQ(text->GetCharacterSize(), 3.0f);
            EXPECT_EQ(text->GetLineSpacing(), 1.5f);
            EXPECT_EQ(text->GetAnchor(), 4);
            EXPECT_EQ(text->GetAlignment(), 2);
            EXPECT_EQ(text->GetTabSize(), 8.0f);
            EXPECT_EQ(text->GetFontSize(), 12);
            EXPECT_EQ(text->GetFontStyle(), 1);
            EXPECT_FALSE(text->GetRichText());
            EXPECT_EQ(text->GetColor(), ColorRGBA32(0x10, 0x20, 0x40, 0x80));
            ASSERT_NE(text->GetFont(), nullptr);
            EXPECT_EQ(text->GetFont()->GetName(), std::string("Stored"));
            // No game object: loaded without building a mesh.
            EXPECT_EQ(text->GetMeshIfCreated(), nullptr);
        }
    // The manager goes before the file system through which its files were read.
    delete manager;
    if (createdFileSystem)
        DestroyFileSystem();
}
