#pragma once
// Key-level edits of clip curves at run time: splitting a segment, merging
// one float component into a vector or rotation curve, copying a time range,
// loop keys, nearest keys, tangent smoothing and rotation continuity. Pure
// operations on the curves given; main thread like the clips that own them.
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class AnimationClip;

// The key that splits the segment k0 -> k1 at t (Hermite value and slope).
template<class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float t);

// Writes component c of vector (0-2) or rotation (0-3) curve V from F,
// inserting keys where F has times V lacks.
template<class T>
void MergeComponentCurve(const AnimationCurveTpl<float>& f, int component, AnimationCurveTpl<T>& v);

// The key nearest t; of two equally near keys, the earlier. -1 without keys.
template<class T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float t);

// dst gets src's keys between a and b (clamped into src's keys), shifted by
// -a. False, dst unchanged, when src has no keys or the range is at most
// 0.001 s.
template<class T>
bool CopyCurveRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float a, float b);

// A key at t repeating the first key, then cyclic tangents at both ends.
template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float t);
void AlignLoopKey(AnimationCurveTpl<Quaternionf>& curve);

template<class T>
void SmoothTangents(AnimationCurveTpl<T>& curve, int index, float weight);
template<class T>
void SmoothTangentsCyclic(AnimationCurveTpl<T>& curve, int index, float weight);

// Negates keys so that neighbours (the first compared with the last) never
// point into opposite hemispheres, then smooths every tangent.
void EnsureCurveContinuity(AnimationCurveTpl<Quaternionf>& curve);

// Appends to dst the rotation, position, scale and float curves of src
// between a and b (either order), set to repeat; loop adds a closing key one
// sample after the range. Reference curves and events are not copied.
void CopyClipTimeRange(AnimationClip& src, AnimationClip& dst, float a, float b, bool loop);

// What the scripts' AnimationCurve key calls do. AddCurveKeySmoothed: a key
// with flat slopes, then smoothed neighbours; -1 (nothing changed) when a key
// has that time. MoveCurveKey: the key removed and added again at key.time,
// kept at its old time when the new one falls within 1e-5 of a key inside the
// curve; the add's index, -1 when refused (the key is then gone) or when
// index names no key.
int AddCurveKeySmoothed(AnimationCurveTpl<float>& curve, float time, float value);
int MoveCurveKey(AnimationCurveTpl<float>& curve, int index, const KeyframeTpl<float>& key);
