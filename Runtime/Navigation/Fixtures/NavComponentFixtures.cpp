#include "Runtime/Navigation/Fixtures/NavComponentFixtures.h"

#include <cstring>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace
{
// A named constant because LocalReferenceOf takes its address as a template argument, which a
// string literal cannot be.
const char* const kTransformPPtr = "PPtr<Transform>";

class NavComponentStandIn : public StandIn<NavComponentStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> owner;
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        if (data.version > 1)
            transfer.SetVersion(data.version);
        for (const StoredNavField& field : data.fields)
            switch (field.kind)
            {
            case StoredNavField::kFloat:
            {
                float v = float(field.x);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredNavField::kInt:
            {
                int32_t v = int32_t(field.x);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredNavField::kUInt:
            {
                // The walkable mask 4294967295 needs this kind: a double holds it exactly, but
                // int32_t cannot.
                uint32_t v = uint32_t(field.x);
                transfer.Transfer(v, field.name);
                break;
            }
            case StoredNavField::kBool:
            {
                bool v = field.x != 0.0;
                transfer.Transfer(v, field.name);
                break;
            }
            // The bool case adds no padding of its own, so the field list has to say where
            // alignment falls.
            case StoredNavField::kAlign: transfer.Align(); break;
            case StoredNavField::kVector3:
            {
                Vector3f v(float(field.x), float(field.y), float(field.z));
                Vector3fField stored{v};
                transfer.Transfer(stored, field.name);
                break;
            }
            case StoredNavField::kTransformReference:
            {
                // The local ID travels as a double, which is exact for whole numbers up to 2^53.
                LocalReferenceOf<&kTransformPPtr> reference{SInt64(field.x)};
                transfer.Transfer(reference, field.name);
                break;
            }
            }
    }
    StoredNavComponent data;
};

using F = StoredNavField;
} // namespace

StoredNavComponent MakeStoredNavMeshAgent()
{
    StoredNavComponent c;
    c.classID = 195;
    // avoidancePriority has no m_ prefix, and SetStoredNavField compares whole names, so callers
    // must use that spelling.
    c.fields = {{"m_Radius", F::kFloat, 0.5},
                {"m_Speed", F::kFloat, 3.5},
                {"m_Acceleration", F::kFloat, 8},
                {"avoidancePriority", F::kInt, 50},
                {"m_AngularSpeed", F::kFloat, 120},
                {"m_StoppingDistance", F::kFloat, 0},
                {"m_AutoTraverseOffMeshLink", F::kBool, 1},
                {"m_AutoBraking", F::kBool, 1},
                {"m_AutoRepath", F::kBool, 1},
                {"", F::kAlign},
                {"m_Height", F::kFloat, 2},
                {"m_BaseOffset", F::kFloat, 0},
                {"m_WalkableMask", F::kUInt, 4294967295.0},
                {"m_ObstacleAvoidanceType", F::kInt, 4}};
    return c;
}

// The version picks both the field list and the number written. From 3 on the list has m_Extents
// of 0.5, at 2 it has m_Size of 1, and below that a radius and a height. A version of 5 would be
// written as 5 with the list of 3.
StoredNavComponent MakeStoredNavMeshObstacle(int version)
{
    StoredNavComponent c;
    c.classID = 208;
    c.version = version;
    if (version >= 3)
        c.fields = {{"m_Shape", F::kInt, 1},   {"m_Extents", F::kVector3, 0.5, 0.5, 0.5}, {"m_MoveThreshold", F::kFloat, 0.1},
                    {"m_Carve", F::kBool, 0},  {"m_CarveOnlyStationary", F::kBool, 1},    {"", F::kAlign},
                    {"m_Center", F::kVector3}, {"m_TimeToStationary", F::kFloat, 0.5}};
    else if (version == 2)
        c.fields = {
            {"m_Shape", F::kInt, 1}, {"m_Size", F::kVector3, 1, 1, 1}, {"m_MoveThreshold", F::kFloat, 0.1}, {"m_Carve", F::kBool, 0},
            {"", F::kAlign},         {"m_Center", F::kVector3}};
    else
        c.fields = {{"m_Radius", F::kFloat, 0.5},
                    {"m_Height", F::kFloat, 2},
                    {"m_MoveThreshold", F::kFloat, 0.1},
                    {"m_Carve", F::kBool, 0},
                    {"", F::kAlign}};
    return c;
}

// Versions differ only in the name of the first field, m_AreaIndex from 3 on and m_NavMeshLayer
// before. Both ends stay 0, no Transform, until a caller sets them.
StoredNavComponent MakeStoredOffMeshLink(int version)
{
    StoredNavComponent c;
    c.classID = 191;
    c.version = version;
    c.fields = {{version >= 3 ? "m_AreaIndex" : "m_NavMeshLayer", F::kUInt, 0},
                {"m_Start", F::kTransformReference},
                {"m_End", F::kTransformReference},
                {"m_CostOverride", F::kFloat, -1},
                {"", F::kAlign},
                {"m_BiDirectional", F::kBool, 1},
                {"m_Activated", F::kBool, 1},
                {"m_AutoUpdatePositions", F::kBool, 0}};
    return c;
}

// Sets x, y and z together, so a call that gives only x puts y and z to 0. A name that is not in
// the list changes nothing: m_Size, for example, is found only in an obstacle of version 2.
void SetStoredNavField(StoredNavComponent& component, const char* name, double x, double y, double z)
{
    for (StoredNavField& field : component.fields)
        if (std::strcmp(field.name, name) == 0)
        {
            field.x = x;
            field.y = y;
            field.z = z;
        }
}

SerializedFileDescription MakeNavComponentFile(const StoredNavComponent& component, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<NavComponentStandIn>(component.classID, component, bigEndian, typeTrees);
}

void AddNavComponentToScene(SceneFileFixture& fixture, SInt64 localID, const StoredNavComponent& component, SInt64 gameObject)
{
    auto* object = MakeStandIn<NavComponentStandIn>(component.classID);
    // The data must be in place before the fixture takes the object, and the fixture must be done
    // with the object on return, since it is deleted right after.
    object->data = component;
    fixture.AddOwnedComponent(localID, *object, gameObject);
    DeleteObjectUnlocked(object);
}
