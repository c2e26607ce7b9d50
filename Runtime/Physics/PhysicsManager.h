#pragma once
// PhysicsManager (class 55, manager slot 9): the project's 3D physics
// settings (gravity, default material, bounce and sleep thresholds, solver
// iterations, contact offset, the 32 x 32 layer-collision matrix, whether
// queries hit triggers) and the bookkeeping the fixed step walks: the
// rigidbody depth buckets and the interpolation fraction.
// Threading: main thread only. Errors: invalid settings are logged and the
// old value stays (contact offset, layer numbers) or are clamped silently
// (solver iterations); a stored layer matrix of another length than 32 is
// read as far as it goes, the missing rows colliding with every layer, and
// reported once.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Collider;
class SkinnedMeshRenderer;
namespace physx
{
class PxScene;
}

inline constexpr int kPhysicsLayerCount = 32;
inline constexpr int kRigidbodyDepthBuckets = 64;

class PhysicsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsManager(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    // Answers whether the value changed (the scene's bodies are then woken
    // and the cloth scene takes it too).
    bool SetGravity(const Vector3f& gravity);
    // Wakes every body with a dynamic actor.
    void WakeAllBodies();
    float GetBounceThreshold() const { return m_BounceThreshold; }
    // A changed value reaches the scene.
    void SetBounceThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value) { m_SleepThreshold = value; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    PPtr<PhysicMaterial> GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterialReference(PPtr<PhysicMaterial> material) { m_DefaultMaterial = material; }
    // The loaded default material, or null.
    PhysicMaterial* GetDefaultMaterial() const;
    // The engine's default material takes the values of the loaded default
    // material, else friction 0.6 and no bounce.
    void ApplyDefaultMaterial();

    // Answers whether the matrix changed (the layers' actors are then refiltered).
    bool IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Both colliders need a shape, else the error and no change; a change
    // refilters both actors so pairs already touching are dropped or found.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    // One bit test; layers outside 0..31 never collide.
    bool LayersCollide(int layerA, int layerB) const
    {
        if (layerA < 0 || layerA >= kPhysicsLayerCount || layerB < 0 || layerB >= kPhysicsLayerCount)
            return false;
        return (m_LayerCollisionMatrix[size_t(layerA)] >> layerB) & 1u;
    }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Moves a rigidbody's node into bucket min(depth, 63) as its newest member.
    void AddToDepthBucket(ListElement& node, int depth);
    ListHead& GetDepthBucket(int index) { return m_DepthBuckets[size_t(index)]; }
    // The interpolation nodes of the bodies that interpolate.
    ListHead& GetInterpolationList() { return m_InterpolationList; }
    // Mesh colliders whose warning the next fixed step logs.
    ListHead& GetPendingMeshWarnings() { return m_PendingMeshWarnings; }

    // The fraction of the fixed step the frame time lies in, clamped to
    // [0, 1]; offset is the difference of the two times in single precision.
    static float InterpolationFraction(double time, double fixedTime, float fixedDeltaTime, float* offset = nullptr);

    double GetSimulatedTime() const { return m_SimulatedTime; }
    // The player loop's fixed step: one step of the time manager's fixed delta.
    static void FixedUpdate();
    // Simulates the main scene by dt with the main thread helping the job
    // queue, then writes the awake bodies' poses to their Transforms
    // (parents first); false without a scene or when the layer refused the
    // step.
    bool FixedStep(float dt);
    // The PhysicsInterpolate player-loop slot: moves interpolating bodies' Transforms between
    // their last two simulated poses (or ahead along their velocities).
    static void Interpolate();
    void InterpolateBodies(double time, double fixedTime, float fixedDeltaTime);
    // The PhysicsCloth slot: with a cloth scene, the cloth-driving skinned meshes are
    // skinned and the scene stepped; a cloth scene left without cloth
    // actors is released.
    static void UpdateCloth();
    // The cloth scene, made on first call with the manager's gravity.
    physx::PxScene* GetClothScene();
    // The PhysicsResetInterpolatedPoses slot: the first fixed step of a frame puts interpolated Transforms
    // back to the simulated poses.
    static void ResetInterpolatedPoses();
    // After a non-additive scene load: a new scene when the old one is empty.
    static void RecreateSceneIfEmpty();

    // The class whose old field names the reader accepts; for the tests.
    static void RegisterNameConversions();

private:
    void ResizeLayerMatrix();
    void CheckReadLayerMatrix();

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int m_SolverIterationCount = 6;
    std::vector<uint32_t> m_LayerCollisionMatrix;
    std::array<ListHead, kRigidbodyDepthBuckets> m_DepthBuckets;
    ListHead m_InterpolationList;
    ListHead m_PendingMeshWarnings;
    std::vector<SkinnedMeshRenderer*> m_ClothSkinnedMeshes;
    double m_SimulatedTime = 0.0;
};

PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();

void RegisterClass_PhysicsManager();

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    Vector3fField gravity{m_Gravity};
    transfer.Transfer(gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    // The tolerant reader applies these three only when the data has them.
    const bool tolerant = transfer.IsReadingBackwardsCompatible();
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    if (!transfer.IsReading() || !tolerant || transfer.DidReadLastProperty())
        SetSleepThreshold(sleep);
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    if (transfer.IsReading() && (!tolerant || transfer.DidReadLastProperty()))
        SetDefaultContactOffset(offset);
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if (transfer.IsReading() && (!tolerant || transfer.DidReadLastProperty()))
        SetSolverIterationCount(iterations);
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if (transfer.IsReading())
        CheckReadLayerMatrix();
}
