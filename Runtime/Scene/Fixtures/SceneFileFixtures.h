#pragma once
// Test data for scene loading: writes game objects, components, transforms
// and rect transforms into a serialized-file description in their stored
// layout, through stand-in objects that store exactly the values given, so
// damaged scenes (foreign owners, cycles, NaN placement, old versions and
// field names) can be made on purpose. References name local IDs of the
// same file; a local ID that the file lacks makes an unresolvable reference.
// Used by the scene tests, the scene fuzz seeds and the benchmarks.
// Threading: one description per thread. The classes 1, 4 and 224 and every
// component class used must be registered (their names head the type trees).
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredGameObject
{
    SInt64 localID = 0;
    VelkaStr name;
    std::vector<std::pair<SInt32, SInt64>> components; // (class ID, local ID)
    UInt32 layer = 0;
    UInt16 tag = 0;
    bool active = true;
    int version = 4;
};

struct StoredTransform
{
    SInt64 localID = 0;
    SInt64 gameObject = 0;
    Quaternionf rotation = Quaternionf::identity();
    Vector3f position = Vector3f::zero;
    Vector3f scale = Vector3f::one;
    std::vector<SInt64> children;
    SInt64 father = 0;
    // A rect transform (class 224) with these fields.
    bool rect = false;
    Vector2f anchorMin = Vector2f(0.5f, 0.5f);
    Vector2f anchorMax = Vector2f(0.5f, 0.5f);
    Vector2f anchoredPosition = Vector2f(0.0f, 0.0f);
    Vector2f sizeDelta = Vector2f(100.0f, 100.0f);
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    // Stores the anchored position under its older name "m_Position".
    bool oldAnchoredPositionName = false;
    // Appends a field the reader does not know ("m_Unknown", an int), so a
    // file with type trees is read field by field.
    bool unknownField = false;
};

class SceneFileFixture
{
public:
    // rawReferences: the local IDs given are instance IDs of live objects
    // instead, written as the persistent manager would map them.
    SceneFileFixture(bool bigEndian, bool typeTrees, bool rawReferences = false);

    void Add(const StoredGameObject& gameObject);
    void Add(const StoredTransform& transform);
    // A plain component of the class: only its owner is stored.
    void AddComponent(SInt64 localID, int classID, SInt64 gameObject);
    // A real component with every field as set, owned by gameObject (its
    // owner pointer is not used: components store their owner first).
    void AddOwnedComponent(SInt64 localID, Object& component, SInt64 gameObject);

    const SerializedFileDescription& Description() const { return m_Description; }
    // For damage the builders above do not make (a table listing an object twice).
    SerializedFileDescription& Description() { return m_Description; }
    void Write(SerializeByteArray& out) const { WriteSerializedFile(m_Description, out); }

private:
    SerializedFileDescription m_Description;
    bool m_RawReferences;
};

// count game objects named "n0", "n1"... at local IDs first, first + 2...,
// each with a transform at its local ID + 1 holding a non-trivial placement;
// chained: each transform the child of the one before, else all roots.
void AddTransformChain(SceneFileFixture& fixture, SInt64 firstLocalID, int count, bool chained);

// A chain depth transforms deep, for the walks over hierarchies: game
// objects "d0", "d1"... at local IDs first, first + 2..., each with a
// transform at its local ID + 1 one unit above its father on y (identity
// rotation, unit scale: world positions are exact integers at any depth).
// The last game object also lists extraComponents components of
// extraClassID, stored at the local IDs after the chain's (unless
// storeExtraComponents is false: the caller stores them). "d0" is stored
// inactive when rootActive is false.
void AddDeepChain(SceneFileFixture& fixture, SInt64 firstLocalID, int depth, int extraClassID, int extraComponents, bool rootActive = true,
                  bool storeExtraComponents = true);
