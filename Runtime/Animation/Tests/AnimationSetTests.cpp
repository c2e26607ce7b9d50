// The clip set of a controller: its initial state, its run-time memory, and
// the steps that turn a sampled clip and its deltas into values.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/binding/AnimationSet.h"

// A named namespace: the unity build joins the test files.
namespace animationsettests
{
// A value array (and mask) with one position, rotation and scale, two
// floats and three object references, over storage of its own.
struct SmallValues
{
    math::float4 positions[1], rotations[1], scales[1];
    float floats[2] = {};
    SInt32 ints[3] = {};
    bool maskPositions[1] = {}, maskRotations[1] = {}, maskScales[1] = {}, maskFloats[2] = {}, maskInts[3] = {};
    ValueArray values;
    ValueArrayMask mask;

    // The arrays are pointed at this object's own members, so a test can read results straight
    // from positions, floats or maskInts after a call. A copy would still point at the storage of
    // the object it was copied from, so build each one in place.
    explicit SmallValues(float base)
    {
        positions[0] = math::float4(base, base, base, base);
        // The rotation starts as identity whatever base is, and the scale's w as 1, so an
        // untouched SmallValues(-1) shows rotation (0, 0, 0, 1) and scale (-1, -1, -1, 1). The
        // tests below rely on these to recognise slots nothing wrote to.
        rotations[0] = math::float4(0, 0, 0, 1);
        scales[0] = math::float4(base, base, base, 1);
        floats[0] = floats[1] = base;
        ints[0] = ints[1] = ints[2] = SInt32(base);
        values.m_PositionValues.Set(positions, 1);
        values.m_QuaternionValues.Set(rotations, 1);
        values.m_ScaleValues.Set(scales, 1);
        values.m_FloatValues.Set(floats, 2);
        values.m_IntValues.Set(ints, 3);
        mask.m_PositionValues.Set(maskPositions, 1);
        mask.m_QuaternionValues.Set(maskRotations, 1);
        mask.m_ScaleValues.Set(maskScales, 1);
        mask.m_FloatValues.Set(maskFloats, 2);
        mask.m_IntValues.Set(maskInts, 3);
    }
};

// Compares exactly, without a tolerance: the values in these tests are copied from slot to slot
// and never computed with.
bool Same(const math::float4& v, float x, float y, float z, float w) { return v.x == x && v.y == y && v.z == z && v.w == w; }

TEST(AnimationSet, ANewSetMapsNothingAndItsMemoryHoldsNoClipsWithoutMuscleData)
{
    RuntimeAllocator allocator;
    // Two clips, three layers and four parameters; the three counts differ so that a mix-up
    // between them shows in the checks.
    AnimationSet* set = CreateAnimationSet(2, 3, 4, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ClipCount, 2u);
    EXPECT_EQ(set->m_LayerCount, 3u);
    for (UInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(set->m_ParameterMap[i], -1);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(set->m_LayerMasks[i], nullptr);
    for (UInt32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(set->m_ClipConstant[i].m_Clip, nullptr);
        EXPECT_EQ(set->m_ClipConstant[i].m_PositionIndex, nullptr);
        EXPECT_EQ(set->m_ClipConstant[i].m_NeededCurveCount, 0u);
    }
    EXPECT_EQ(set->m_ValueArrayConstant, nullptr);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_ObjectReferenceElementSize, -1);
    EXPECT_FALSE(set->m_HasRootMotion);

    // The index arrays and layer masks the binding adds go with the set.
    set->m_ClipConstant[1].m_FloatIndex = static_cast<SInt16*>(allocator.Allocate(4 * sizeof(SInt16), 4));

    // Both settings must give the same memory here, since neither clip constant has a clip.
    for (bool needed : {false, true})
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(*set, needed, allocator);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->m_ClipCount, 2u);
        EXPECT_EQ(memory->m_ClipMemory[0], nullptr);
        EXPECT_EQ(memory->m_ClipMemory[1], nullptr);
        ASSERT_NE(memory->m_ClipOutput, nullptr);
        // The output object is made even when there is nothing to sample; only its value array
        // stays null.
        EXPECT_EQ(memory->m_ClipOutput->m_Values, nullptr) << "an output for 0 curves";
        DestroyAnimationSetMemory(memory, allocator);
    }
    // The memory of each pass was destroyed before the set it was made from. Both destroy
    // functions accept null, so callers need no check of their own.
    DestroyAnimationSet(set, allocator);
    DestroyAnimationSet(nullptr, allocator);
    DestroyAnimationSetMemory(nullptr, allocator);
}

TEST(AnimationSet, CurveCountsAndRootMotionCurvesOfAClip)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    // The clip's curve count is the sum of its three stores: 1 streamed, 2 dense and 3 constant
    // curves give the 6 expected below.
    d.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 0, 1}}}, {1e30f, {}}});
    d.streamedCurveCount = 1;
    d.denseFrameCount = 1;
    d.denseCurveCount = 2;
    d.denseSamples = {1, 2};
    d.constants = {3, 4, 5};
    // The first number of a pair decides, not the curve it maps to: 6 with curve 2 counts as root
    // motion, while 14 with the same curve 2 does not. Slots 0 and 6 count, 7 and 14 don't.
    struct Case
    {
        std::vector<std::pair<int, SInt32>> indices;
        bool rootMotion;
    } cases[] = {{{}, false}, {{{0, 0}}, true}, {{{6, 2}}, true}, {{{7, 1}, {14, 2}}, false}};
    for (const Case& c : cases)
    {
        d.indices = c.indices;
        const ClipMuscleConstant* clip = BuildFixtureMuscleClip(d, store);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(ClipTotalCurveCount(*clip), 6u);
        EXPECT_EQ(ClipHasRootMotionCurves(*clip), c.rootMotion) << c.indices.size();
    }
    // Without the inner clip the count is 0, so the function has to cope with muscle data that has
    // no clip.
    d.withClip = false;
    EXPECT_EQ(ClipTotalCurveCount(*BuildFixtureMuscleClip(d, store)), 0u);
}

TEST(AnimationSet, SampledCurvesBecomeValuesAndObjectReferencesPickTheirTableEntry)
{
    // Curves: position 0-2, rotation 3-6, float 7, references 8 and 9.
    float curves[10] = {1, 2, 3, 0, 0.6f, 0, 0.8f, 9.5f, 2.7f, 3.0f};
    ClipOutput output{curves};
    // Each entry is the first curve of its value, and -1 means that no curve drives it. Position
    // entry 0 takes curves 0 to 2 and rotation entry 3 takes curves 3 to 6, while floats and
    // references take one curve each.
    SInt16 position[1] = {0}, rotation[1] = {3}, scale[1] = {-1}, floats[2] = {7, -1}, ints[3] = {8, 9, -1};
    const SInt32 table[3] = {100, 200, 300};
    AnimationSetClip clip;
    clip.m_PositionIndex = position;
    clip.m_RotationIndex = rotation;
    clip.m_ScaleIndex = scale;
    clip.m_FloatIndex = floats;
    clip.m_IntIndex = ints;
    clip.m_ObjectReferenceTable = table;
    clip.m_ObjectReferenceCount = 3;

    // The flag is the mask given to slots without a curve. It must not change any value, which is
    // why the value checks are the same in both passes.
    for (bool defaultMask : {false, true})
    {
        SCOPED_TRACE(defaultMask);
        SmallValues defaults(5);
        SmallValues out(0);
        ValueArrayFromCurves(defaults.values, output, clip, 4, out.values, out.mask, defaultMask);
        EXPECT_TRUE(Same(out.positions[0], 1, 2, 3, 0));
        EXPECT_TRUE(Same(out.rotations[0], 0, 0.6f, 0, 0.8f));
        EXPECT_TRUE(Same(out.scales[0], 5, 5, 5, 1)) << "no curve: the default";
        EXPECT_EQ(out.floats[0], 9.5f);
        EXPECT_EQ(out.floats[1], 5.0f);
        EXPECT_EQ(out.ints[0], 300) << "2.7 selects entry 2";
        EXPECT_EQ(out.ints[1], 5) << "an index past the table keeps the default";
        EXPECT_EQ(out.ints[2], 5);
        // Slot 1 of the references is masked although it kept its default: its curve exists, and
        // 3.0 merely lies past the last entry, 2. The mask tells that a curve drives the slot, not
        // that the table lookup succeeded.
        EXPECT_TRUE(out.maskPositions[0] && out.maskRotations[0] && out.maskFloats[0] && out.maskInts[0] && out.maskInts[1]);
        EXPECT_EQ(out.maskScales[0], defaultMask);
        EXPECT_EQ(out.maskFloats[1], defaultMask);
        EXPECT_EQ(out.maskInts[2], defaultMask);
    }
    // Negative and non-finite indices stay in the table's bounds too.
    for (float bad : {-0.5f - 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // Curve 8 feeds the first reference. -1.5 lies below the table, and converting NaN or
        // infinity to an integer is undefined in C++, so an index has to be checked as a float
        // before it is used.
        curves[8] = bad;
        SmallValues defaults(5);
        SmallValues out(0);
        ValueArrayFromCurves(defaults.values, output, clip, 4, out.values, out.mask, false);
        EXPECT_EQ(out.ints[0], 5) << bad;
    }
}

TEST(AnimationSet, ClipDeltasGiveStartAndStopOfTheMaskedAnimatedValues)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    // Delta i starts at i and stops at 10 + i, so every expected number names the delta it came
    // from: a stop position of 10, 11, 12 means deltas 0 to 2.
    for (int i = 0; i < 8; ++i)
        d.deltas.push_back({float(i), float(10 + i)});
    const ClipMuscleConstant* muscle = BuildFixtureMuscleClip(d, store);
    ASSERT_NE(muscle, nullptr);
    // Position from delta 0, rotation from 3, float slot 0 from 7; scale
    // unanimated; float slot 1 would read past the deltas.
    SInt16 position[1] = {0}, rotation[1] = {3}, scale[1] = {-1}, floats[2] = {7, 7};
    AnimationSetClip clip;
    clip.m_PositionIndex = position;
    clip.m_RotationIndex = rotation;
    clip.m_ScaleIndex = scale;
    clip.m_FloatIndex = floats;

    // Of the third object only the mask is used. The outputs begin at -1, a number no delta holds,
    // so a slot that was skipped is easy to tell from one that was written.
    SmallValues start(-1), stop(-1), mask(0);
    mask.maskPositions[0] = mask.maskRotations[0] = mask.maskScales[0] = mask.maskFloats[0] = true;
    ValueArrayFromClipDeltas(*muscle, clip, mask.mask, start.values, stop.values);
    EXPECT_TRUE(Same(start.positions[0], 0, 1, 2, 0));
    EXPECT_TRUE(Same(stop.positions[0], 10, 11, 12, 0));
    EXPECT_TRUE(Same(start.rotations[0], 3, 4, 5, 6));
    EXPECT_TRUE(Same(stop.rotations[0], 13, 14, 15, 16));
    EXPECT_TRUE(Same(start.scales[0], -1, -1, -1, 1)) << "no curve: left alone";
    EXPECT_EQ(start.floats[0], 7.0f);
    EXPECT_EQ(stop.floats[0], 17.0f);
    EXPECT_EQ(start.floats[1], -1.0f) << "not masked";

    // A rotation whose four deltas are not all stored is skipped.
    rotation[0] = 5;
    // Entry 5 needs deltas 5 to 8 but the last stored one is 7. The rotation is skipped as a whole
    // rather than filled in part, so the identity from the constructor remains.
    SmallValues start2(-1), stop2(-1);
    ValueArrayFromClipDeltas(*muscle, clip, mask.mask, start2.values, stop2.values);
    EXPECT_TRUE(Same(start2.rotations[0], 0, 0, 0, 1));
}
} // namespace animationsettests
