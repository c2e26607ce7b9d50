// A mesh loaded from a serialized file hands its stored usage flags to its
// collision cache, which asks the physics module for the cooked forms they
// name while the mesh loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Stands in for the physics module's mesh cooking and notes which form was asked for and for which
// mesh. It installs its own address in the scene hooks, so it has to stay in place and alive while
// meshes load or are destroyed.
class LoadCookingRecorder : public IPhysicsMeshCooking
{
public:
    LoadCookingRecorder()
    {
        m_Hooks.Edit([this](SceneManagementHooks& hooks) { hooks.physicsMeshCooking = this; });
    }
    void* CreateNxMesh(Mesh& mesh, bool convex, const Matrix4x4f&, int) override
    {
        calls.push_back(std::string(convex ? "convex " : "triangle ") + mesh.GetName());
        // Each request gets a distinct non-null handle. The ints are allocated separately, so
        // handles given out earlier stay valid when the vector grows.
        handles.push_back(std::make_unique<int>(0));
        return handles.back().get();
    }
    // Releasing does nothing, because the handles vector owns the ints until the recorder goes.
    void ReleaseNxTriangleMesh(void*) override {}
    void ReleaseNxConvexMesh(void*) override {}

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<int>> handles;

private:
    // Declared last and therefore destroyed first, while calls and handles still exist.
    HookOverride<&GetSceneManagementHooks, &SetSceneManagementHooks> m_Hooks;
};
} // namespace

TEST(MeshLoadCooking, StoredUsageFlagsAskForTheCookedFormsAtLoad)
{
    ResetObjectModel();
    StartObjectModel({&RegisterClass_Mesh});
    InstallHookRows(SceneManagementHookRows());
    GfxDevice* device = CreateGfxDeviceNull();
    SetGfxDevice(device);
    // Remembers whether this test made the file system, so that it destroys only its own.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    {
        // The inner scope ends the recorder, the folder and the manager, in that order, before the
        // object model and the device are taken down.
        PathTablePersistentManager manager(2);
        TemporaryFolder folder;
        LoadCookingRecorder physics;
        // The flags are bits: 2 asks for the convex form and 4 for the triangle form, so 6 gives
        // both and 0 neither. The expected names are in alphabetical order to match the sorted
        // calls.
        const struct
        {
            int usage;
            std::vector<std::string> cooked;
        } cases[] = {{6, {"convex Rock", "triangle Rock"}}, {4, {"triangle Rock"}}, {2, {"convex Rock"}}, {0, {}}};
        int n = 0;
        for (const auto& c : cases)
        {
            Mesh* source = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
            source->SetName("Rock");
            source->ResizeVertices(3, 1u << kShaderChannelVertex);
            source->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
            source->SetMeshUsageFlags(c.usage);
            SerializedFileDescription d;
            // The mesh is stored under file ID 1, the ID that the load below asks for.
            AddObjectToDescription(d, *source, 1);
            DestroySingleObject(source);
            SerializeByteArray bytes;
            WriteSerializedFile(d, bytes);
            // The counter gives each case a fresh path, so the manager cannot answer with an
            // earlier case's file.
            const std::string path = folder.PathOf("rock-" + std::to_string(n++) + ".assets");
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

            // Drops whatever was noted before the load, so that only calls made during it are
            // compared.
            physics.calls.clear();
            Object* loaded = manager.ReadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1));
            ASSERT_NE(loaded, nullptr) << c.usage;
            std::vector<std::string> calls = physics.calls;
            // Sorting leaves the order of the two cooking requests open.
            std::sort(calls.begin(), calls.end());
            EXPECT_EQ(calls, c.cooked) << c.usage;
            // The loaded mesh goes while the recorder is still installed and before its stream is
            // unloaded.
            DestroySingleObject(loaded);
            manager.UnloadStream(path.c_str());
        }
    }
    if (createdFileSystem)
        DestroyFileSystem();
    ResetObjectModel();
    UninstallHookRows(SceneManagementHookRows());
    // The device is detached from the global pointer before it is deleted.
    SetGfxDevice(nullptr);
    VELKA_DELETE(device, kMemGfxDevice);
}
