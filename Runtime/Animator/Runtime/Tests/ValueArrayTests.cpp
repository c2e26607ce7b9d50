/*
 * Checks the value array operations: layout, copying, masking, blending, weighted accumulation,
 * deltas and serialization. A ValueArrayConstant lists entries of kind, ID and slot, and the
 * values, masks and weights created from it are sized by kind, so the same slot of the same kind
 * refers to one value in each of them. Expected results come from numbers worked out by hand, from
 * plain loops over single entries, or from a second route through the operations. The weighted
 * operations form a chain: Start or Add records what was written and with which weight, Finish
 * tops up from the defaults, and an inverted mask then selects what is still to be copied. Tests
 * share no state, and what they create must go back to the allocator it came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
using math::float4;

// A constant from (kind, id) pairs, slots numbered per storage kind.
ValueArrayConstant* MakeConstant(const std::vector<std::pair<UInt32, UInt32>>& values, RuntimeAllocator& allocator)
{
    // The kind passed here is a placeholder: the loop below overwrites kind, ID and slot of each
    // entry it made.
    ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, UInt32(values.size()), allocator);
    // One running slot counter per kind, indexed by the kind's number, so kinds passed in must be
    // below 11. Triggers count on the bool counter because they live in the bool array: float,
    // bool, trigger, float gets slots 0, 0, 1, 1.
    UInt32 slots[11] = {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const UInt32 kind = values[i].first;
        const UInt32 storage = kind == kTriggerType ? UInt32(kBoolType) : kind;
        constant->m_ValueArray[i].m_Type = kind;
        constant->m_ValueArray[i].m_ID = values[i].second;
        constant->m_ValueArray[i].m_Index = slots[storage]++;
    }
    return constant;
}

// Compares component by component, so a quaternion and its negation count as different although
// they are the same rotation. A tolerance of 0 demands equal values.
void ExpectFloat4Near(const float4& actual, const float4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// One value of every kind with storage.
struct AllKinds
{
    // Declared before the constant and released after it: the destructor body, which hands the
    // constant back to this allocator, runs before the members are destroyed.
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = nullptr;
    AllKinds()
    {
        // With one entry per kind, each slot is 0, which is why tests using this layout can
        // address their values with [0].
        constant = MakeConstant(
            {{kFloatType, 1}, {kInt32Type, 2}, {kBoolType, 3}, {kPositionType, 4}, {kQuaternionType, 5}, {kScaleType, 6}}, allocator);
    }
    ~AllKinds() { DestroyValueArrayConstant(constant, allocator); }
};
} // namespace

TEST(ValueArray, CreateCountsEachKindWithItsDefaults)
{
    RuntimeAllocator allocator;
    // The last two entries, kLastType and 0, are kinds without storage. They stay in the constant
    // but must not add a value to any of the arrays counted below.
    ValueArrayConstant* constant = MakeConstant(
        {{kFloatType, 1}, {kInt32Type, 2}, {kBoolType, 3}, {kTriggerType, 4}, {kPositionType, 5}, {kLastType, 6}, {0, 7}}, allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    EXPECT_EQ(values->m_FloatValues.size(), 1u);
    EXPECT_EQ(values->m_IntValues.size(), 1u);
    // The bool and the trigger share this array, at slots 0 and 1.
    EXPECT_EQ(values->m_BoolValues.size(), 2u);
    EXPECT_EQ(values->m_PositionValues.size(), 1u);
    EXPECT_EQ(values->m_QuaternionValues.size(), 0u);
    EXPECT_EQ(values->m_ScaleValues.size(), 0u);
    EXPECT_EQ(values->m_FloatValues[0], 0.0f);
    EXPECT_EQ(values->m_IntValues[0], 0);
    EXPECT_FALSE(values->m_BoolValues[0]);
    EXPECT_FALSE(values->m_BoolValues[1]);
    ExpectFloat4Near(values->m_PositionValues[0], float4(0, 0, 0, 0), 0);
    // The vector values must start on a 16-byte boundary, whatever sizes the arrays before them
    // have.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_PositionValues.begin()) % 16, 0u);
    DestroyValueArray(values, allocator);

    AllKinds all;
    ValueArray* defaults = CreateValueArray(*all.constant, allocator);
    // The defaults are neutral for their kind rather than zero throughout: the identity rotation
    // here and a scale of one below. A zero quaternion would not be a rotation at all.
    ExpectFloat4Near(defaults->m_QuaternionValues[0], float4(0, 0, 0, 1), 0);
    ExpectFloat4Near(defaults->m_ScaleValues[0], float4(1, 1, 1, 1), 0);
    // Masks and weights have parts for ints, floats, positions, rotations and scales but none for
    // bools, although the layout holds one. Operations driven by a mask therefore have no flag to
    // select a bool with.
    ValueArrayMask* mask = CreateValueArrayMask(*all.constant, allocator);
    EXPECT_EQ(mask->m_BoolValues.size(), 0u);
    EXPECT_EQ(mask->m_IntValues.size(), 1u);
    EXPECT_EQ(mask->m_ScaleValues.size(), 1u);
    EXPECT_FALSE(mask->m_FloatValues[0]);
    ValueArrayWeight* weights = CreateValueArrayWeight(*all.constant, allocator);
    EXPECT_EQ(weights->m_BoolValues.size(), 0u);
    EXPECT_EQ(weights->m_QuaternionValues.size(), 1u);
    EXPECT_EQ(weights->m_QuaternionValues[0], 0.0f);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayMask(mask, allocator);
    // Weights go through the same destroy call as masks, unlike value arrays, which have their
    // own.
    DestroyValueArrayMask(weights, allocator);
    // Destroying null is allowed. The mask call below needs the cast because it accepts both masks
    // and weights, and a bare nullptr does not say which is meant.
    DestroyValueArray(nullptr, allocator);
    DestroyValueArrayMask(static_cast<ValueArrayMask*>(nullptr), allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, TriggersOnlyGiveBoolsOnly)
{
    RuntimeAllocator allocator;
    // Given one kind and a count, the create call numbers the slots itself: three triggers get
    // slots 0, 1 and 2, and their IDs start as 0.
    ValueArrayConstant* constant = CreateValueArrayConstant(kTriggerType, 3, allocator);
    EXPECT_EQ(constant->m_ValueArray[2].m_Index, 2u);
    EXPECT_EQ(constant->m_ValueArray[2].m_ID, 0u);
    ValueArray* values = CreateValueArray(*constant, allocator);
    EXPECT_EQ(values->m_BoolValues.size(), 3u);
    // Summing the other sizes checks in one step that a layout of triggers reserves nothing
    // outside the bool array.
    EXPECT_EQ(values->m_IntValues.size() + values->m_FloatValues.size() + values->m_PositionValues.size() +
                  values->m_QuaternionValues.size() + values->m_ScaleValues.size(),
              0u);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, FindValueIndexTakesTheFirstMatch)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({{kFloatType, 9}, {kInt32Type, 5}, {kBoolType, 5}}, allocator);
    // ID 5 appears twice, as the int at entry 1 and the bool at entry 2. The lower entry wins, and
    // the result is a position in the constant, not a slot: the int's slot would be 0.
    EXPECT_EQ(FindValueIndex(constant, 5), 1);
    EXPECT_EQ(FindValueIndex(constant, 9), 0);
    // An unknown ID and a missing constant both give -1, so callers must test the result before
    // using it as an index.
    EXPECT_EQ(FindValueIndex(constant, 4), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 5), -1);

    // The count keeps a prefix: asking for 2 of 3 entries keeps the float and the first ID 5. A
    // count beyond the end, such as 50 below, is cut to the 3 entries that exist.
    ValueArrayConstant* clone = CloneValueArrayConstant(*constant, 2, allocator);
    ASSERT_EQ(clone->m_ValueArray.size(), 2u);
    EXPECT_EQ(clone->m_ValueArray[1].m_Type, UInt32(kInt32Type));
    EXPECT_EQ(FindValueIndex(clone, 5), 1);
    ValueArrayConstant* all = CloneValueArrayConstant(*constant, 50, allocator);
    EXPECT_EQ(all->m_ValueArray.size(), 3u);
    DestroyValueArrayConstant(clone, allocator);
    DestroyValueArrayConstant(all, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, WellKnownNamesHashTheirNames)
{
    // The ID of a well-known value is the CRC32 of its name, so renaming an entry or moving it in
    // the table changes what stored IDs refer to.
    EXPECT_EQ(GetWellKnownValueID(kGravityWeightValue), ComputeCRC32("GravityWeight"));
    EXPECT_EQ(GetWellKnownValueID(0), ComputeCRC32("T"));
    EXPECT_EQ(GetWellKnownValueID(7), ComputeCRC32("E"));
    EXPECT_EQ(GetWellKnownValueID(8), ComputeCRC32("X"));
    EXPECT_EQ(GetWellKnownValueID(kFirstTransformChannelValue), ComputeCRC32("PositionX"));
    EXPECT_EQ(GetWellKnownValueID(kLastTransformChannelValue), ComputeCRC32("ScaleZ"));
    EXPECT_EQ(GetWellKnownValueID(102), ComputeCRC32("DynamicCurve"));
    EXPECT_STREQ(GetWellKnownValueName(67), "LeftFoot.WeightT");
    // 102 is the last valid index. One past it and a negative index both give 0 instead of reading
    // outside the table.
    EXPECT_EQ(GetWellKnownValueID(103), 0u);
    EXPECT_EQ(GetWellKnownValueID(-1), 0u);
}

TEST(ValueArray, MaskOperations)
{
    AllKinds all;
    ValueArrayMask* a = CreateValueArrayMask(*all.constant, all.allocator);
    ValueArrayMask* b = CreateValueArrayMask(*all.constant, all.allocator);
    ValueArrayMaskFill(*a, true);
    EXPECT_TRUE(a->m_IntValues[0] && a->m_FloatValues[0] && a->m_PositionValues[0] && a->m_QuaternionValues[0] && a->m_ScaleValues[0]);
    b->m_FloatValues[0] = true;
    // The first argument is changed in place. Of the full mask only the float flag survives, since
    // it is the one flag set in b.
    ValueArrayMaskAnd(*a, *b);
    EXPECT_TRUE(a->m_FloatValues[0]);
    EXPECT_FALSE(a->m_IntValues[0]);
    EXPECT_FALSE(a->m_ScaleValues[0]);
    // Inverting flips the previous result, so the float goes off and the kinds the AND cleared
    // come on.
    ValueArrayMaskInvert(*a);
    EXPECT_FALSE(a->m_FloatValues[0]);
    EXPECT_TRUE(a->m_QuaternionValues[0]);
    // Mask copies take the destination first, whereas ValueArrayCopy takes the source first. Here
    // a receives b's flags, which is why the float is on again and the rotation is off.
    ValueArrayMaskCopy(*a, *b);
    EXPECT_TRUE(a->m_FloatValues[0]);
    EXPECT_FALSE(a->m_QuaternionValues[0]);
    ValueArrayMaskClear(*a);
    EXPECT_FALSE(a->m_FloatValues[0]);

    ValueArrayWeight* weights = CreateValueArrayWeight(*all.constant, all.allocator);
    ValueArrayWeightFill(*weights, 0.5f);
    EXPECT_EQ(weights->m_IntValues[0], 0.5f);
    EXPECT_EQ(weights->m_ScaleValues[0], 0.5f);
    DestroyValueArrayMask(weights, all.allocator);
    DestroyValueArrayMask(a, all.allocator);
    DestroyValueArrayMask(b, all.allocator);
}

TEST(ValueArray, CopyTakesTheSmallerCountAndMaskedCopyLeavesBoolsWithoutAMaskPart)
{
    RuntimeAllocator allocator;
    // The two layouts differ in length on purpose, four floats against two, so that copying in
    // either direction meets a count mismatch.
    ValueArrayConstant* big = CreateValueArrayConstant(kFloatType, 4, allocator);
    ValueArrayConstant* small = CreateValueArrayConstant(kFloatType, 2, allocator);
    ValueArray* src = CreateValueArray(*big, allocator);
    ValueArray* dst = CreateValueArray(*small, allocator);
    for (int i = 0; i < 4; ++i)
        src->m_FloatValues[i] = float(i + 1);
    // Only the two floats that both arrays have are copied. Going by the source's count of four
    // would write past the end of dst.
    ValueArrayCopy(*src, *dst);
    EXPECT_EQ(dst->m_FloatValues[0], 1.0f);
    EXPECT_EQ(dst->m_FloatValues[1], 2.0f);
    // In the other direction two floats are written and the tail of src stays, so its last value
    // is still 4.
    ValueArrayCopy(*dst, *src);
    EXPECT_EQ(src->m_FloatValues[3], 4.0f);

    AllKinds all;
    ValueArray* from = CreateValueArray(*all.constant, allocator);
    ValueArray* to = CreateValueArray(*all.constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*all.constant, allocator);
    from->m_BoolValues[0] = true;
    from->m_IntValues[0] = 7;
    from->m_FloatValues[0] = 2.5f;
    mask->m_IntValues[0] = true;
    // The int flag is set, so 7 arrives. The float flag is clear, so 2.5 is not copied. The bool
    // is true in the source but has no flag, and it stays false in the destination.
    ValueArrayCopyMasked(*from, *to, *mask);
    EXPECT_EQ(to->m_IntValues[0], 7);
    EXPECT_EQ(to->m_FloatValues[0], 0.0f);
    EXPECT_FALSE(to->m_BoolValues[0]);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(from, allocator);
    DestroyValueArray(to, allocator);
    DestroyValueArray(src, allocator);
    DestroyValueArray(dst, allocator);
    DestroyValueArrayConstant(big, allocator);
    DestroyValueArrayConstant(small, allocator);
}

TEST(ValueArray, GatherAndScatterCopyOnlyEqualKindsAndValidSlots)
{
    RuntimeAllocator allocator;
    // Slots restart per kind, so entry 2 here is float slot 1 and entry 1 is int slot 0. The maps
    // below hold entry positions, and the constants turn those into slots.
    ValueArrayConstant* srcConstant = MakeConstant({{kFloatType, 1}, {kInt32Type, 2}, {kFloatType, 3}}, allocator);
    ValueArrayConstant* dstConstant = MakeConstant({{kFloatType, 3}, {kFloatType, 2}, {kInt32Type, 1}}, allocator);
    ValueArray* src = CreateValueArray(*srcConstant, allocator);
    src->m_FloatValues[0] = 10;
    src->m_FloatValues[1] = 30;
    src->m_IntValues[0] = 20;

    ValueArray* dst = CreateValueArray(*dstConstant, allocator);
    // dst 0 <- src 2 (floats), dst 1 <- src 1 (int into float: skipped), dst 2 <- src 5 (none).
    const SInt32 gatherMap[] = {2, 1, 5};
    // A gather map is indexed by destination entry and names the source entry to read. Entry 0
    // names source 2, float slot 1, and receives 30. Index 5 lies beyond the three source entries,
    // so the int keeps its 0.
    ValueArrayGather(*srcConstant, *src, *dstConstant, *dst, gatherMap);
    EXPECT_EQ(dst->m_FloatValues[0], 30.0f);
    EXPECT_EQ(dst->m_FloatValues[1], 0.0f);
    EXPECT_EQ(dst->m_IntValues[0], 0);

    ValueArray* scattered = CreateValueArray(*dstConstant, allocator);
    // src 0 -> dst 1, src 1 -> dst 2, src 2 -> none.
    const SInt32 scatterMap[] = {1, 2, -1};
    // A scatter map runs the other way: it is indexed by source entry and names the destination.
    // The map alone decides the pairing: source 1 has ID 2 and lands in destination 2, which has
    // ID 1, because both are ints.
    ValueArrayScatter(*srcConstant, *src, *dstConstant, *scattered, scatterMap);
    EXPECT_EQ(scattered->m_FloatValues[1], 10.0f);
    EXPECT_EQ(scattered->m_IntValues[0], 20);
    EXPECT_EQ(scattered->m_FloatValues[0], 0.0f);

    // A slot beyond its kind's count is left alone rather than written past the array.
    dstConstant->m_ValueArray[0].m_Index = 9;
    // Destination entry 0 now points at float slot 9 while the array has two floats, so its copy
    // is skipped. Entry 1 still pairs an int with a float, so the 10 from the scatter remains.
    ValueArrayGather(*srcConstant, *src, *dstConstant, *scattered, gatherMap);
    EXPECT_EQ(scattered->m_FloatValues[0], 0.0f);
    EXPECT_EQ(scattered->m_FloatValues[1], 10.0f);

    DestroyValueArray(src, allocator);
    DestroyValueArray(dst, allocator);
    DestroyValueArray(scattered, allocator);
    DestroyValueArrayConstant(srcConstant, allocator);
    DestroyValueArrayConstant(dstConstant, allocator);
}

TEST(ValueArray, BlendByKind)
{
    AllKinds all;
    RuntimeAllocator& allocator = all.allocator;
    ValueArray* defaults = CreateValueArray(*all.constant, allocator);
    ValueArray* src = CreateValueArray(*all.constant, allocator);
    defaults->m_IntValues[0] = 1;
    defaults->m_FloatValues[0] = 2;
    defaults->m_PositionValues[0] = float4(1, 0, 0, 0);
    src->m_IntValues[0] = 9;
    src->m_FloatValues[0] = 4;
    src->m_PositionValues[0] = float4(3, 2, 0, 0);
    src->m_QuaternionValues[0] = float4(0, 0, 1, 0);
    src->m_ScaleValues[0] = float4(3, 3, 3, 3);
    // A full source mask lets each kind take part in the blend, so the cases differ only in weight
    // and mode.
    ValueArrayMask* srcMask = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMaskFill(*srcMask, true);

    struct Case
    {
        float w;
        bool additive;
        SInt32 expectedInt;
        float expectedFloat;
        float4 expectedPosition;
        float expectedScale;
    };
    // Base values are int 1, float 2, position (1, 0) and scale 1; source values are 9, 4, (3, 2)
    // and 3. At 0.3 the float is 0.7 * 2 + 0.3 * 4 = 2.6 and the position's x is 1 + 0.3 * 2 =
    // 1.6. Additive at 0.5 gives 2 + 0.5 * 4 = 4 and 1 + 0.5 * 3 = 2.5. Ints cannot be mixed: they
    // switch to the source above 0.5, so exactly 0.5 keeps 1.
    const Case cases[] = {
        {0.3f, false, 1, 2.6f, float4(1.6f, 0.6f, 0, 0), 1.6f},
        {0.6f, false, 9, 3.2f, float4(2.2f, 1.2f, 0, 0), 2.2f},
        {1.0f, false, 9, 4.0f, float4(3, 2, 0, 0), 3.0f},
        {0.5f, true, 1, 4.0f, float4(2.5f, 1, 0, 0), 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.w);
        ValueArray* out = CreateValueArray(*all.constant, allocator);
        ValueArrayMask* unwritten = CreateValueArrayMask(*all.constant, allocator);
        // Every flag starts as unwritten, so the first blend takes its base from the defaults and
        // not from what out holds.
        ValueArrayMaskFill(*unwritten, true);
        ValueArrayBlend(*defaults, *src, *srcMask, c.w, c.additive, *out, *unwritten);
        EXPECT_EQ(out->m_IntValues[0], c.expectedInt);
        EXPECT_NEAR(out->m_FloatValues[0], c.expectedFloat, 1e-5f);
        ExpectFloat4Near(out->m_PositionValues[0], c.expectedPosition);
        EXPECT_NEAR(out->m_ScaleValues[0].x, c.expectedScale, 1e-5f);
        // Blending clears the unwritten flag of each value it writes. Later blends depend on that
        // to build on the result.
        EXPECT_FALSE(unwritten->m_IntValues[0] || unwritten->m_FloatValues[0] || unwritten->m_QuaternionValues[0]);
        // The rotation is compared only at full replacing weight, where the result is the source
        // itself. The half-way rotation has its own check after the loop.
        if (!c.additive && c.w >= 1.0f)
            ExpectFloat4Near(out->m_QuaternionValues[0], float4(0, 0, 1, 0));
        // A second blend starts from what was written, not from the defaults.
        ValueArrayBlend(*defaults, *src, *srcMask, 1.0f, false, *out, *unwritten);
        EXPECT_EQ(out->m_IntValues[0], 9);
        DestroyValueArray(out, allocator);
        DestroyValueArrayMask(unwritten, allocator);
    }

    // Half way from the identity to 180 degrees about z is 90 degrees about z.
    ValueArray* out = CreateValueArray(*all.constant, allocator);
    ValueArrayMask* unwritten = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMaskFill(*unwritten, true);
    // The midpoint of (0, 0, 0, 1) and (0, 0, 1, 0) is (0, 0, 0.5, 0.5), and normalising it gives
    // 0.7071 in both components.
    ValueArrayBlend(*defaults, *src, *srcMask, 0.5f, false, *out, *unwritten);
    ExpectFloat4Near(out->m_QuaternionValues[0], float4(0, 0, 0.70710678f, 0.70710678f), 1e-4f);
    // Values outside the source mask are not touched.
    ValueArrayMaskClear(*srcMask);
    // 42 equals neither the default 2 nor the source 4, so a blend that ignored the cleared mask
    // would show up even at full weight.
    out->m_FloatValues[0] = 42;
    ValueArrayBlend(*defaults, *src, *srcMask, 1.0f, false, *out, *unwritten);
    EXPECT_EQ(out->m_FloatValues[0], 42.0f);

    DestroyValueArray(out, allocator);
    DestroyValueArrayMask(unwritten, allocator);
    DestroyValueArrayMask(srcMask, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArray(src, allocator);
}

// Random layouts, masks, unwritten flags and weights of every form (additive,
// partial, replacing) against a per-value computation written out plainly:
// the results match bit for bit, ints and flags included.
TEST(ValueArray, BlendMatchesPlainPerValueBlendOnRandomInputs)
{
    // The fixed seed repeats the same sequence of rounds on each run, so a round number reported
    // by the trace can be reproduced.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    auto randomVector = [&] { return float4(unit(random), unit(random), unit(random), unit(random)); };
    auto coin = [&] { return (random() & 1) != 0; };
    RuntimeAllocator allocator;
    // Bools are among the kinds so that layouts with a bool array also occur. The blend has no
    // flags for them and must leave them as they are.
    const UInt32 kinds[] = {kFloatType, kInt32Type, kPositionType, kQuaternionType, kScaleType, kBoolType};
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::pair<UInt32, UInt32>> layout;
        // Between 0 and 39 entries, so empty layouts and kinds with no values at all are covered
        // too.
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i)
            layout.emplace_back(kinds[random() % 6], UInt32(i));
        ValueArrayConstant* constant = MakeConstant(layout, allocator);
        ValueArray* defaults = CreateValueArray(*constant, allocator);
        ValueArray* src = CreateValueArray(*constant, allocator);
        ValueArray* out = CreateValueArray(*constant, allocator);
        ValueArray* expected = CreateValueArray(*constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
        ValueArrayMask* unwritten = CreateValueArrayMask(*constant, allocator);
        ValueArrayMask* expectedUnwritten = CreateValueArrayMask(*constant, allocator);
        // The expected array is left out here because it is copied from out further down. Filling
        // it separately would give the two computations different starting values.
        for (ValueArray* a : {defaults, src, out})
        {
            for (float& v : a->m_FloatValues)
                v = unit(random);
            for (SInt32& v : a->m_IntValues)
                v = SInt32(random() % 100);
            for (float4& v : a->m_PositionValues)
                v = randomVector();
            // Rotations are normalised because the blend works on unit quaternions; the other
            // vectors may have any length.
            for (float4& v : a->m_QuaternionValues)
                v = math::QuatNormalize(randomVector());
            for (float4& v : a->m_ScaleValues)
                v = randomVector();
        }
        for (ValueArrayMask* m : {mask, unwritten})
            for (BlobArray<bool>* part :
                 {&m->m_IntValues, &m->m_FloatValues, &m->m_PositionValues, &m->m_QuaternionValues, &m->m_ScaleValues})
                for (bool& flag : *part)
                    flag = coin();
        // Form 0 is additive and form 1 a partial blend, both with a weight drawn between 0 and 1.
        // Form 2 replaces, with a weight of exactly 1 or 2, so weights above 1 must behave like 1.
        const int form = int(random() % 3);
        const bool additive = form == 0;
        const float w = form == 2 ? 1.0f + float(random() % 2) : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);

        // Both copies must happen before the blend under test, which changes out and unwritten in
        // place. Note the argument order: the value copy takes its source first, the mask copy its
        // destination first.
        ValueArrayCopy(*out, *expected);
        ValueArrayMaskCopy(*expectedUnwritten, *unwritten);
        // The reference rule for one kind. A masked value starts from the default if nothing has
        // written it yet, and otherwise from its current content. The flag must be read before it
        // is cleared, and unmasked values keep both value and flag.
        auto plain = [&](const auto& d, const auto& s, const BlobArray<bool>& m, auto& o, BlobArray<bool>& u, auto blend) {
            for (UInt32 i = 0; i < m.size(); ++i)
                if (m[i])
                {
                    o[i] = blend(u[i] ? d[i] : o[i], s[i]);
                    u[i] = false;
                }
        };
        // The results are compared bit for bit, so the form of the arithmetic matters. Vectors use
        // base + (s - base) * w while floats below use (1 - w) * base + w * s; the two are equal
        // on paper but can round differently, so neither may be rewritten as the other.
        const auto lerpVector = [&](const float4& base, const float4& s) {
            return additive ? base + s * w : (w < 1.0f ? base + (s - base) * w : s);
        };
        plain(defaults->m_PositionValues, src->m_PositionValues, mask->m_PositionValues, expected->m_PositionValues,
              expectedUnwritten->m_PositionValues, lerpVector);
        plain(defaults->m_ScaleValues, src->m_ScaleValues, mask->m_ScaleValues, expected->m_ScaleValues, expectedUnwritten->m_ScaleValues,
              lerpVector);
        // Additive rotations scale the source rotation by the weight and multiply it onto the base
        // from the right. Swapping the factors would give a different rotation.
        plain(defaults->m_QuaternionValues, src->m_QuaternionValues, mask->m_QuaternionValues, expected->m_QuaternionValues,
              expectedUnwritten->m_QuaternionValues, [&](const float4& base, const float4& s) {
                  return additive ? math::QuatMul(base, math::QuatWeight(s, float4(w, w, w, w)))
                                  : (w < 1.0f ? math::QuatNlerp(base, s, w) : s);
              });
        plain(defaults->m_FloatValues, src->m_FloatValues, mask->m_FloatValues, expected->m_FloatValues, expectedUnwritten->m_FloatValues,
              [&](float base, float s) { return additive ? base + w * s : (w < 1.0f ? (1.0f - w) * base + w * s : s); });
        // Ints ignore the additive mode: above 0.5 the source replaces the base, otherwise the
        // base is written back. Either way the value counts as written and its flag is cleared.
        plain(defaults->m_IntValues, src->m_IntValues, mask->m_IntValues, expected->m_IntValues, expectedUnwritten->m_IntValues,
              [&](SInt32 base, SInt32 s) { return w > 0.5f ? s : base; });

        ValueArrayBlend(*defaults, *src, *mask, w, additive, *out, *unwritten);
        // Comparing bytes is stricter than comparing floats, as it tells 0.0 from -0.0. The size
        // test comes first so that memcmp is never called for an empty array, whose pointer may be
        // null.
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(a[0]) * a.size()) == 0);
        };
        EXPECT_TRUE(same(out->m_FloatValues, expected->m_FloatValues));
        EXPECT_TRUE(same(out->m_IntValues, expected->m_IntValues));
        EXPECT_TRUE(same(out->m_PositionValues, expected->m_PositionValues));
        EXPECT_TRUE(same(out->m_QuaternionValues, expected->m_QuaternionValues));
        EXPECT_TRUE(same(out->m_ScaleValues, expected->m_ScaleValues));
        EXPECT_TRUE(same(out->m_BoolValues, expected->m_BoolValues));
        // The first element spells out std::pair so that the braced list has a type to deduce; the
        // remaining elements convert to it.
        for (auto [actualPart, expectedPart] : {std::pair{&unwritten->m_IntValues, &expectedUnwritten->m_IntValues},
                                                {&unwritten->m_FloatValues, &expectedUnwritten->m_FloatValues},
                                                {&unwritten->m_PositionValues, &expectedUnwritten->m_PositionValues},
                                                {&unwritten->m_QuaternionValues, &expectedUnwritten->m_QuaternionValues},
                                                {&unwritten->m_ScaleValues, &expectedUnwritten->m_ScaleValues}})
            EXPECT_TRUE(same(*actualPart, *expectedPart));

        DestroyValueArrayMask(expectedUnwritten, allocator);
        DestroyValueArrayMask(unwritten, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(expected, allocator);
        DestroyValueArray(out, allocator);
        DestroyValueArray(src, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
}

TEST(ValueArray, WeightedAddAndFinish)
{
    AllKinds all;
    RuntimeAllocator& allocator = all.allocator;
    ValueArray* acc = CreateValueArray(*all.constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(*all.constant, allocator);
    ValueArrayMask* started = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMask* srcMask = CreateValueArrayMask(*all.constant, allocator);
    // Both sources write every kind, so the results depend on the weights and not on missing
    // values.
    ValueArrayMaskFill(*srcMask, true);
    ValueArray* first = CreateValueArray(*all.constant, allocator);
    ValueArray* second = CreateValueArray(*all.constant, allocator);
    first->m_IntValues[0] = 3;
    second->m_IntValues[0] = 8;
    first->m_FloatValues[0] = 2;
    second->m_FloatValues[0] = 4;
    first->m_QuaternionValues[0] = float4(0, 0, 0, 1);
    // The same rotation with the other sign: it must not cancel the first.
    second->m_QuaternionValues[0] = float4(0, 0, 0, -1);

    // Stale accumulator contents are reset on first use.
    acc->m_FloatValues[0] = 100;
    // No value is marked as started, so this call replaces the stale 100 with 0.5 * 2 = 1. The
    // second call finds the mark set and adds 0.5 * 4, giving 3.
    ValueArrayWeightedAdd(*acc, *weights, *started, *first, *srcMask, 0.5f);
    ValueArrayWeightedAdd(*acc, *weights, *started, *second, *srcMask, 0.5f);
    // Equal weights leave the earlier int in place: 3 came first at 0.5, and 8 at 0.5 is not
    // heavier.
    EXPECT_EQ(acc->m_IntValues[0], 3);
    EXPECT_NEAR(acc->m_FloatValues[0], 3.0f, 1e-6f);
    EXPECT_NEAR(weights->m_FloatValues[0], 1.0f, 1e-6f);
    // Added as it stands, the second rotation would sum with the first to zero. It is brought to
    // the same sign before adding, which leaves the identity.
    ExpectFloat4Near(acc->m_QuaternionValues[0], float4(0, 0, 0, 1));

    // A heavier int source wins.
    ValueArrayWeightedAdd(*acc, *weights, *started, *second, *srcMask, 0.7f);
    // 0.7 beats the single weight of 0.5 that 3 came in with, although it is below the 1.0 added
    // so far. Ints are thus decided by individual weights and not by the running total.
    EXPECT_EQ(acc->m_IntValues[0], 8);

    // Total 0.25: 0.75 of the default is added; total 1 or more adds nothing.
    ValueArray* defaults = CreateValueArray(*all.constant, allocator);
    defaults->m_FloatValues[0] = 8;
    defaults->m_PositionValues[0] = float4(4, 0, 0, 0);
    // For 0.25 the float is 2 * 0.25 + 8 * 0.75 = 6.5 and the position's x is 4 * 0.75 = 3. For
    // 1.5 nothing is missing and the float is 3: the sum is not divided by its total weight.
    for (float total : {0.25f, 1.0f, 1.5f})
    {
        SCOPED_TRACE(total);
        // Clearing the started flags is enough to begin a new accumulation. Values and weights
        // left from the previous round are replaced on first use.
        ValueArrayMaskClear(*started);
        ValueArrayWeightedAdd(*acc, *weights, *started, *first, *srcMask, total);
        // The argument order changes between the two calls: Add takes weights and then started,
        // Finish takes started and then weights, with the defaults as a pointer.
        ValueArrayWeightedAddFinish(*acc, *started, *weights, defaults);
        const float missing = total < 1.0f ? 1.0f - total : 0.0f;
        EXPECT_NEAR(acc->m_FloatValues[0], 2.0f * total + 8.0f * missing, 1e-5f);
        EXPECT_NEAR(acc->m_PositionValues[0].x, 4.0f * missing, 1e-5f);
        EXPECT_NEAR(acc->m_ScaleValues[0].x, total + missing, 1e-5f);
        // Unlike the other vectors, the rotation ends up with unit length for every total,
        // including 1.5, so finishing normalises it.
        ExpectFloat4Near(acc->m_QuaternionValues[0], float4(0, 0, 0, 1));
    }
    DestroyValueArray(defaults, allocator);
    DestroyValueArray(first, allocator);
    DestroyValueArray(second, allocator);
    DestroyValueArray(acc, allocator);
    DestroyValueArrayMask(weights, allocator);
    DestroyValueArrayMask(started, allocator);
    DestroyValueArrayMask(srcMask, allocator);
}

TEST(ValueArray, WeightedFloatsFourAtATimeAndTheRestAgreeEntryByEntry)
{
    // 11 floats: two groups of four and a remainder of three, each with
    // entries written by neither, one or both sources.
    constexpr UInt32 kCount = 11;
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, kCount, allocator);
    ValueArray* acc = CreateValueArray(*constant, allocator);
    ValueArray* a = CreateValueArray(*constant, allocator);
    ValueArray* b = CreateValueArray(*constant, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
    ValueArrayMask* started = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* maskA = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* maskB = CreateValueArrayMask(*constant, allocator);
    for (UInt32 i = 0; i < kCount; ++i)
    {
        acc->m_FloatValues[i] = 1000.0f + float(i); // stale: replaced on first use
        a->m_FloatValues[i] = float(i);
        b->m_FloatValues[i] = -2.0f * float(i);
        defaults->m_FloatValues[i] = 100.0f;
        // The two masks overlap unevenly: entries 3 and 9 are written by neither source, 0 and 6
        // only by b, 1, 5 and 7 only by a, and the rest by both. A group of four therefore cannot
        // be treated as a whole.
        maskA->m_FloatValues[i] = i % 3 != 0;
        maskB->m_FloatValues[i] = i % 2 == 0;
    }
    ValueArrayWeightedAdd(*acc, *weights, *started, *a, *maskA, 0.25f);
    ValueArrayWeightedAdd(*acc, *weights, *started, *b, *maskB, 0.5f);
    // Only entries that some source wrote are topped up. The others are not given the defaults
    // here, which is why they still hold their stale values below.
    ValueArrayWeightedAddFinish(*acc, *started, *weights, defaults);
    for (UInt32 i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        const bool inA = i % 3 != 0, inB = i % 2 == 0;
        // After both adds the started flags are the union of the two masks.
        EXPECT_EQ(started->m_FloatValues[i], inA || inB);
        if (!inA && !inB)
        {
            EXPECT_EQ(acc->m_FloatValues[i], 1000.0f + float(i)) << "untouched";
            continue;
        }
        // Worked for entry 4, which both sources write: the weight is 0.25 + 0.5 = 0.75, the sum
        // is 0.25 * 4 + 0.5 * -8 = -3, and the top-up of 0.25 * 100 brings the result to 22.
        const float weight = (inA ? 0.25f : 0.0f) + (inB ? 0.5f : 0.0f);
        const float sum = (inA ? 0.25f * float(i) : 0.0f) + (inB ? 0.5f * -2.0f * float(i) : 0.0f);
        EXPECT_NEAR(weights->m_FloatValues[i], weight, 1e-6f);
        EXPECT_NEAR(acc->m_FloatValues[i], sum + (1.0f - weight) * 100.0f, 1e-4f);
    }
    for (ValueArray* v : {acc, a, b, defaults})
        DestroyValueArray(v, allocator);
    // The weights are freed separately because they are of another type than the masks and cannot
    // join this list.
    for (ValueArrayMask* m : {started, maskA, maskB})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayMask(weights, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, MaskedFloatStartCopyAndInvertAgreeEntryByEntryInGroupsAndTheRest)
{
    // 11 floats: groups of four (and of eight for the mask) and a remainder,
    // with a mask that is neither all set nor all clear in any group.
    constexpr UInt32 kCount = 11;
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, kCount, allocator);
    ValueArray* acc = CreateValueArray(*constant, allocator);
    ValueArray* from = CreateValueArray(*constant, allocator);
    ValueArray* to = CreateValueArray(*constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
    // The weights start at 7 so that a 0 after the start proves it was written for entries outside
    // the mask, rather than left over from creation.
    ValueArrayWeightFill(*weights, 7.0f);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    // Clear at entries 1, 4, 7 and 10, so the last entry of the remainder is off as well.
    auto on = [](UInt32 i) { return i % 3 != 1; };
    for (UInt32 i = 0; i < kCount; ++i)
    {
        acc->m_FloatValues[i] = float(i) + 1.0f;
        from->m_FloatValues[i] = -float(i);
        to->m_FloatValues[i] = 50.0f + float(i);
        mask->m_FloatValues[i] = on(i);
    }
    // Start treats what the accumulator already holds as the first source and scales it in place.
    // Entry 2 becomes 3 * 0.25 = 0.75 with weight 0.25, while entry 1 is off, keeps its 2 and gets
    // weight 0.
    ValueArrayWeightedStart(*acc, *weights, *mask, 0.25f);
    ValueArrayCopyMasked(*from, *to, *mask);
    // Inverting must come last, since the start and the masked copy both read the mask as it was
    // set up.
    ValueArrayMaskInvert(*mask);
    for (UInt32 i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(weights->m_FloatValues[i], on(i) ? 0.25f : 0.0f);
        // Exact comparison works because multiplying these small whole numbers by 0.25 involves no
        // rounding.
        EXPECT_EQ(acc->m_FloatValues[i], on(i) ? (float(i) + 1.0f) * 0.25f : float(i) + 1.0f);
        EXPECT_EQ(to->m_FloatValues[i], on(i) ? -float(i) : 50.0f + float(i));
        EXPECT_EQ(mask->m_FloatValues[i], !on(i));
    }
    for (ValueArray* v : {acc, from, to})
        DestroyValueArray(v, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(weights, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, FloatBlendsOfFullySetRunsMatchTheEntryByEntryBlend)
{
    // 37 floats: two runs of sixteen and a remainder. Blocks whose flags are
    // all set take a shorter path, which must give the same bits.
    constexpr UInt32 kCount = 37;
    struct Case
    {
        const char* name;
        // The first predicate says which entries the accumulator already holds, the second which
        // entries the added source writes. The lambdas below capture nothing, so they convert to
        // these plain function pointers.
        bool (*first)(UInt32);
        bool (*second)(UInt32);
    };
    // With runs of 0 to 15 and 16 to 31 plus five more entries, clearing entry 20 spoils only the
    // second run, and starting the second source at 16 leaves the first run without additions. In
    // the mixed case entries 10 and 25 are written by neither.
    const Case cases[] = {
        {"all set", [](UInt32) { return true; }, [](UInt32) { return true; }},
        {"one clear in the second run", [](UInt32 i) { return i != 20; }, [](UInt32) { return true; }},
        {"second source misses the first run", [](UInt32) { return true; }, [](UInt32 i) { return i >= 16; }},
        {"mixed", [](UInt32 i) { return i % 3 != 1; }, [](UInt32 i) { return i % 5 != 0; }},
    };
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, kCount, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    ValueArray* acc = CreateValueArray(*constant, allocator);
    ValueArray* src = CreateValueArray(*constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
    ValueArrayMask* started = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* srcMask = CreateValueArrayMask(*constant, allocator);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Everything the chain below changes is set again for each case. The weights are not,
        // because the start writes every one of them.
        for (UInt32 i = 0; i < kCount; ++i)
        {
            defaults->m_FloatValues[i] = 100.0f + float(i);
            acc->m_FloatValues[i] = 0.3f * float(i) + 1.0f;
            src->m_FloatValues[i] = -0.7f * float(i);
            started->m_FloatValues[i] = c.first(i);
            srcMask->m_FloatValues[i] = c.second(i);
        }
        // Written by both the weights sum above 1: the top-up adds only where one wrote.
        ValueArrayWeightedStart(*acc, *weights, *started, 0.3f);
        ValueArrayWeightedAdd(*acc, *weights, *started, *src, *srcMask, 0.8f);
        // Finish has to follow both contributions, as it works from their total weight. It also
        // needs the started flags before the next call inverts them.
        ValueArrayWeightedAddFinish(*acc, *started, *weights, defaults);
        // Afterwards the flags mean not written, and exactly the entries with that flag have taken
        // the defaults.
        ValueArrayInvertMaskAndCopyMasked(*defaults, *acc, *started);
        for (UInt32 i = 0; i < kCount; ++i)
        {
            const bool a = c.first(i), b = c.second(i);
            // Repeats the chain for one entry: start, add, finish, copy. Entry 10 in the third
            // case is held only by the accumulator: (0.3 * 10 + 1) * 0.3 = 1.2, and the missing
            // 0.7 of the default 110 adds 77, giving 78.2.
            float value = a ? (0.3f * float(i) + 1.0f) * 0.3f : 0.3f * float(i) + 1.0f;
            // An entry the accumulator did not hold starts from 0, so its old content must not
            // leak into the sum.
            if (b)
                value = (a ? value : 0.0f) + 0.8f * (-0.7f * float(i));
            const float weight = (a ? 0.3f : 0.0f) + (b ? 0.8f : 0.0f);
            // Entries written by both have weight 1.1 and get no top-up. One written only by the
            // second source has 0.8 and gets 0.2 of the default.
            if (weight < 1.0f)
                value += (1.0f - weight) * (100.0f + float(i));
            // This must stay after the top-up. For an entry that nobody wrote, the step above
            // produces a meaningless sum, and the plain default replaces it.
            if (!a && !b)
                value = 100.0f + float(i);
            // Equality is exact, so the expected value has to follow the same order of operations
            // as the code under test. Regrouping the terms above could change the last bit.
            EXPECT_EQ(acc->m_FloatValues[i], value) << i;
            EXPECT_EQ(weights->m_FloatValues[i], a || b ? weight : 0.0f) << i;
            EXPECT_EQ(started->m_FloatValues[i], !(a || b)) << i;
        }
    }
    for (ValueArray* v : {defaults, acc, src})
        DestroyValueArray(v, allocator);
    for (ValueArrayMask* m : {started, srcMask})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayMask(weights, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArray, InvertAndCopyInOnePassMatchesInvertThenCopy)
{
    // 1 to 11 floats (groups of four and remainders) and one entry of every
    // other kind, under a mask that is mixed in every group.
    for (UInt32 count = 1; count <= 11; ++count)
    {
        SCOPED_TRACE(count);
        RuntimeAllocator allocator;
        std::vector<std::pair<UInt32, UInt32>> entries;
        // Varying the count from 1 to 11 shifts the remainder through each possible length, and
        // with it the place where the other kinds' storage begins.
        for (UInt32 i = 0; i < count; ++i)
            entries.emplace_back(kFloatType, 100 + i);
        // Two ints are included so that one can be marked as written and the other not. The IDs
        // use the growing size of the list, which keeps them distinct.
        for (UInt32 kind : {kInt32Type, kInt32Type, kBoolType, kPositionType, kQuaternionType, kScaleType})
            entries.emplace_back(kind, UInt32(200 + entries.size()));
        ValueArrayConstant* constant = MakeConstant(entries, allocator);
        ValueArray* src = CreateValueArray(*constant, allocator);
        ValueArray* fused = CreateValueArray(*constant, allocator);
        ValueArray* stepwise = CreateValueArray(*constant, allocator);
        ValueArrayMask* fusedMask = CreateValueArrayMask(*constant, allocator);
        ValueArrayMask* stepwiseMask = CreateValueArrayMask(*constant, allocator);
        for (UInt32 i = 0; i < count; ++i)
        {
            src->m_FloatValues[i] = -float(i) - 1.0f;
            // Both destinations and both masks must start out identical, otherwise the comparison
            // of the two routes would say nothing.
            fused->m_FloatValues[i] = stepwise->m_FloatValues[i] = 50.0f + float(i);
            fusedMask->m_FloatValues[i] = stepwiseMask->m_FloatValues[i] = i % 3 != 1;
        }
        src->m_IntValues[0] = 7;
        src->m_IntValues[1] = 8;
        fusedMask->m_IntValues[1] = stepwiseMask->m_IntValues[1] = true;
        src->m_PositionValues[0] = src->m_QuaternionValues[0] = src->m_ScaleValues[0] = float4(9, 9, 9, 9);
        fusedMask->m_QuaternionValues[0] = stepwiseMask->m_QuaternionValues[0] = true;
        // The mask goes in meaning written and comes out meaning not written, and the copy uses
        // the inverted flags.
        ValueArrayInvertMaskAndCopyMasked(*src, *fused, *fusedMask);
        ValueArrayMaskInvert(*stepwiseMask);
        ValueArrayCopyMasked(*src, *stepwise, *stepwiseMask);
        for (UInt32 i = 0; i < count; ++i)
        {
            EXPECT_EQ(fused->m_FloatValues[i], stepwise->m_FloatValues[i]) << i;
            EXPECT_EQ(fusedMask->m_FloatValues[i], stepwiseMask->m_FloatValues[i]) << i;
        }
        // Written entries keep their value; the others take src's.
        EXPECT_EQ(fused->m_FloatValues[0], 50.0f);
        // Entry 1 is the first one with a clear flag, so it takes src's -1 - 1 = -2. It does not
        // exist when the count is 1.
        if (count > 1)
        {
            EXPECT_EQ(fused->m_FloatValues[1], -2.0f);
        }
        for (UInt32 i = 0; i < 2; ++i)
        {
            EXPECT_EQ(fused->m_IntValues[i], stepwise->m_IntValues[i]);
            EXPECT_EQ(fusedMask->m_IntValues[i], stepwiseMask->m_IntValues[i]);
        }
        // Int 0 was not marked as written and takes 7. Int 1 was marked and keeps its 0 instead of
        // src's 8.
        EXPECT_EQ(fused->m_IntValues[0], 7);
        EXPECT_EQ(fused->m_IntValues[1], 0);
        ExpectFloat4Near(fused->m_PositionValues[0], float4(9, 9, 9, 9), 0);
        ExpectFloat4Near(stepwise->m_PositionValues[0], float4(9, 9, 9, 9), 0);
        ExpectFloat4Near(fused->m_QuaternionValues[0], stepwise->m_QuaternionValues[0], 0);
        // The rotation was marked as written, so it keeps the identity it was created with and
        // does not take src's nines.
        ExpectFloat4Near(fused->m_QuaternionValues[0], float4(0, 0, 0, 1), 0);
        ExpectFloat4Near(fused->m_ScaleValues[0], stepwise->m_ScaleValues[0], 0);
        EXPECT_EQ(fusedMask->m_QuaternionValues[0], false);
        EXPECT_EQ(fusedMask->m_PositionValues[0], true);
        for (ValueArray* v : {src, fused, stepwise})
            DestroyValueArray(v, allocator);
        DestroyValueArrayMask(fusedMask, allocator);
        DestroyValueArrayMask(stepwiseMask, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
}

TEST(ValueArray, WeightedStartInPlaceMatchesAWeightedAddFromNothing)
{
    AllKinds all;
    RuntimeAllocator& allocator = all.allocator;
    // Each kind gets a value depending on base so that mixing up the sources shows. With 3 and -2
    // the two rotations have a negative dot product (-6 + 1 before normalising), so the sign
    // handling is exercised as well.
    auto fill = [](ValueArray& v, float base) {
        v.m_IntValues[0] = SInt32(base);
        v.m_FloatValues[0] = base;
        v.m_PositionValues[0] = float4(base, 1, 0, 0);
        v.m_QuaternionValues[0] = math::QuatNormalize(float4(0, base, 0, 1));
        v.m_ScaleValues[0] = float4(base, base, 1, 0);
    };
    ValueArray* first = CreateValueArray(*all.constant, allocator);
    ValueArray* second = CreateValueArray(*all.constant, allocator);
    fill(*first, 3);
    fill(*second, -2);
    ValueArrayMask* allSet = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMaskFill(*allSet, true);
    // The first source wrote all but its float; the second writes everything.
    ValueArrayMask* firstMask = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMaskFill(*firstMask, true);
    // Leaves one value that only the second source writes. That is where a start in place could
    // wrongly count what already lies in the accumulator.
    firstMask->m_FloatValues[0] = false;

    ValueArray* viaAdd = CreateValueArray(*all.constant, allocator);
    ValueArrayWeight* addWeights = CreateValueArrayWeight(*all.constant, allocator);
    ValueArrayMask* addStarted = CreateValueArrayMask(*all.constant, allocator);
    // The reference route adds both sources to an accumulator with nothing started. The float ends
    // at 0.5 * -2 = -1 with weight 0.5, and the position's x at 0.25 * 3 - 0.5 * 2 = -0.25 with
    // weight 0.75.
    ValueArrayWeightedAdd(*viaAdd, *addWeights, *addStarted, *first, *firstMask, 0.25f);
    ValueArrayWeightedAdd(*viaAdd, *addWeights, *addStarted, *second, *allSet, 0.5f);

    // In place: the first source's values are the accumulator.
    ValueArray* inPlace = CreateValueArray(*all.constant, allocator);
    ValueArrayCopy(*first, *inPlace);
    inPlace->m_FloatValues[0] = 1000; // not written: must not count
    ValueArrayWeight* placeWeights = CreateValueArrayWeight(*all.constant, allocator);
    ValueArrayWeightFill(*placeWeights, 7.0f);
    ValueArrayMask* placeStarted = CreateValueArrayMask(*all.constant, allocator);
    // The started flags must describe what the accumulator holds before the start runs, as the
    // start reads them to decide which entries to scale.
    ValueArrayMaskCopy(*placeStarted, *firstMask);
    ValueArrayWeightedStart(*inPlace, *placeWeights, *placeStarted, 0.25f);
    EXPECT_EQ(placeWeights->m_FloatValues[0], 0.0f) << "unwritten entries carry no weight";
    // The float is not marked as started, so this add replaces the 1000 instead of adding to it,
    // which is how both routes arrive at -1.
    ValueArrayWeightedAdd(*inPlace, *placeWeights, *placeStarted, *second, *allSet, 0.5f);

    EXPECT_EQ(inPlace->m_IntValues[0], viaAdd->m_IntValues[0]);
    EXPECT_NEAR(inPlace->m_FloatValues[0], viaAdd->m_FloatValues[0], 1e-6f);
    ExpectFloat4Near(inPlace->m_PositionValues[0], viaAdd->m_PositionValues[0]);
    ExpectFloat4Near(inPlace->m_QuaternionValues[0], viaAdd->m_QuaternionValues[0]);
    ExpectFloat4Near(inPlace->m_ScaleValues[0], viaAdd->m_ScaleValues[0]);
    // The weights have to agree too, since a later finish derives its top-up from them.
    EXPECT_NEAR(placeWeights->m_PositionValues[0], addWeights->m_PositionValues[0], 1e-6f);
    EXPECT_NEAR(placeWeights->m_FloatValues[0], addWeights->m_FloatValues[0], 1e-6f);
    EXPECT_NEAR(placeWeights->m_IntValues[0], addWeights->m_IntValues[0], 1e-6f);

    for (ValueArray* v : {first, second, viaAdd, inPlace})
        DestroyValueArray(v, allocator);
    for (ValueArrayMask* m : {allSet, firstMask, addStarted, placeStarted})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayMask(addWeights, allocator);
    DestroyValueArrayMask(placeWeights, allocator);
}

TEST(ValueArray, SubThenAddDeltaRestoresTheDifference)
{
    AllKinds all;
    RuntimeAllocator& allocator = all.allocator;
    ValueArray* a = CreateValueArray(*all.constant, allocator);
    ValueArray* b = CreateValueArray(*all.constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*all.constant, allocator);
    ValueArrayMaskFill(*mask, true);
    a->m_FloatValues[0] = 1;
    b->m_FloatValues[0] = 5;
    a->m_IntValues[0] = 2;
    b->m_IntValues[0] = 6;
    a->m_PositionValues[0] = float4(1, 1, 1, 0);
    b->m_PositionValues[0] = float4(2, 3, 4, 0);
    a->m_QuaternionValues[0] = float4(0, 0, 0.70710678f, 0.70710678f);
    b->m_QuaternionValues[0] = float4(0, 0, 1, 0);
    // Subtracts a from b and stores the result in b, so b holds the delta from here on: 5 - 1 = 4
    // for the float. Ints have no useful difference and stay at 6.
    ValueArraySub(*a, *b, *mask);
    EXPECT_EQ(b->m_FloatValues[0], 4.0f);
    EXPECT_EQ(b->m_IntValues[0], 6);
    ExpectFloat4Near(b->m_PositionValues[0], float4(1, 2, 3, 0));
    // conj(90 about z) * 180 about z = 90 about z.
    ExpectFloat4Near(b->m_QuaternionValues[0], float4(0, 0, 0.70710678f, 0.70710678f), 1e-4f);

    // out += (b - zero) * 0.5 with b the delta; rotations by half the delta.
    ValueArray* zero = CreateValueArray(*all.constant, allocator);
    ValueArray* out = CreateValueArray(*all.constant, allocator);
    out->m_FloatValues[0] = 1;
    // The delta is scaled and then added to what out already holds: 1 + 4 * 0.5 = 3 for the float.
    // The position starts at zero and becomes half of (1, 2, 3).
    ValueArrayAddDelta(*b, *zero, *out, 0.5f, *mask);
    EXPECT_NEAR(out->m_FloatValues[0], 3.0f, 1e-6f);
    ExpectFloat4Near(out->m_PositionValues[0], float4(0.5f, 1, 1.5f, 0));
    // Ints take no part in deltas, although the mask selects them and b holds 6.
    EXPECT_EQ(out->m_IntValues[0], 0);
    // QuatWeight halves the vector part and renormalises: (0, 0, 0.3536, 0.7071) / 0.7906.
    ExpectFloat4Near(out->m_QuaternionValues[0], float4(0, 0, 0.4472136f, 0.8944272f), 1e-4f);
    DestroyValueArray(zero, allocator);
    DestroyValueArray(out, allocator);
    DestroyValueArray(a, allocator);
    DestroyValueArray(b, allocator);
    DestroyValueArrayMask(mask, allocator);
}

TEST(ValueArray, TransfersRoundTripAndAlignAfterTheBools)
{
    RuntimeAllocator allocator;
    // Three entries with bool storage are enough to leave the next offset off a 4-byte boundary,
    // so the padding is actually needed.
    ValueArrayConstant* constant =
        MakeConstant({{kBoolType, 1}, {kTriggerType, 2}, {kBoolType, 7}, {kInt32Type, 3}, {kQuaternionType, 4}}, allocator);
    // Set on one entry to a value whose bytes all differ, so a lost or wrongly ordered byte shows
    // when the constant is read back.
    constant->m_ValueArray[1].m_TypeID = 0xabcdef01;
    ValueArray* values = CreateValueArray(*constant, allocator);
    values->m_BoolValues[1] = true;
    values->m_IntValues[0] = -5;
    values->m_QuaternionValues[0] = float4(0.5f, -0.5f, 0.5f, 0.5f);

    SerializeByteArray plain;
    WriteToBytes(*values, plain);
    // 3 bools padded to 4, then the int count and the int, and so on.
    ASSERT_EQ(plain.size(), size_t(4 + 4 + 4 + 4 + 4 + 4 + 4 + 16 + 4));
    UInt32 intCount = 0;
    // The int count sits at offset 8: 4 bytes of bool count, 3 bools and 1 byte of padding.
    memcpy(&intCount, plain.data() + 8, 4);
    EXPECT_EQ(intCount, 1u);

    // Runs the whole round trip in the native and in the swapped byte order.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        SerializedFixture fixture;
        MakeFixture(*values, fixture, swap);
        // The arrays read below take their storage from this allocator, so it must outlive them.
        // It is declared first, and the arrays are not passed to the destroy calls.
        ChainedBlobAllocator store;
        ValueArray read;
        SafeReadFixture(read, fixture, nullptr, &store);
        ASSERT_EQ(read.m_BoolValues.size(), 3u);
        EXPECT_TRUE(read.m_BoolValues[1]);
        // Slot 2 is checked next to the true value in slot 1, so a shift by one within the bools
        // would be noticed.
        EXPECT_FALSE(read.m_BoolValues[2]);
        ASSERT_EQ(read.m_IntValues.size(), 1u);
        EXPECT_EQ(read.m_IntValues[0], -5);
        ASSERT_EQ(read.m_QuaternionValues.size(), 1u);
        ExpectFloat4Near(read.m_QuaternionValues[0], float4(0.5f, -0.5f, 0.5f, 0.5f), 0);
        EXPECT_EQ(read.m_ScaleValues.size(), 0u);

        // The same bytes also go through the direct reader, which has to skip the padding after
        // the bools just as the safe reader does.
        ValueArray streamed;
        if (swap)
            ReadFromBytes(streamed, fixture.data, true, 0, 0, size_t(-1), &store);
        else
            ReadFromBytes(streamed, fixture.data, false, 0, 0, size_t(-1), &store);
        ASSERT_EQ(streamed.m_IntValues.size(), 1u);
        EXPECT_EQ(streamed.m_IntValues[0], -5);
        ASSERT_EQ(streamed.m_BoolValues.size(), 3u);
        EXPECT_TRUE(streamed.m_BoolValues[1]);

        SerializedFixture constantFixture;
        MakeFixture(*constant, constantFixture, swap);
        ValueArrayConstant readConstant;
        SafeReadFixture(readConstant, constantFixture, nullptr, &store);
        ASSERT_EQ(readConstant.m_ValueArray.size(), 5u);
        EXPECT_EQ(readConstant.m_ValueArray[1].m_TypeID, 0xabcdef01u);
        EXPECT_EQ(readConstant.m_ValueArray[1].m_Type, UInt32(kTriggerType));
        // Entry 4 is the only quaternion, so its slot is 0 although four entries stand before it.
        EXPECT_EQ(readConstant.m_ValueArray[4].m_Index, 0u);
    }

    // No bools: the int count follows the empty bool array directly.
    ValueArray empty;
    SerializeByteArray emptyPlain;
    WriteToBytes(empty, emptyPlain);
    // Six counts and nothing else give 24 bytes: an empty bool array ends on a 4-byte boundary and
    // needs no padding.
    EXPECT_EQ(emptyPlain.size(), size_t(6 * 4));
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// A stored bool byte other than 0 or 1 reads as true, held as a real bool.
TEST(ValueArray, StoredBoolBytesOtherThanZeroAndOneReadAsTrue)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({{kBoolType, 1}, {kBoolType, 2}}, allocator);
    ValueArray* values = CreateValueArray(*constant, allocator);
    SerializedFixture fixture;
    MakeFixture(*values, fixture, false);
    // The two bool bytes follow the 4-byte count.
    fixture.data[4] = 8;
    // The second byte stays 0, so a reader that turned every byte into true would fail as well.
    fixture.data[5] = 0;
    // Both readers have to normalise the bytes, and each one starts from an empty array and its
    // own store.
    for (bool safe : {true, false})
    {
        ChainedBlobAllocator store;
        ValueArray read;
        if (safe)
            SafeReadFixture(read, fixture, nullptr, &store);
        else
            ReadFromBytes(read, fixture.data, false, 0, 0, size_t(-1), &store);
        ASSERT_EQ(read.m_BoolValues.size(), 2u) << safe;
        // Looks at the stored bytes themselves. Testing the bool for truth could not tell a byte
        // of 8 from a byte of 1, and a bool holding anything but 0 or 1 is not valid in C++.
        unsigned char bytes[2];
        std::memcpy(bytes, &read.m_BoolValues[0], 2);
        EXPECT_EQ(bytes[0], 1) << safe;
        EXPECT_EQ(bytes[1], 0) << safe;
    }
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// The answer must be the AND's own: a full mask of the shape ANDed with src
// stays full exactly when the AND is said to keep everything.
TEST(ValueArray, MaskAndKeepsAllAnswersAsTheAndDoes)
{
    struct Case
    {
        const char* name;
        // The layouts are given separately because the mask and the shape it is asked about may
        // differ in kinds and in counts.
        std::vector<UInt32> srcKinds;
        std::vector<UInt32> shapeKinds;
        std::vector<int> cleared; // value entries of src set to false
        bool keeps;
    };
    // The answer is yes only if each value of the shape has a set flag in src. Missing flags count
    // as off, while extra ones do not matter: with two positions in src and one in the shape,
    // clearing the second changes nothing.
    const std::vector<Case> cases = {
        {"full, same layout",
         {kFloatType, kInt32Type, kPositionType, kQuaternionType, kScaleType},
         {kFloatType, kInt32Type, kPositionType, kQuaternionType, kScaleType},
         {},
         true},
        {"one position off", {kPositionType, kPositionType}, {kPositionType, kPositionType}, {1}, false},
        {"one float off", {kFloatType, kPositionType}, {kFloatType, kPositionType}, {0}, false},
        {"fewer positions than the shape", {kPositionType}, {kPositionType, kPositionType}, {}, false},
        {"more positions, the extra one off", {kPositionType, kPositionType}, {kPositionType}, {1}, true},
        {"a kind the shape lacks is off", {kPositionType, kScaleType}, {kPositionType}, {1}, true},
        {"a kind src lacks", {kPositionType}, {kPositionType, kQuaternionType}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RuntimeAllocator allocator;
        auto layout = [&](const std::vector<UInt32>& kinds) {
            std::vector<std::pair<UInt32, UInt32>> values;
            for (size_t i = 0; i < kinds.size(); ++i)
                values.emplace_back(kinds[i], UInt32(i + 1));
            return MakeConstant(values, allocator);
        };
        ValueArrayConstant* srcLayout = layout(c.srcKinds);
        ValueArrayConstant* shapeLayout = layout(c.shapeKinds);
        ValueArrayMask* src = CreateValueArrayMask(*srcLayout, allocator);
        ValueArrayMask* dst = CreateValueArrayMask(*shapeLayout, allocator);
        ValueArrayMaskFill(*src, true);
        for (int entry : c.cleared)
        {
            // The cleared numbers are entries of the layout, so they are turned into a kind and
            // slot first. In a layout of position and scale, entry 1 is scale slot 0.
            const ValueConstant& value = srcLayout->m_ValueArray[UInt32(entry)];
            switch (value.m_Type)
            {
            case kFloatType: src->m_FloatValues[value.m_Index] = false; break;
            case kInt32Type: src->m_IntValues[value.m_Index] = false; break;
            case kPositionType: src->m_PositionValues[value.m_Index] = false; break;
            case kQuaternionType: src->m_QuaternionValues[value.m_Index] = false; break;
            case kScaleType: src->m_ScaleValues[value.m_Index] = false; break;
            default: break;
            }
        }
        // Here dst only supplies the shape. Its flags are still clear at this point, and the
        // answer must not depend on them.
        EXPECT_EQ(ValueArrayMaskAndKeepsAll(*src, *dst), c.keeps);
        // Filling dst before the AND makes each flag that src would remove visible as a cleared
        // one.
        ValueArrayMaskFill(*dst, true);
        // Where src has fewer values than dst, the AND clears the surplus flags of dst. With one
        // position against two, the second goes off.
        ValueArrayMaskAnd(*dst, *src);
        bool full = true;
        // std::all_of is true for an empty range, so kinds the shape does not have count as full.
        for (const BlobArray<bool>* part :
             {&dst->m_IntValues, &dst->m_FloatValues, &dst->m_PositionValues, &dst->m_QuaternionValues, &dst->m_ScaleValues})
            full = full && std::all_of(part->begin(), part->end(), [](bool on) { return on; });
        EXPECT_EQ(full, c.keeps);
        DestroyValueArrayMask(src, allocator);
        DestroyValueArrayMask(dst, allocator);
        DestroyValueArrayConstant(srcLayout, allocator);
        DestroyValueArrayConstant(shapeLayout, allocator);
    }
}
