#pragma once
// Test data for controller constants: blend trees (1D and the three 2D
// kinds, laid out with their pair vectors and neighbour lists), a
// locomotion controller with one or three layers, and every one written as a
// standalone blob stream at each stored version (old states, old blend-tree
// nodes, the old layer field names), in both byte orders, with and without
// type tree (old versions only with their tree: only the read by name
// converts them). Used by the controller tests, the state-machine tests, the
// benchmarks and the blob fuzz seeds. Threading: plain values.
#include <string>
#include <vector>

#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

// The locomotion controller's parameters.
namespace fixture
{
extern const UInt32 kSpeedID;     // float "Speed"
extern const UInt32 kDirectionID; // float "Direction"
extern const UInt32 kJumpID;      // trigger "Jump"
extern const UInt32 kGroundedID;  // bool "Grounded"
extern const UInt32 kModeID;      // int "Mode"
// Slots in the value array.
constexpr UInt32 kSpeedSlot = 0, kDirectionSlot = 1, kJumpSlot = 0, kGroundedSlot = 1, kModeSlot = 0;
// States of state machine 0.
constexpr UInt32 kIdle = 0, kWalk = 1, kJump = 2;
} // namespace fixture

// A 1D node over parameter with one leaf per threshold (clip IDs firstClip...).
BlendTreeConstant* MakeFixtureBlend1dTree(UInt32 parameter, const std::vector<float>& thresholds, UInt32 firstClip,
                                          BlobAllocator& allocator);
// A 2D node of type (1, 2 or 3) over (x, y) with one leaf per position; every
// child lists all others as neighbours.
BlendTreeConstant* MakeFixtureBlend2dTree(UInt32 type, UInt32 x, UInt32 y, const std::vector<BlendVector2>& positions, UInt32 firstClip,
                                          BlobAllocator& allocator);
// Positions of n children on a circle of radius 1 (n >= 1), the first at the centre.
std::vector<BlendVector2> MakeFixtureRing(UInt32 n);

// The parameters (Speed, Direction, Jump, Grounded, Mode) and their defaults.
ValueArrayConstant* MakeFixtureControllerValues(BlobAllocator& allocator);
ValueArray* MakeFixtureControllerDefaults(BlobAllocator& allocator);

// State machine 0: Idle (1D over Speed), Walk (2D freeform directional over
// Speed, Direction), Jump (one clip). Idle -> Walk when Speed > 0.1, Walk ->
// Idle when Speed < 0.1, Walk -> Jump on the trigger, Jump -> Idle at exit
// time 0.9 (each over 0.27 of the source state, not fixed); any state -> the entry selector when
// Mode equals 3; the selector goes to Walk when Grounded, else to Idle.
// motionSets 1 or 2 (the second plays the same trees).
StateMachineConstant* MakeFixtureLocomotionStateMachine(UInt32 motionSets, BlobAllocator& allocator);
// One layer (weight 1) or three: layer 1 synced to layer 0 (weight 0.25,
// affects timing), layer 2 running a one-state machine (weight 0.5, additive).
ControllerConstant* MakeFixtureController(UInt32 layerCount, BlobAllocator& allocator);
// One layer whose one looping state "Move" plays a 1D blend tree over Speed,
// one clip per threshold (clips 0, 1, ...), with the locomotion parameters.
ControllerConstant* MakeFixtureBlendController(const std::vector<float>& thresholds, BlobAllocator& allocator);

// A controller drawn from seed over the locomotion parameters and clips
// 0 ... 15: one or two layers (the second its own machine or synced to the
// first, override or additive), each machine of two to four states playing
// 1D or 2D blend trees or single clips at their own speeds, with or without
// default values, and transitions between them on Speed, Direction, the
// trigger or exit times, some of fixed duration, some interruptible.
ControllerConstant* MakeFixtureRandomController(UInt32 seed, BlobAllocator& allocator);

enum ControllerBlobKind
{
    kControllerBlobController = 0,
    kControllerBlobState = 1,
    kControllerBlobBlendTreeNode = 2,
    kControllerBlobKindCount = 3
};

struct ControllerBlobStream
{
    std::string name;
    ControllerBlobKind kind;
    // Stored version of the row's own structure (0 for a controller; 1 for
    // a controller under the old layer names).
    int version;
    bool withTypeTree;
    SerializedFixture fixture;
};

std::vector<ControllerBlobStream> MakeControllerBlobStreams();
