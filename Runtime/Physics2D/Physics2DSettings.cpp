/*
 * Holds the 2D physics settings and keeps the running solver in step with them. Tunings arrive as
 * defaults, stored data or setter calls and are copied as one record into the solver's global
 * runtime settings, with angles turned from degrees to radians. Gravity goes to the world itself,
 * while iteration counts and the layer matrix stay here until they are asked for. Class
 * initialisation and clean-up also create and destroy the physics world, so its life follows this
 * class's registration.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Physics2DSettings, &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

namespace
{
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr double kMinTuning = 0.0001;
constexpr double kMaxTuning = 1000000.0;
constexpr double kMaxMinPenetration = 1.0;
// The single-precision degree factor.

// Compared in double precision; NaN takes the lower bound.
float ClampTuning(float value, double high = kMaxTuning)
{
    const double v = double(value);
    // The negated test is what catches NaN, since v < kMinTuning would be false and let it
    // through. float(0.0001) widens to slightly less than 0.0001, so a value already at the bound
    // takes this branch again and comes back unchanged: clamping twice is harmless.
    if (!(v >= kMinTuning))
        return float(kMinTuning);
    if (v > high)
        return float(high);
    return value;
}

int AtLeastOne(int count) { return count < 1 ? 1 : count; }

// Multiplied in double and rounded once at the end; 8 degrees gives about 0.14.
float Radians(float degrees) { return float(double(degrees) * double(kPhysics2DDegreesToRadians)); }

// A layer serves both as a row index and as a shift count, so it must pass this test before either
// use.
bool LayerInRange(int layer) { return layer >= 0 && layer < kPhysics2DLayerCount; }
} // namespace

// A stored form without the matrix keeps every layer colliding.
Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Row i has one bit per layer: bit j set means that layers i and j collide.
    m_LayerCollisionMatrix.assign(kPhysics2DLayerCount, kAllLayers);
}

void Physics2DSettings::RegisterNameConversions()
{
    // Lets data stored under m_DeleteStopsCallbacks load into m_ChangeStopsCallbacks.
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
}

void Physics2DSettings::InitializeClass()
{
    RegisterNameConversions();
    GlobalCallbacks::Get().didUnloadScene.Register(&RecreatePhysics2DWorldIfEmpty);
    CreatePhysics2DWorld();
}

void Physics2DSettings::CleanupClass()
{
    // Unregistered before the world goes, so that a later scene unload cannot call into the
    // recreation after the clean-up.
    GlobalCallbacks::Get().didUnloadScene.Unregister(&RecreatePhysics2DWorldIfEmpty);
    DestroyPhysics2DWorld();
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    // Only the tunings reach the solver here; gravity gets to the world through ApplyGravity, from
    // the wake or SetGravity.
    WriteSolverSettings();
    // The zero given to new rows never survives, because the fill below overwrites every row.
    m_LayerCollisionMatrix.resize(kPhysics2DLayerCount, 0u);
    std::fill(m_LayerCollisionMatrix.begin(), m_LayerCollisionMatrix.end(), kAllLayers);
}

// Repairs the fields in place and pushes nothing, so a caller must follow it with ApplyGravity and
// WriteSolverSettings. The layer matrix is not covered here; CheckReadLayerMatrix handles its
// length.
void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A non-finite gravity would put every body of the world at NaN.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
    {
        ErrorString("The stored 2D gravity is not finite; the default (0, -9.81) is used");
        m_Gravity = Vector2f(0.0f, -9.81f);
    }
    m_VelocityIterations = AtLeastOne(m_VelocityIterations);
    m_PositionIterations = AtLeastOne(m_PositionIterations);
    m_VelocityThreshold = ClampTuning(m_VelocityThreshold);
    m_MaxLinearCorrection = ClampTuning(m_MaxLinearCorrection);
    m_MaxAngularCorrection = ClampTuning(m_MaxAngularCorrection);
    m_MaxTranslationSpeed = ClampTuning(m_MaxTranslationSpeed);
    m_MaxRotationSpeed = ClampTuning(m_MaxRotationSpeed);
    // This one becomes the solver's polygon radius and has its own upper bound of 1: a stored 5
    // becomes 1, where the other tunings would keep it.
    m_MinPenetrationForPenalty = ClampTuning(m_MinPenetrationForPenalty, kMaxMinPenetration);
    m_BaumgarteScale = ClampTuning(m_BaumgarteScale);
    m_BaumgarteTimeOfImpactScale = ClampTuning(m_BaumgarteTimeOfImpactScale);
    m_TimeToSleep = ClampTuning(m_TimeToSleep);
    m_LinearSleepTolerance = ClampTuning(m_LinearSleepTolerance);
    m_AngularSleepTolerance = ClampTuning(m_AngularSleepTolerance);
}

// The loader does not check what it read, so the wake does.
void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must come before the two pushes, which copy the fields as they stand.
    CheckConsistency();
    ApplyGravity();
    WriteSolverSettings();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetPhysics2DWorld();
    // Without a world the value just stays in the field.
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // With zero gravity a resting body has nothing new to react to, so sleepers are left alone.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Changing the world's gravity does not wake bodies, and the solver does not move sleeping
    // ones, so a body at rest would ignore the new direction. Static and kinematic bodies and
    // those with a zero gravity scale are unaffected by gravity and stay as they are.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

// No upper limit is applied to the stored count; the cap comes when a step asks for it through
// GetStepVelocityIterations.
void Physics2DSettings::SetVelocityIterations(int count) { m_VelocityIterations = AtLeastOne(count); }

void Physics2DSettings::SetPositionIterations(int count) { m_PositionIterations = AtLeastOne(count); }

namespace
{
int CappedIterations(int stored, int& logged, const char* which)
{
    if (stored <= kMaxPhysics2DStepIterations)
        return stored;
    // The last excessive count is remembered so that a call in every step logs it once, not each
    // time. Another excessive count logs again; dropping below the cap does not clear the mark, so
    // returning to the same count stays silent.
    if (logged != stored)
    {
        logged = stored;
        ErrorString(
            Format("2D physics: %d %s iterations asked for, each step runs %d", stored, which, kMaxPhysics2DStepIterations).c_str());
    }
    return kMaxPhysics2DStepIterations;
}
} // namespace

int Physics2DSettings::GetStepVelocityIterations() const
{
    // The lower bound is applied again because a loaded field is unchecked until the wake.
    return CappedIterations(AtLeastOne(m_VelocityIterations), m_LoggedVelocityCap, "velocity");
}

int Physics2DSettings::GetStepPositionIterations() const
{
    return CappedIterations(AtLeastOne(m_PositionIterations), m_LoggedPositionCap, "position");
}

// Each setter clamps, stores and rewrites the whole solver record. The bound given here must match
// the one CheckConsistency uses for the same field, or a value accepted by the setter would change
// on the next wake.
#define VELKA_PHYSICS2D_TUNING_SETTER(Name, field, high) \
    void Physics2DSettings::Set##Name(float value)       \
    {                                                    \
        field = ClampTuning(value, high);                \
        WriteSolverSettings();                           \
    }
VELKA_PHYSICS2D_TUNING_SETTER(VelocityThreshold, m_VelocityThreshold, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(MaxLinearCorrection, m_MaxLinearCorrection, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(MaxAngularCorrection, m_MaxAngularCorrection, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(MaxTranslationSpeed, m_MaxTranslationSpeed, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(MaxRotationSpeed, m_MaxRotationSpeed, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(MinPenetrationForPenalty, m_MinPenetrationForPenalty, kMaxMinPenetration)
VELKA_PHYSICS2D_TUNING_SETTER(BaumgarteScale, m_BaumgarteScale, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(BaumgarteTimeOfImpactScale, m_BaumgarteTimeOfImpactScale, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(TimeToSleep, m_TimeToSleep, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(LinearSleepTolerance, m_LinearSleepTolerance, kMaxTuning)
VELKA_PHYSICS2D_TUNING_SETTER(AngularSleepTolerance, m_AngularSleepTolerance, kMaxTuning)
#undef VELKA_PHYSICS2D_TUNING_SETTER

void Physics2DSettings::WriteSolverSettings() const
{
    // Starts from the current record, so that solver values without a setting here keep what they
    // have.
    b2RuntimeSettings values = b2_runtimeSettings;
    values.polygonRadius = m_MinPenetrationForPenalty;
    values.velocityThreshold = m_VelocityThreshold;
    values.maxLinearCorrection = m_MaxLinearCorrection;
    // The three angular settings are held in degrees and converted only in this copy; the fields
    // themselves stay in degrees.
    values.maxAngularCorrection = Radians(m_MaxAngularCorrection);
    values.maxTranslation = m_MaxTranslationSpeed;
    values.maxRotation = Radians(m_MaxRotationSpeed);
    values.baumgarte = m_BaumgarteScale;
    values.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    values.timeToSleep = m_TimeToSleep;
    values.linearSleepTolerance = m_LinearSleepTolerance;
    values.angularSleepTolerance = Radians(m_AngularSleepTolerance);
    // The squares are formed from the bases.
    b2WriteRuntimeSettings(values);
}

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        ErrorString(Format("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1).c_str());
        return;
    }
    // Both rows are changed to keep the matrix symmetric: ignoring layers 3 and 5 clears bit 5 of
    // row 3 and bit 3 of row 5. Equal layers touch the same bit twice, which does no harm. Only
    // the table changes here; existing bodies are not refiltered.
    uint32_t& row1 = m_LayerCollisionMatrix[size_t(layer1)];
    uint32_t& row2 = m_LayerCollisionMatrix[size_t(layer2)];
    if (ignore)
    {
        // The unsigned 1u keeps the shift well defined for layer 31.
        row1 &= ~(1u << layer2);
        row2 &= ~(1u << layer1);
    }
    else
    {
        row1 |= 1u << layer2;
        row2 |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        ErrorString(Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1).c_str());
        // An invalid layer is reported as not ignored.
        return false;
    }
    // Reads only layer1's row, relying on the two rows agreeing as IgnoreLayerCollision leaves
    // them.
    return ((m_LayerCollisionMatrix[size_t(layer1)] >> layer2) & 1u) == 0;
}

// The layer operations index 32 rows: stored data of another length is
// brought to 32, new rows colliding with every layer as the defaults do.
void Physics2DSettings::CheckReadLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() == size_t(kPhysics2DLayerCount))
        return;
    // Logged before the resize so that the message shows the stored length.
    ErrorString(Format("The 2D layer collision matrix has %zu rows instead of %d; missing rows collide with every layer",
                       m_LayerCollisionMatrix.size(), kPhysics2DLayerCount)
                    .c_str());
    // Existing rows are kept: 8 stored rows gain 24 full ones, and 40 lose their last 8.
    m_LayerCollisionMatrix.resize(kPhysics2DLayerCount, kAllLayers);
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    // Null when the context holds no such manager or one of another type.
    return dynamic_cast<Physics2DSettings*>(GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings));
}

// Dereferences without a check, so it may be called only while the settings exist; otherwise use
// the pointer form and test it.
Physics2DSettings& GetPhysics2DSettings() { return *GetPhysics2DSettingsPtr(); }
