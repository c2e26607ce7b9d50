#pragma once
// Physics2DSettings (class 19, manager slot 16): the project's 2D physics
// settings. Gravity goes to the one 2D world, the eleven tuning values go,
// converted, into the solver's run-time record after every change, and the
// iteration counts, the three switches and the 32 x 32 layer matrix stay
// here for their readers. Its class initialisation creates the 2D world and
// its clean-up destroys it.
// Threading: main thread only. Errors: setters clamp silently; layer
// numbers outside 0..31 are logged and change nothing; a stored layer
// matrix of another length than 32 is padded or cut to 32, with one log line.
#include <cstdint>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

inline constexpr int kPhysics2DLayerCount = 32;
// The iterations one step runs at most, whatever is stored: a million
// velocity iterations would make every fixed step run for minutes.
inline constexpr int kMaxPhysics2DStepIterations = 1000;

class Physics2DSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(Physics2DSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The old field name the reader accepts; for the tests.
    static void RegisterNameConversions();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    // Copies gravity into the world and, when it is not zero, wakes the
    // sleeping dynamic bodies that feel it.
    void ApplyGravity();

    int GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int count);
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int count);
    // What a step runs: the stored counts capped at kMaxPhysics2DStepIterations
    // (logged once per stored value above the cap).
    int GetStepVelocityIterations() const;
    int GetStepPositionIterations() const;

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float degrees);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float degrees);
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    void SetMinPenetrationForPenalty(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTimeOfImpactScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTimeOfImpactScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float degrees);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    PPtr<PhysicsMaterial2D> GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterialReference(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // The tuning values, converted, into the solver's run-time record.
    void WriteSolverSettings() const;

protected:
    ~Physics2DSettings() override = default;

private:
    void CheckReadLayerMatrix();

    std::vector<uint32_t> m_LayerCollisionMatrix;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity{0.0f, -9.81f};
    int m_VelocityIterations = 8;
    int m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_MinPenetrationForPenalty = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    // The last stored counts whose cap was logged, so a step logs once.
    mutable int m_LoggedVelocityCap = 0;
    mutable int m_LoggedPositionCap = 0;
};

Physics2DSettings* GetPhysics2DSettingsPtr();

// Scripts and stored data give 2D angles in degrees, the solver keeps radians.
inline constexpr float kPhysics2DDegreesToRadians = 0.017453292f;
inline constexpr float kPhysics2DRadiansToDegrees = 57.29578f;
Physics2DSettings& GetPhysics2DSettings();

void RegisterClass_Physics2DSettings();

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    Vector2fField gravity{m_Gravity};
    transfer.Transfer(gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
    if (transfer.IsReading())
        CheckReadLayerMatrix();
}
