#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include <algorithm>
#include <utility>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace controllerfixtures
{
class AnimatorControllerStandIn : public StandIn<AnimatorControllerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        stored->Transfer(transfer);
    }
    StoredAnimatorController* stored = nullptr;
};

class AnimatorOverrideControllerStandIn : public StandIn<AnimatorOverrideControllerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        stored->Transfer(transfer);
    }
    StoredAnimatorOverrideController* stored = nullptr;
};
} // namespace controllerfixtures

// The constant is built in allocator, which must outlive the result. There are 16 clip entries
// whatever clipIDs holds: {7, 9} gives 7, 9 and fourteen zeros, and IDs past the sixteenth are
// ignored.
StoredAnimatorController MakeFixtureStoredController(BlobAllocator& allocator, const std::vector<int>& clipIDs,
                                                     const std::vector<int>& behaviourIDs)
{
    StoredAnimatorController stored;
    stored.constant = MakeFixtureController(3, allocator);
    stored.controllerSize = 4096;
    for (const char* name : {"Base Layer", "Synced", "Arms", "Idle", "Walk", "Jump", "Base Layer.Idle", "Base Layer.Walk",
                             "Base Layer.Jump", "Speed", "Direction", "Jump", "Grounded", "Mode"})
    {
        const UInt32 id = ComputeCRC32(name);
        // Keeps one entry per hash. "Jump" is listed twice, as a state and again among the later
        // names, and the second one is dropped here.
        bool known = false;
        for (const auto& entry : stored.tos)
            known |= entry.first == id;
        if (!known)
            stored.tos.emplace_back(id, name);
    }
    // Pairs compare by their first member, so the table ends up in ascending order of hash, not in
    // the order of the names above.
    std::sort(stored.tos.begin(), stored.tos.end());
    // The locomotion trees play clips 0-11, the synced layer's motion set
    // 12-14 and the arms layer clip 15.
    for (int i = 0; i < 16; ++i)
        stored.clips.emplace_back(size_t(i) < clipIDs.size() ? clipIDs[size_t(i)] : 0);
    for (int id : behaviourIDs)
        stored.behaviours.emplace_back(id);
    // Without behaviours the indices and ranges stay empty. The test also keeps count - 1 from
    // wrapping round, as count is unsigned.
    if (!behaviourIDs.empty())
    {
        // Idle runs every behaviour, Walk the last one.
        const UInt32 count = UInt32(behaviourIDs.size());
        // With three behaviours the indices become 0, 1, 2, 2. Idle's range {0, 3} covers the
        // first three and Walk's {3, 1} the last.
        for (UInt32 j = 0; j < count; ++j)
            stored.indices.push_back(j);
        stored.indices.push_back(count - 1);
        StateKey idle{ComputeCRC32("Base Layer.Idle"), 0};
        StateKey walk{ComputeCRC32("Base Layer.Walk"), 0};
        stored.ranges.push_back({idle, StateRange{0, count}});
        stored.ranges.push_back({walk, StateRange{count, 1}});
        // Puts the two ranges in ascending key order. The keys are hashes, so the order of the
        // names says nothing about which comes first.
        if (walk < idle)
            std::swap(stored.ranges[0], stored.ranges[1]);
    }
    return stored;
}

std::vector<AnimatorControllerStream> MakeAnimatorControllerStreams(BlobAllocator& allocator)
{
    // Two behaviours with ID 0 and no clip IDs: the references are empty, yet the index and range
    // tables still have content.
    StoredAnimatorController stored = MakeFixtureStoredController(allocator, {}, {0, 0});
    std::vector<AnimatorControllerStream> streams;
    // Gives unswapped with and without a tree, then swapped with and without, all from the same
    // stored data.
    for (bool swapped : {false, true})
        for (bool tree : {true, false})
        {
            AnimatorControllerStream s{FixtureFormName("AnimatorController", swapped, tree), swapped, tree, {}};
            MakeFixtureInForm(stored, s.fixture, swapped, tree);
            streams.push_back(std::move(s));
        }
    return streams;
}

void AddAnimatorControllerToDescription(SerializedFileDescription& description, StoredAnimatorController& stored, SInt64 localID)
{
    auto* object = MakeStandIn<controllerfixtures::AnimatorControllerStandIn>(CLASS_ID(AnimatorController));
    object->stored = &stored;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

std::vector<AnimatorControllerStream> MakeAnimatorOverrideControllerStreams(StoredAnimatorOverrideController& stored)
{
    std::vector<AnimatorControllerStream> streams;
    for (bool swapped : {false, true})
        for (bool tree : {true, false})
        {
            AnimatorControllerStream s{FixtureFormName("AnimatorOverrideController", swapped, tree), swapped, tree, {}};
            MakeFixtureInForm(stored, s.fixture, swapped, tree);
            streams.push_back(std::move(s));
        }
    return streams;
}

void AddAnimatorOverrideControllerToDescription(SerializedFileDescription& description, StoredAnimatorOverrideController& stored,
                                                SInt64 localID)
{
    auto* object = MakeStandIn<controllerfixtures::AnimatorOverrideControllerStandIn>(CLASS_ID(AnimatorOverrideController));
    object->stored = &stored;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

namespace
{
// The controller's own transfer, as the root of a stored object.
struct StoredControllerObject
{
    AnimatorController& controller;
    static const char* GetTypeString() { return "AnimatorController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        controller.VirtualRedirectTransfer(transfer);
    }
};
} // namespace

// The stored form and the class's own transfer meet in the bytes, so their fields must agree. The
// controller is handed to the caller as read, with no AwakeFromLoad call here.
AnimatorController* ReadFixtureController(StoredAnimatorController& stored)
{
    SerializeByteArray bytes;
    WriteToBytes(stored, bytes);
    auto* controller =
        static_cast<AnimatorController*>(Object::Produce(CLASS_ID(AnimatorController), 0, kMemBaseObject, kObjectCreationLocked));
    // Lets ReadFromBytes treat the live controller as a root object, passing the transfer on to
    // the controller's own virtual one.
    StoredControllerObject root{*controller};
    ReadFromBytes(root, bytes);
    return controller;
}
