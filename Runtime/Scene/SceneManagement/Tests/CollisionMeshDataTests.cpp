/*
 * Follows one mesh through loading, a vertex edit, a convex request and cleanup, and checks which
 * physics meshes are cooked and released on the way. A recorder puts itself into the scene
 * management hooks as the cooking interface, hands out dummy handles and logs each call. It has to
 * be in place before the load that cooks and stay until the cleanup that releases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/HookOverride.h"

namespace
{
// The physics module's answers for real meshes: which mesh asked, and for what.
class MeshCookingRecorder : public IPhysicsMeshCooking
{
public:
    MeshCookingRecorder()
    {
        m_Hooks.Edit([this](SceneManagementHooks& hooks) { hooks.physicsMeshCooking = this; });
    }
    void* CreateNxMesh(Mesh& mesh, bool convex, const Matrix4x4f&, int) override
    {
        calls.push_back(std::string(convex ? "convex " : "triangle ") + mesh.GetName());
        // Each handle is its own heap int, so its address tells which cooking call made it. The
        // recorder owns the handles; the release calls only log and free nothing.
        handles.push_back(std::make_unique<int>(0));
        return handles.back().get();
    }
    void ReleaseNxTriangleMesh(void*) override { calls.push_back("release triangle"); }
    void ReleaseNxConvexMesh(void*) override { calls.push_back("release convex"); }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<int>> handles;

private:
    HookOverride<&GetSceneManagementHooks, &SetSceneManagementHooks> m_Hooks;
};

class MeshCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartObjectModel({&RegisterClass_Mesh});
        InstallHookRows(SceneManagementHookRows());
    }
    void TearDown() override
    {
        ResetObjectModel();
        UninstallHookRows(SceneManagementHookRows());
    }
};
} // namespace

TEST_F(MeshCollisionTest, RegisteredMeshesOwnCollisionDataAndForwardToIt)
{
    MeshCookingRecorder physics;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(mesh, nullptr);
    mesh->SetName("Rock");
    ASSERT_NE(dynamic_cast<CollisionMeshData*>(mesh->GetCollisionData()), nullptr);

    // Loading cooks what the usage flags ask for.
    mesh->SetMeshUsageFlags(CollisionMeshData::kTriangleUsage);
    mesh->AwakeFromLoadThreaded();
    EXPECT_EQ(physics.calls, std::vector<std::string>{"triangle Rock"});
    EXPECT_FALSE(mesh->IsSharedPhysicsMeshDirty());
    // A vertex edit marks the cooked mesh stale.
    mesh->ResizeVertices(3, 0x01);
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());
    // Being stale does not trigger a new cook: the handle from loading is still returned. The
    // convex mesh was not in the usage flags and is cooked on its first request.
    EXPECT_EQ(mesh->GetSharedPxMesh(), physics.handles[0].get());
    void* convex = mesh->GetSharedPxConvexMesh();
    ASSERT_EQ(physics.handles.size(), 2u);
    EXPECT_EQ(convex, physics.handles[1].get());
    mesh->MainThreadCleanup();
    // A single triangle entry confirms that the edit caused no second cook, and each cooked mesh
    // is released once.
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"triangle Rock", "convex Rock", "release triangle", "release convex"}));
}
