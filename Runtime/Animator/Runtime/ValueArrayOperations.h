#pragma once
// Creating, copying, blending and accumulating value arrays, and the table of
// well-known value names. Arrays, masks and weights are freed with the
// allocator that made them; destroy accepts null. Operations work over the
// counts every argument has (the smaller one wins) and allocate nothing.
// Threading: caller-owned data, one thread per array; the name table is safe
// from any thread.
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ValueArray.h"

constexpr int kWellKnownValueCount = 103;
constexpr int kGravityWeightValue = 43;
constexpr int kFirstTransformChannelValue = 92; // "PositionX"
constexpr int kLastTransformChannelValue = 101; // "ScaleZ"

// The name hash of well-known value index (0 ... 102); 0 outside the table.
UInt32 GetWellKnownValueID(int index);
const char* GetWellKnownValueName(int index);

// The position of the first value whose m_ID is id; -1 when none or no constant.
SInt32 FindValueIndex(const ValueArrayConstant* constant, UInt32 id);

ValueArrayConstant* CreateValueArrayConstant(UInt32 kind, UInt32 count, RuntimeAllocator& allocator);
// A copy of the first count values of src (at most all of them).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& src, UInt32 count, RuntimeAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeAllocator& allocator);

// Bools false, ints, floats and positions 0, quaternions the identity, scales 1.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
void DestroyValueArray(ValueArray* array, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
void DestroyValueArrayMask(ValueArrayWeight* weights, RuntimeAllocator& allocator);

void ValueArrayMaskFill(ValueArrayMask& mask, bool value);
void ValueArrayMaskClear(ValueArrayMask& mask);
void ValueArrayMaskCopy(ValueArrayMask& dst, const ValueArrayMask& src);
void ValueArrayMaskAnd(ValueArrayMask& dst, const ValueArrayMask& src);
// True when ValueArrayMaskAnd(dst, src) changes no flag of any dst with
// shape's part sizes: src sets every entry such a dst has.
bool ValueArrayMaskAndKeepsAll(const ValueArrayMask& src, const ValueArrayMask& shape);
void ValueArrayMaskInvert(ValueArrayMask& mask);
void ValueArrayWeightFill(ValueArrayWeight& weights, float value);

void ValueArrayCopy(const ValueArray& src, ValueArray& dst);
// Bools are copied only where the mask has a bool part.
void ValueArrayCopyMasked(const ValueArray& src, ValueArray& dst, const ValueArrayMask& mask);
// ValueArrayMaskInvert, then ValueArrayCopyMasked under the inverted mask, in
// one pass over each part.
void ValueArrayInvertMaskAndCopyMasked(const ValueArray& src, ValueArray& dst, ValueArrayMask& mask);
// dst value of destination entry i = src value of source entry map[i], for
// equal kinds; map has one entry per destination value, -1 for none.
void ValueArrayGather(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst,
                      const SInt32* map);
// dst value of destination entry map[i] = src value of source entry i, for
// equal kinds; map has one entry per source value, -1 for none.
void ValueArrayScatter(const ValueArrayConstant& srcConstant, const ValueArray& src, const ValueArrayConstant& dstConstant, ValueArray& dst,
                       const SInt32* map);

// One source written into out with weight w; unwritten entries start from
// defaults and are then cleared. Bools are not blended.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& src, const ValueArrayMask& srcMask, float w, bool additive,
                     ValueArray& out, ValueArrayMask& unwritten);
// Accumulates src with weight w; started entries are reset on first use.
void ValueArrayWeightedAdd(ValueArray& acc, ValueArrayWeight& weights, ValueArrayMask& started, const ValueArray& src,
                           const ValueArrayMask& srcMask, float w);
// What ValueArrayWeightedAdd of values under mask with weight w gives on
// nothing started, done in place: acc holds the values and becomes the
// accumulation, weights become w under mask and 0 elsewhere (mask then
// marks what has started). w must be above 0.
void ValueArrayWeightedStart(ValueArray& acc, ValueArrayWeight& weights, const ValueArrayMask& mask, float w);
// Tops accumulated weights below 1 up with defaults (when given), then
// normalises the quaternions.
void ValueArrayWeightedAddFinish(ValueArray& acc, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults);
// The same blend where every input writes every value of a layout of
// floats alone: the weights then sum alike for every value and need no
// array. True when mask has floats only (no other part) and sets them all.
bool ValueArrayMaskSetsOnlyFloats(const ValueArrayMask& mask);
// ValueArrayWeightedStart's floats under a full mask: acc * w.
void ValueArrayFloatsScale(ValueArray& acc, float w);
// ValueArrayWeightedAdd's floats with everything started and src full: acc + w * src.
void ValueArrayFloatsWeightedAdd(ValueArray& acc, const ValueArray& src, float w);
// ValueArrayWeightedAddFinish's floats with every weight weightSum.
void ValueArrayFloatsTopUp(ValueArray& acc, const ValueArray& defaults, float weightSum);
// b = b - a (quaternions conj(a) b).
void ValueArraySub(const ValueArray& a, ValueArray& b, const ValueArrayMask& mask);
// out += (a - b) w (quaternions out QuatWeight(conj(b) a, w)).
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, ValueArray& out, float w, const ValueArrayMask& mask);
