#pragma once
// Test data for the navigation components NavMeshAgent (195),
// NavMeshObstacle (208) and OffMeshLink (191): the Behaviour head
// (m_GameObject none, m_Enabled, alignment) and then the fields exactly as
// listed, at a chosen format version, alone in a file of either byte order,
// with or without type trees.
// Threading: one fixture per thread.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

class SceneFileFixture;

struct StoredNavField
{
    enum Kind
    {
        kFloat,
        kInt,
        kUInt,
        kBool,
        kAlign,              // name and values unused
        kVector3,            // x, y, z
        kTransformReference, // x: the local ID of the Transform (0: none)
    };
    const char* name;
    Kind kind;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct StoredNavComponent
{
    int classID = 0;
    int version = 1; // 1 writes no version
    bool enabled = true;
    std::vector<StoredNavField> fields;
};

// The stored fields at the current version, with the values a test sets.
StoredNavComponent MakeStoredNavMeshAgent();
StoredNavComponent MakeStoredNavMeshObstacle(int version);
StoredNavComponent MakeStoredOffMeshLink(int version);
// The field of that name set to (x, y, z).
void SetStoredNavField(StoredNavComponent& component, const char* name, double x, double y = 0.0, double z = 0.0);

SerializedFileDescription MakeNavComponentFile(const StoredNavComponent& component, bool bigEndian, bool typeTrees);
// The component at localID in a scene, owned by the game object gameObject
// (transform references name local IDs of the same scene).
void AddNavComponentToScene(SceneFileFixture& fixture, SInt64 localID, const StoredNavComponent& component, SInt64 gameObject);
