/*
 * Prepares a physics manager table for tests and turns file descriptions into loaded objects.
 * Set-up registers the classes before the manager context is built; tear-down undoes the base
 * first and then releases the engine materials. Loading goes through a real file in a temporary
 * folder.
 */
#pragma once
// The physics tests' start: the manager table with the real physics
// manager in slot 9, the physics classes and meshes registered, and stored
// objects written by the physics fixture writer loaded back from files.
#include <string>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/Fixtures/PhysicsFixtures.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

class PhysicsTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, and cleared at the very end of tear-down so that it
        // does not carry over.
        s_Unregistered = {55};
        ManagerTest::SetUp();
        // Base classes stand before the classes derived from them, such as Collider before
        // BoxCollider.
        AddObjectModelClasses({&RegisterClass_PhysicsManager, &RegisterClass_PhysicMaterial, &RegisterClass_Collider,
                               &RegisterClass_BoxCollider, &RegisterClass_SphereCollider, &RegisterClass_CapsuleCollider,
                               &RegisterClass_MeshCollider, &RegisterClass_Mesh, &RegisterClass_Rigidbody, &RegisterClass_ConstantForce,
                               &RegisterClass_Joint, &RegisterClass_FixedJoint, &RegisterClass_HingeJoint, &RegisterClass_SpringJoint,
                               &RegisterClass_CharacterController, &RegisterClass_CharacterJoint, &RegisterClass_ConfigurableJoint,
                               &RegisterClass_WheelCollider});
        InitializeManagerContext();
        PhysicsManager::RegisterNameConversions();
        PhysicMaterial::InitializeClass();
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        ReleaseAllEngineMaterials();
        s_Unregistered.clear();
    }

    // Writes the description to a file of its own, physics0, then physics1 and so on, and loads
    // the object with identifier 1, so the description must contain one.
    template<class T>
    T* LoadDescription(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("physics" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<T>(path, 1);
    }

    TemporaryFolder m_Files{"velka-physics"};
    int m_Count = 0;
};

struct PhysicsFileForm
{
    bool bigEndian;
    bool typeTrees;
};
// All four pairings of byte order and type trees, for tests that loop over the forms.
inline constexpr PhysicsFileForm kPhysicsFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
