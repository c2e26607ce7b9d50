#pragma once
// Calling a clip's event on the scripts of a game object: every
// MonoBehaviour of the object gets the event's method by name, with at most
// one argument taken from the event (none, string, float, int, enum, an
// object, or the managed AnimationEvent record). Legacy states call it from
// their event walk; the Animator passes its state-info and clip-info
// records instead of a state.
//
// Threading: main thread only. Methods run with immediate destruction of
// objects disabled (the previous setting is restored).
// Errors: a method whose signature fits none of the forms logs "Failed to
// call AnimationEvent …" for the behaviour and is not called; a behaviour
// without the method is skipped silently.
#include <cstdint>

struct AnimationEvent;
class AnimationState;
class MonoBehaviour;
namespace Velka
{
class Component;
}

// The Animator's records as the managed side lays them out (36 and 8
// bytes); zeros when absent.
struct AnimatorStateInfoRecord
{
    int32_t words[9] = {};
};
static_assert(sizeof(AnimatorStateInfoRecord) == 36);
struct MonoObject;

struct AnimatorClipInfoRecord
{
    int32_t clipInstanceID = 0;
    float weight = 0;
};
static_assert(sizeof(AnimatorClipInfoRecord) == 8);

// A new managed AnimationEvent holding event (no sending state); null
// without the runtime's class.
MonoObject* AnimationEventToScripting(const AnimationEvent& event);

// False when the component's game object is inactive.
bool FireAnimationEvent(AnimationEvent& event, Velka::Component& component, AnimationState* state, const AnimatorStateInfoRecord* stateInfo,
                        const AnimatorClipInfoRecord* clipInfo);
bool InvokeAnimationEvent(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* state, const AnimatorStateInfoRecord* stateInfo,
                          const AnimatorClipInfoRecord* clipInfo);

// Sees every event FireAnimationEvent delivers to an active game object,
// before the scripts do (tests of the walk without a runtime).
using AnimationEventObserver = void (*)(const AnimationEvent& event, AnimationState* state);
void SetAnimationEventObserverForTests(AnimationEventObserver observer);
