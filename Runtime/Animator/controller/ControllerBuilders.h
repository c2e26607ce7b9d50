#pragma once
// Controller constants made in code rather than read: single structures
// (one-leaf blend tree, state, state machine, layer, controller) and the
// built-in controller that plays one clip. Everything comes from the given
// blob storage and is released with it; the arrays reference the records
// passed in, which must live in the same storage. Allocation is assumed to
// succeed. Threading: one thread per storage.
#include "Runtime/Animator/controller/ControllerConstant.h"

// One leaf playing clipID: duration factor 1, no children, no blend data.
BlendTreeConstant* CreateSingleClipBlendTree(UInt32 clipID, BlobAllocator& allocator);

// motionSetCount blend-tree slots; slot i gets the next running tree index
// when blendTrees[i] is given (blendTrees may be null), else -1.
StateConstant* CreateStateConstant(TransitionConstant** transitions, UInt32 transitionCount, float speed, UInt32 speedParamID,
                                   bool ikOnFeet, bool writeDefaultValues, bool mirror, UInt32 mirrorParamID, float cycleOffset,
                                   UInt32 cycleOffsetParamID, BlendTreeConstant** blendTrees, UInt32 motionSetCount, UInt32 nameID,
                                   UInt32 pathID, UInt32 fullPathID, UInt32 tagID, bool loop, BlobAllocator& allocator);

StateMachineConstant* CreateStateMachineConstant(StateConstant** states, UInt32 stateCount, UInt32 defaultState,
                                                 TransitionConstant** anyStateTransitions, UInt32 anyStateCount,
                                                 SelectorStateConstant** selectors, UInt32 selectorCount, UInt32 motionSetCount,
                                                 BlobAllocator& allocator);

// Masks and blending mode cleared, IK pass on; binding and default weight 0.
LayerConstant* CreateLayerConstant(UInt32 stateMachineIndex, UInt32 motionSetIndex, BlobAllocator& allocator);

// Null or empty arguments give empty references.
ControllerConstant* CreateControllerConstant(UInt32 layerCount, LayerConstant** layers, UInt32 stateMachineCount,
                                             StateMachineConstant** stateMachines, ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator);

// The controller that plays one clip (clip index 0) in one looping state
// named by the CRC-32 of clipName, on a layer that affects every humanoid
// part and every transform, with source's parameters and default values.
ControllerConstant* BuildSingleClipController(const char* clipName, const ControllerConstant& source, BlobAllocator& allocator);
