#pragma once
// Changing a clip while the game runs: setting or removing one curve,
// removing every curve, making rotation curves continuous, adding an event
// or replacing the events. Each change ends in the clip's modification
// sequence so that legacy states playing the clip see it.
// Threading: main thread only, like every script call.
// Errors: refused requests log an error (no instance ID) and change nothing;
// an invalid component letter still leaves the path's new, empty record.
#include "Runtime/Math/Curves/AnimationCurve.h"

class AnimationClip;
class MonoScript;
struct AnimationEvent;

// classID -1: a type that is not an engine component. curve null: remove.
void SetClipCurve(AnimationClip& clip, const char* path, int classID, MonoScript* script, const char* attribute,
                  const AnimationCurveTpl<float>* curve);
// Every curve list emptied; the events stay.
void ClearClipCurves(AnimationClip& clip);
// Rotation continuity; only the clip-changed callback runs.
void EnsureClipQuaternionContinuity(AnimationClip& clip);
// Before the first event whose time is not less than the new one's.
void AddClipEvent(AnimationClip& clip, const AnimationEvent& event);
void SetClipEvents(AnimationClip& clip, const AnimationEvent* events, size_t count);
