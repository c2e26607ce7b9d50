// VelkaEngine.Renderer on the real runtime: material slots set alike from
// material and sharedMaterial, the renderer's own copy made once, null
// arrays refused and null elements left empty, the 16-bit sorting order,
// shadows, bounds, the lightmap and probe fields and the property block.
// The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Shader and Material come on top of the lighting tests' classes because the slots are filled with
// real materials.
void RegisterRendererBindingClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}

// Replaces only SetUp, to register the material classes; TearDown is the one inherited from the
// lighting fixture.
class RendererBindingsTest : public LightingTest
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterRendererBindingClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
    }
    static MonoObject* WrapperOf(Object& object, const char* className)
    {
        // Returning the cached wrapper keeps one wrapper for each object, so the same material can
        // be passed again and again.
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
    static Velka::Material* NewMaterial(const char* name)
    {
        auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        material->Reset();
        material->SetName(name);
        // Bound at once, so that the script can be handed this material when it reads a slot back.
        WrapperOf(*material, "Material");
        return material;
    }
    static MonoArray* MaterialArray(const std::vector<Velka::Material*>& materials)
    {
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Material");
        // The elements are object references, so the element size is that of a pointer. Null
        // entries in the list stay null in the array.
        MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            scripting_array_set_object(array, int(i), materials[i] != nullptr ? WrapperOf(*materials[i], "Material") : nullptr);
        return array;
    }
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString("RendererSlotProbe", method, arguments.data());
    }
    // Reads the instance IDs straight from the renderer's slots, past the script's getters; an
    // empty slot shows as 0.
    static std::vector<int> SlotIDs(const Renderer& renderer)
    {
        std::vector<int> ids;
        for (const PPtr<Velka::Material>& material : renderer.GetMaterialArray())
            ids.push_back(material.GetInstanceID());
        return ids;
    }
};
} // namespace

TEST_F(RendererBindingsTest, ScriptsSetMaterialSlotsSortingShadowsAndLightmapFields)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RendererBindingsTest.ScriptsSetMaterialSlotsSortingShadowsAndLightmapFields");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* renderer = static_cast<Renderer*>(NewVisibleRenderer(Vector3f(5, 0, 0)).renderer);
    MonoObject* wrapper = WrapperOf(*renderer, "Renderer");
    Velka::Material* a = NewMaterial("a");
    Velka::Material* b = NewMaterial("b");
    const int aID = a->GetInstanceID(), bID = b->GetInstanceID();

    // sharedMaterial and material store alike, into slot 0.
    EXPECT_EQ(Call("SetShared", {wrapper, WrapperOf(*a, "Material")}), "a|a");
    EXPECT_EQ(Call("Set", {wrapper, WrapperOf(*b, "Material")}), "b");
    // Slot 0 holds b itself, not a copy: setting material stores what it is given, and only
    // reading it makes the renderer's own copy.
    EXPECT_EQ(SlotIDs(*renderer), std::vector<int>{bID});
    EXPECT_EQ(Call("SetShared", {wrapper, nullptr}), "null|null");
    EXPECT_EQ(SlotIDs(*renderer), std::vector<int>{0});

    // Arrays: a null element is an empty slot; a null array changes nothing.
    const struct
    {
        bool null;
        std::vector<Velka::Material*> materials;
        const char* answer;
        std::vector<int> slots;
    } arrays[] = {
        {false, {a, nullptr, b}, "a,null,b", {aID, 0, bID}},
        {true, {}, "NullReferenceException: material array is null", {aID, 0, bID}},
        {false, {b}, "b", {bID}},
        {false, {}, "", {}},
    };
    // The rows run in order on one renderer. The null array therefore has to leave the three slots
    // of the row before, while the empty array, which is valid, brings the count down to none.
    for (const auto& row : arrays)
    {
        MonoArray* array = row.null ? nullptr : MaterialArray(row.materials);
        EXPECT_EQ(Call("SetMany", {wrapper, array}), row.answer);
        EXPECT_EQ(SlotIDs(*renderer), row.slots) << row.answer;
    }

    // material reads the renderer's own copy of slot 0, made once.
    EXPECT_EQ(Call("SetShared", {wrapper, WrapperOf(*a, "Material")}), "a|a");
    // The answer is ignored here: this call is made so that the copy exists. It has no wrapper
    // until one is bound by hand below, and the second call is the one that is checked.
    Call("Own", {wrapper});
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    auto* copy = static_cast<Velka::Material*>(renderer->GetMaterial(0));
    ASSERT_NE(copy, nullptr);
    // A different object from a, so later changes through material do not touch the shared one.
    EXPECT_NE(copy, a);
    WrapperOf(*copy, "Material");
    const std::string own = Call("Own", {wrapper});
    EXPECT_EQ(own.substr(own.rfind('|')), "|True") << own;
    EXPECT_EQ(own.substr(0, own.find('|')), std::string(copy->GetName())) << own;
    // The slot still holds the same copy after the second read, so no further one was made.
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), copy->GetInstanceID());

    // The order keeps 16 bits.
    const struct
    {
        int order;
        const char* answer;
    } orders[] = {{40000, "-25536"}, {-5, "-5"}, {32767, "32767"}, {65536, "0"}};
    // Values wrap as signed 16-bit numbers: 40000 - 65536 = -25536, and 65536 becomes 0. The
    // largest that passes unchanged is 32767.
    for (const auto& row : orders)
    {
        int order = row.order;
        EXPECT_EQ(Call("SortingOrder", {wrapper, &order}), row.answer) << row.order;
    }
    EXPECT_EQ(renderer->GetSortingOrder(), 0);

    EXPECT_EQ(Call("Shadows", {wrapper}), "True|On|Off");
    // No mesh: zero extents, so the centre reads zero too.
    EXPECT_EQ(Call("Bounds", {wrapper}), "0 0 0|0 0 0");

    // The batch root is read back as an object, so the transform needs its wrapper before the
    // call.
    MonoObject* root = WrapperOf(*renderer->GetGameObject().QueryComponentTransform(), "Transform");
    EXPECT_EQ(Call("Fields", {wrapper, root}), "3 -1 0.25 True False null root");
    EXPECT_EQ(renderer->GetLightmapIndexInt(kStaticLightmap), 3);
    // Compared by instance ID, which shows that the root the script passed was stored and not just
    // echoed.
    EXPECT_EQ(renderer->GetStaticBatchRoot().GetInstanceID(), renderer->GetGameObject().QueryComponentTransform()->GetInstanceID());
    EXPECT_FALSE(renderer->GetReceiveShadows());

    // The renderer keeps a copy of the script's block (a later change to the
    // block does not reach it); reading replaces what dest held; null clears.
    const Corvex::FastPropertyName glow("_Glow");
    const struct
    {
        bool withBlock;
        float value;
        const char* answer;
        float native;
    } blocks[] = {{true, 2.5f, "2.5 0", 2.5f}, {true, -1.0f, "-1 0", -1.0f}, {false, 0.0f, "empty", 0.0f}};
    // The second row replaces the 2.5 held from the first with -1. The third passes no block,
    // after which the renderer holds none at all and GetCustomProperties gives null.
    for (const auto& row : blocks)
    {
        bool withBlock = row.withBlock;
        float value = row.value;
        EXPECT_EQ(Call("PropertyBlock", {wrapper, &withBlock, &value}), row.answer);
        const MaterialPropertyBlock* held = renderer->GetCustomProperties();
        ASSERT_EQ(held != nullptr, row.withBlock) << row.answer;
        if (held != nullptr)
        {
            // Fatal, because the next line dereferences the pointer.
            ASSERT_NE(held->FindFloat(glow), nullptr);
            EXPECT_EQ(*held->FindFloat(glow), row.native);
        }
    }
    EXPECT_EQ(Call("ReadPropertyBlockInto", {wrapper, nullptr}), "NullReferenceException: dest property block is null");

    // The renderer goes with its game object, so the native pointer must not be used from here on;
    // the wrapper stays and is passed twice more.
    DestroyObjectHighLevel(renderer->GetGameObjectPtr(), true);
    EXPECT_EQ(Call("Fields", {wrapper, nullptr}), "NullReferenceException: ");
    // The array is null too, yet the message is empty and not "material array is null": the
    // destroyed renderer is noticed before the array is looked at.
    EXPECT_EQ(Call("SetMany", {wrapper, nullptr}), "NullReferenceException: ");
    FinishNewTestProcess();
}
