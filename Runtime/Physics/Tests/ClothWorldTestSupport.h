#pragma once
// The cloth tests' world: the scene with the cloth, collider and skinned
// renderer classes, the renderer scene, the layer with its main scene, a
// physics manager and a time manager one fixed step in, each in its slot,
// and the library's hook rows as the player installs them. StopClothWorld
// takes it down again (renderers give their buffers back before the
// caller's device goes).
#include <gtest/gtest.h>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

class ClothWorldTest : public ::testing::Test
{
protected:
    // Fails the test where the layer does not start; the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    void StartClothWorld()
    {
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_Collider, &RegisterClass_SphereCollider,
                    &RegisterClass_CapsuleCollider, &RegisterClass_Mesh, &RegisterClass_PhysicMaterial, &RegisterClass_TimeManager,
                    &RegisterClass_Renderer, &RegisterClass_SkinnedMeshRenderer, &RegisterClass_GameManager,
                    &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_PlayerSettings,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader, &RegisterClass_Cloth});
        CreateRendererScene();
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->StepFixedTime();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        InstallHookRows(PhysicsHookRows());
    }
    void StopClothWorld()
    {
        UninstallHookRows(PhysicsHookRows());
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        ResetScene();
        DestroyRendererScene();
        ReleaseClothPhysicsScene();
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
    }

    PhysicsManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
};
