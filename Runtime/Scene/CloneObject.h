#pragma once
// Run-time copies of objects and of whole game-object hierarchies. Every
// object of the copied island is produced first (under the object-creation
// lock, so threaded lookups never see half an island), then each copy is
// filled by streaming its source through memory, and references that point
// into the island are redirected to the copies; references to anything
// outside it are kept.
//
// Threading: main thread.
// Ownership: the copies are new run-time objects owned by the object model.
// Errors: when an object of the island cannot be produced (its class has no
// factory), the copies made so far are destroyed, the class is logged and
// null is returned. The sources are never changed.
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"

class Object;
class Transform;
struct Vector3f;
struct Quaternionf;
namespace Velka
{
class GameObject;
}

// (source instance ID, copy instance ID), in production order, then sorted by
// source ID for lower-bound lookups.
using DuplicateRemapTable = std::vector<std::pair<int, int>, stl_allocator<std::pair<int, int>, MemLabelIdentifier::kMemTempAlloc, 16>>;

// Answers the copy's ID for a source in the table, any other ID unchanged.
class DuplicateRemapFunctor : public GenerateIDFunctor
{
public:
    explicit DuplicateRemapFunctor(const DuplicateRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override;

private:
    const DuplicateRemapTable& m_Table;
};

// Clones, names the copy "<name>(Clone)", wakes the copies; the copy of source.
Object* DuplicateObject(Object& source);
// As DuplicateObject, with the copy's world position and rotation set.
Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Clones, renames and places without waking (the caller wakes the copies).
Object* DuplicateAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation, DuplicateRemapTable& table);
// Produces, fills and remaps the island; the copy of source, or null.
Object* DuplicateIsland(Object& source, DuplicateRemapTable& table);
// Produces the island's objects; false (and an empty table) when one could
// not be produced.
bool ProduceIslandCopies(Object& source, DuplicateRemapTable& table);
// Copies the tree under source (the caller holds the object-creation lock);
// the copy's Transform, or null when source has none or a component could
// not be produced (the table then ends with a pair whose copy is 0).
Transform* CopyGameObjectTree(Velka::GameObject& source, Transform* sourceTransform, DuplicateRemapTable& table);
// Clears the copies' hide flags and wakes them as objects made at run time.
void WakeDuplicatedObjects(DuplicateRemapTable& table);
