#pragma once
// The messages a controller playable's state machine behaviours hear: one
// identifier per call, sent to the behaviours the controller lists for a
// state (or sub-state machine) of a layer. Each behaviour's script method
// of that message runs with the owner's managed object, the state record
// (or path hash) and the layer, plus the playable's managed object when
// the method takes one more parameter. A behaviour whose script lacks the
// method, or that no longer resolves, is skipped; a throw is logged and the
// next behaviour still runs. The walk stops once the playable is no longer
// initialized (a behaviour rebound or dropped its controller).
// Threading: main thread only; immediate destruction stays disabled while
// a behaviour's method runs.
#include "Runtime/Animation/controller/AnimatorController.h"

struct AnimatorStateInfo;
struct StateMachineBehaviourContext;

enum StateMachineMessage : int
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64
};

// (start, count) of the key's behaviours in the description's index list; (0, 0) for none.
StateRange FindBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key);

// True when at least one behaviour's method ran to its end.
bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo, int layerIndex, int message);
bool SendStateMachineMessage(const StateMachineBehaviourContext& context, UInt32 pathHash, int layerIndex, int message);

class AnimatorControllerPlayable;
// One controller playable's share of the owner's message pass: for every
// state machine and each layer playing it, the masked message words of its
// first and second state (the exit state first after a transition ended).
// Nothing before the controller's first evaluation or without behaviours;
// stops once ownerInitialized (null: always) answers false for owner, or a
// behaviour rebound the playable.
bool SendControllerBehaviourMessages(AnimatorControllerPlayable& playable, int mask, bool (*ownerInitialized)(const void* owner),
                                     const void* owner);
