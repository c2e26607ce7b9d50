/*
 * Holds the obstacle's shape settings together with the change tracking that decides when its
 * carved volume is out of date. Setters that alter the volume are meant to leave a mark in the
 * change flags, which UpdateCarveState consumes; carving then reads the outcome through the
 * CarveObstacle overrides. Transfer stores the settings, leaves the tracking state out, and
 * upgrades two older layouts.
 */
#pragma once
// NavMeshObstacle (class 208): a box or capsule that agents must avoid.
// Each frame the world asks it whether it counts as moving; while it does
// not carve it is a crowd obstacle at its world centre with its velocity.
// It counts changes of its carve volume in a version that carving compares,
// and hands carving its shape while it carves and stands still.
// Threading: main thread only.
#include <cstdint>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Scene/Behaviour.h"

class Transform;

class NavMeshObstacle : public Behaviour, public CarveObstacle
{
    REGISTER_DERIVED_CLASS(NavMeshObstacle, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum Shape
    {
        kCapsule = 0,
        kBox = 1,
    };
    // The first three bits come from Transform messages and are weighed against a threshold;
    // kShapeChanged comes from settings, loading and registration and counts without one.
    enum ChangeFlags : uint32_t
    {
        kPositionMoved = 1,
        kRotationMoved = 2,
        kScaleMoved = 4,
        kShapeChanged = 8,
    };

    NavMeshObstacle(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override { FitExtents(); }
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 32; }

    int& RegistrationHandle() { return m_RegistrationIndex; }
    int GetRegistrationIndex() const { return m_RegistrationIndex; }

    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    // The script's size: full sizes, halved here.
    void SetExtents(const Vector3f& size);
    void SetRadius(float radius);
    void SetHeight(float height);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool on);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    // No change flag is set, because the threshold is not part of the volume; UpdateCarveState
    // reads the new value when it next runs.
    void SetMoveThreshold(float threshold) { m_MoveThreshold = threshold; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float seconds) { m_TimeToStationary = seconds; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    void FitExtents();

    Vector3f GetScaledExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    CarveShape GetCarveShape() const;
    // Lets carving fetch the shape through the interface while other callers use the overload that
    // returns it by value.
    void GetCarveShape(CarveShape& shape) const override { shape = GetCarveShape(); }

    bool HasMoved(float threshold) const;
    void TakeSnapshot();
    void UpdateCarveState();
    // Becomes true just in the mode that carves while stationary; UpdateCarveState sets it to
    // false otherwise.
    bool IsMoving() const { return m_Moving; }
    int32_t GetCarveVersion() const override { return m_Version; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    float GetStationaryTimer() const { return m_StationaryTimer; }

protected:
    ~NavMeshObstacle() override;

private:
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void OnVelocityChangedMessage(Object* receiver, int messageID, MessageData& data);
    Transform& GetTransform() const;

    int32_t m_RegistrationIndex = -1;
    int32_t m_Shape;
    Vector3f m_Center;
    // Half sizes before scaling. For a capsule x is the radius, y is half the height, and
    // GetScaledExtents does not read z.
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_SnapshotPosition;
    Quaternionf m_SnapshotRotation;
    Vector3f m_SnapshotScale;
    // The squared length of the scaled extents, despite the name, so HasMoved can compare it with
    // a squared threshold.
    float m_SnapshotExtentLength;
    uint32_t m_ChangeFlags;
    // Its value has no meaning beyond differing from one seen earlier; it is not stored.
    int32_t m_Version;
    float m_StationaryTimer;
    bool m_Moving;
};

void RegisterClass_NavMeshObstacle();

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shape, "m_Shape");
    Vector3fField extents{m_Extents};
    transfer.Transfer(extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    transfer.Align();
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    // Writing ends here, since what follows reads names that belong to older layouts.
    if (!transfer.IsReading())
        return;
    // The oldest layout is tested first because version 1 would also pass the test for 2 below. A
    // height of 2 becomes a y extent of 1 and lifts the centre to y 1, so the capsule stands on
    // its origin.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        float radius = 0.5f, height = 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Shape = kCapsule;
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = height * 0.5f;
        m_CarveOnlyStationary = false;
    }
    else if (transfer.IsVersionSmallerOrEqual(2))
    {
        Vector3f size(1.0f, 1.0f, 1.0f);
        Vector3fField sizeField{size};
        transfer.Transfer(sizeField, "m_Size");
        // A capsule's x and z are taken as they are and just y is halved: size (0.5, 2, 0.5) gives
        // extents (0.5, 1, 0.5) and centre y 1. A box halves each side and keeps its centre.
        if (m_Shape == kCapsule)
        {
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = m_Extents.y;
        }
        else
            m_Extents = size * 0.5f;
        // Data from before version 3 gets false, unlike a new obstacle, so it updates its carving
        // as it moves.
        m_CarveOnlyStationary = false;
    }
}
