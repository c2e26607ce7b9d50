// VelkaEngine.Mesh on the real runtime: meshes built, edited and read back
// by scripts, and what scripts see of refused edits. Each test runs in a
// process of its own, where the mesh class is the object model's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Fields are kept by position, so an empty one between two bars stays as "". An empty field at the
// very end is dropped: "4||0" gives three parts, "4|" only one, and empty text none. The size
// assertions in the tests count on this.
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

// The device and the one registered class are in place before the script runtime starts, and the
// result is that of the runtime's start. SetGfxDevice is given the address of the caller's local,
// so the tests declare the device first and keep it for their whole body.
bool StartMeshScripting(RecordingGfxDevice& device)
{
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Mesh});
    Object::CallInitializeClass();
    return MonoTestRuntime::Start();
}

// Turns an instance ID printed by a script back into the native mesh. An unknown ID and an object
// of another class both give null, so the cast is made only after the class check. std::stoi
// throws when the field is not a number.
Mesh* MeshOf(const std::string& instanceID)
{
    Object* object = Object::IDToPointer(std::stoi(instanceID));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}
} // namespace

TEST(MeshBindings, ScriptsBuildEditAndReadMeshes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshBindings.ScriptsBuildEditAndReadMeshes");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartMeshScripting(device));
    {
        LogCapture log;
        const std::vector<std::string> seen = SplitFields(MonoTestRuntime::CallStaticString("MeshProbe", "BuildAndRead", nullptr));
        // Asserted rather than expected, because seen[0] and seen.begin() + 1 below would reach
        // outside a shorter answer. The first field is the mesh's instance ID, which has no fixed
        // value and is therefore left out of the comparison.
        ASSERT_EQ(seen.size(), 10u);
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
                  (std::vector<std::string>{"4", "0,1,2,2,1,3", "0,0,1", "0.5,0.5,0.5", "7", "1,1", "1", "4", "0"}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        Mesh* mesh = MeshOf(seen[0]);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), "Scripted");
        EXPECT_EQ(mesh->GetAvailableChannels(), 0x0Fu); // positions, normals, colours, uv
        std::vector<uint32_t> triangles;
        // The same six indices the script reported in its second compared field, now read from the
        // native mesh, so a fault shared by the script's setter and getter would still show.
        mesh->GetTriangles(triangles);
        EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));
    }
    {
        LogCapture log;
        const std::vector<std::string> seen = SplitFields(MonoTestRuntime::CallStaticString("MeshProbe", "SubMeshesAndSkin", nullptr));
        ASSERT_EQ(seen.size(), 8u);
        // Here the instance ID comes last, so the comparison stops one short of the end. The third
        // field's four corners 1,3,4,2 correspond to the second field's two triangles: 1,3,4 and
        // then 1,4,2. The fifth field is the first field's three indices followed by the second
        // field's six.
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end() - 1),
                  (std::vector<std::string>{"0,1,2", "1,3,4,1,4,2", "1,3,4,2", "2", "0,1,2,1,3,4,1,4,2", "2,0.5", "2,7"}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        Mesh* mesh = MeshOf(seen.back());
        ASSERT_NE(mesh, nullptr);
        // The size is asserted because the next line reads the last of the five entries directly;
        // the bind poses below are guarded the same way.
        ASSERT_EQ(mesh->GetSkin().size(), 5u);
        EXPECT_EQ(mesh->GetSkin()[4].boneIndex[1], 1);
        ASSERT_EQ(mesh->GetBindposeCount(), 2u);
        EXPECT_EQ(mesh->GetBindposes()[1].Get(0, 3), 7.0f);
        // The second submesh starts after the first one's three indices, and at two bytes an index
        // that is byte 6.
        EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 6u);
    }
    FinishNewTestProcess();
}

TEST(MeshBindings, RefusedEditsLogAndChangeNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshBindings.RefusedEditsLogAndChangeNothing");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartMeshScripting(device));
    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshProbe", "Refusals", nullptr), "0|1|False|0|3|0");
    // The whole list is compared, so an extra, missing or reordered error fails the test. The two
    // equal texts about 'Locked' stand for two separate refusals.
    EXPECT_EQ(
        log.Messages(LogType_Error),
        (std::vector<std::string>{"Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                                  "Failed getting topology. Submesh index is out of bounds.", "subMeshCount can't be set to negative value",
                                  "Not allowed to access vertices on mesh 'Locked'", "Not allowed to access vertices on mesh 'Locked'",
                                  "Not allowed to call GetTriangles() on mesh 'Locked'"}));
    FinishNewTestProcess();
}

TEST(MeshBindings, ListSettersCopyTheItemsAndANullListEmptiesTheChannel)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshBindings.ListSettersCopyTheItemsAndANullListEmptiesTheChannel");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartMeshScripting(device));
    LogCapture log;
    const std::vector<std::string> seen = SplitFields(MonoTestRuntime::CallStaticString("MeshProbe", "Lists", nullptr));
    // Ten counts the empty seventh field, which SplitFields keeps because other fields follow it.
    // The instance ID at the end also keeps the last compared value from being the final field.
    ASSERT_EQ(seen.size(), 10u);
    // The lists' spare capacity is never read: four vertices, six indices.
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end() - 1),
              (std::vector<std::string>{"4", "0,1,2,2,1,3", "0.5,0.25", "9", "4", "7", "", "0", "0"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    Mesh* mesh = MeshOf(seen.back());
    ASSERT_NE(mesh, nullptr);
    // The mesh is inspected after the whole probe has run, so this is the state it leaves behind:
    // no vertices and no colour channel, although the earlier fields show that both lists had been
    // filled.
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelColor));
    FinishNewTestProcess();
}

TEST(MeshBindings, RefusedListsAndIndicesLogTheirOwnTexts)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshBindings.RefusedListsAndIndicesLogTheirOwnTexts");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartMeshScripting(device));
    // Each row names a probe method, the text it returns and the errors it logs, in order. In the
    // second row even two indices are refused on a mesh of three vertices: what counts is the
    // value of an index, not how many there are. The last row expects exceptions and an empty log.
    const struct
    {
        const char* probe;
        const char* seen;
        std::vector<std::string> errors;
    } kRows[] = {
        {"LockedLists",
         "3|0",
         {"Not allowed to access vertices on mesh 'Sealed'", "Not allowed to access normals on mesh 'Sealed'",
          "Not allowed to access tangents on mesh 'Sealed'", "Not allowed to access uvs on mesh 'Sealed'",
          "Not allowed to access colors on mesh 'Sealed'", "Not allowed to access colors on mesh 'Sealed'",
          "Not allowed to call SetTriangles() on mesh 'Sealed'", "Not allowed to access uv on mesh 'Sealed'"}},
        {"IndicesPastTheVertices",
         "0,1,2|0",
         {"Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3",
          "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 2, VertexCount: 3",
          "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3"}},
        {"Destroyed", "NullReferenceException|NullReferenceException|NullReferenceException|NullReferenceException", {}},
    };
    for (const auto& row : kRows)
    {
        // A fresh capture for each row keeps the errors of one probe out of the next row's
        // comparison.
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshProbe", row.probe, nullptr), row.seen) << row.probe;
        EXPECT_EQ(log.Messages(LogType_Error), row.errors) << row.probe;
    }
    FinishNewTestProcess();
}

TEST(MeshBindings, BlendShapeNamesAndIndices)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MeshBindings.BlendShapeNamesAndIndices");
    RecordingGfxDevice device;
    ASSERT_TRUE(StartMeshScripting(device));
    MonoObject* wrapper = MonoTestRuntime::CallStatic("MeshProbe", "NewMesh", nullptr);
    ASSERT_NE(wrapper, nullptr);
    // The ID goes through text only so that MeshOf can be reused with its class check.
    Mesh* mesh = MeshOf(std::to_string(Scripting::GetInstanceIDFromScriptingWrapper(wrapper)));
    ASSERT_NE(mesh, nullptr);
    // The channels are written straight into the native data, with nothing but a name set. Their
    // order gives the indices the script sees: "smile" is 0 and "blink" is 1.
    for (const char* name : {"smile", "blink"})
    {
        MeshBlendShapeChannel channel;
        channel.name = name;
        mesh->GetWriteBlendShapeDataInternal().channels.push_back(channel);
    }
    void* arguments[] = {wrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("MeshProbe", "BlendShapes", arguments),
              "2|blink|1|-1|-1|ArgumentException:Blend shape data index out of range.|"
              "ArgumentException:Blend shape data index out of range.");
    FinishNewTestProcess();
}
