// The bindings of a controller's clips as one set (their union, constant
// transform curves, per-clip slot maps, layer masks) and that set bound to
// a generated hierarchy, written back from value arrays the tests fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace animatorvaluebindingtests
{
// Builds small clips in memory, merges their curves into one binding set, binds that set to a
// scene or an exposed skeleton, and checks what a write changes. Control runs from set to binding
// to value array: the set fixes the slot order, the binding resolves the slots to targets and
// reads their current values as defaults, and the tests edit a copy of those defaults before
// writing it back. Each layer is created from the one before, so teardown runs backwards with the
// same allocator. Slot order among floats or references is not assumed; the tests look it up by
// hash.
GenericBinding TransformCurve(const char* path, UInt32 attribute)
{
    GenericBinding b;
    // The empty path is stored as 0 and stands for the animated root itself; lookups in the value
    // layout compare against the same 0.
    b.path = path[0] == 0 ? 0 : ComputeCRC32(path);
    // Attribute 1 is a position of three floats, 2 a rotation of four and 3 a scale of three.
    // These widths decide how many clip curves a binding uses up, so every curve count below
    // depends on them.
    b.attribute = attribute;
    b.classID = 4;
    return b;
}

// The path keeps its default, so such a curve is identified by its name hash and class alone and
// takes one float of the clip.
GenericBinding AnimatorCurve(const char* name)
{
    GenericBinding b;
    b.attribute = ComputeCRC32(name);
    b.classID = 95;
    return b;
}

// A clip whose first denseCurves curves are dense (one frame of zeros) and
// the rest constants.
struct TestClip
{
    // input.bindings points into this vector's storage, so the vector must not be resized after
    // construction, and a copied TestClip would still refer to the storage of the one it was
    // copied from.
    std::vector<GenericBinding> bindings;
    BindingSetClip input;

    // denseCurves counts single floats, not bindings, and constants must supply the floats that
    // remain, in binding order. With a position, one float and a rotation, 4 dense curves cover
    // curves 0 to 3, and the four constants become curves 4 to 7.
    TestClip(ChainedBlobAllocator& store, std::vector<GenericBinding> curves, UInt32 denseCurves, std::vector<float> constants)
        : bindings(std::move(curves))
    {
        FixtureMuscleClip d;
        d.denseFrameCount = 1;
        d.denseCurveCount = denseCurves;
        d.denseSamples.assign(denseCurves, 0.0f);
        d.constants = std::move(constants);
        input.muscle = BuildFixtureMuscleClip(d, store);
        input.bindings = bindings.data();
        // The count comes from the member, because curves has been moved from by the time the body
        // runs.
        input.bindingCount = UInt32(bindings.size());
    }
};

bool Same(const math::float4& v, float x, float y, float z, float w) { return v.x == x && v.y == y && v.z == z && v.w == w; }

// Linear search by path hash and attribute together, since one path can hold several bindings, as
// "Hips" does with position and scale. Returns -1 when no entry matches.
SInt32 FindTransformBinding(const ControllerBindingSet& set, const char* path, UInt32 attribute)
{
    for (UInt32 i = 0; i < set.m_TransformBindingCount; ++i)
        if (set.m_TransformBindings[i].pathHash == ComputeCRC32(path) && set.m_TransformBindings[i].attribute == attribute)
            return SInt32(i);
    return -1;
}

// Spine's rotation is constant inside each clip, yet it may count as constant for the set only if
// both clips hold the same value. The two cases differ in just that and shift the animated count,
// the constant array and the number of curves to evaluate.
TEST(ControllerBindingSet, ConstantRotationsAreFoundAcrossClipsAndEachClipMapsItsOwnCurves)
{
    struct Case
    {
        float bRotation[4];
        bool rotationAnimated;
    };
    // With (0, 0, 0, 1) in B the rotation equals A's and stays constant. With 0.1 in y the clips
    // disagree, so the set has to treat it as animated although neither clip changes it over time.
    const Case cases[] = {{{0, 0, 0, 1}, false}, {{0, 0.1f, 0, 0.995f}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotationAnimated ? "B differs" : "B equal");
        ChainedBlobAllocator store;
        // A: position "Hips" dense, "Speed" dense, rotation "Spine" constant.
        TestClip a(store, {TransformCurve("Hips", 1), AnimatorCurve("Speed"), TransformCurve("Spine", 2)}, 4, {0, 0, 0, 1});
        // B: rotation "Spine" and scale "Hips" constant, "GravityWeight" dense.
        std::vector<float> bConstants(c.bRotation, c.bRotation + 4);
        // B's constants must follow its binding order: four floats for the rotation, then three
        // for the scale, after the single dense curve.
        bConstants.insert(bConstants.end(), {2, 2, 2});
        TestClip b(store, {AnimatorCurve("GravityWeight"), TransformCurve("Spine", 2), TransformCurve("Hips", 3)}, 1, bConstants);
        const BindingSetClip clips[] = {a.input, b.input};

        ValueArrayConstant parameters;
        ValueConstant parameterValues[2];
        // No clip has a curve called "Other", so this parameter checks the unmapped case, while
        // "Speed" at index 1 must map to its float slot.
        parameterValues[0].m_ID = ComputeCRC32("Other");
        parameterValues[1].m_ID = ComputeCRC32("Speed");
        parameters.m_ValueArray.Set(parameterValues, 2);

        RuntimeAllocator allocator;
        ControllerBindingSet* set = CreateControllerBindingSet(clips, 2, 1, &parameters, allocator);
        // Four transform curves across the clips give three bindings, because Spine's rotation
        // occurs in both and is merged.
        ASSERT_EQ(set->m_TransformBindingCount, 3u);
        ASSERT_EQ(set->m_FloatBindingCount, 2u);
        EXPECT_EQ(set->m_ObjectReferenceBindingCount, 0u);

        // Animated transforms first (position before rotation), then the constants.
        const SInt32 hipsPosition = FindTransformBinding(*set, "Hips", 1);
        const SInt32 spineRotation = FindTransformBinding(*set, "Spine", 2);
        const SInt32 hipsScale = FindTransformBinding(*set, "Hips", 3);
        EXPECT_EQ(hipsPosition, 0);
        // The animated count is the border between the two groups: the rotation sits at index 1
        // either way, but at a count of 1 it is the first constant and at 2 the last animated
        // entry.
        EXPECT_EQ(set->m_AnimatedTransformCount, c.rotationAnimated ? 2u : 1u);
        EXPECT_EQ(spineRotation, 1);
        EXPECT_EQ(hipsScale, 2);
        // The constant array packs the floats of the constant bindings only, in their order. It
        // has 4 + 3 = 7 entries while the rotation is constant and 3 once only the scale is left.
        const std::vector<float> constants(set->m_ConstantValues, set->m_ConstantValues + set->m_ConstantValueCount);
        EXPECT_EQ(constants, c.rotationAnimated ? std::vector<float>({2, 2, 2}) : std::vector<float>({0, 0, 0, 1, 2, 2, 2}));

        // Values: floats, then transforms by type.
        const AnimationSet& as = *set->m_AnimationSet;
        const ValueArrayConstant& values = *as.m_ValueArrayConstant;
        ASSERT_EQ(values.m_ValueArray.size(), 5u);
        for (UInt32 i = 0; i < 2; ++i)
            EXPECT_EQ(values.m_ValueArray[i].m_Type, UInt32(kFloatType));
        EXPECT_EQ(values.m_ValueArray[2].m_Type, UInt32(kPositionType));
        EXPECT_EQ(values.m_ValueArray[3].m_Type, UInt32(kQuaternionType));
        EXPECT_EQ(values.m_ValueArray[4].m_Type, UInt32(kScaleType));
        EXPECT_EQ(values.m_ValueArray[4].m_ID, ComputeCRC32("Hips"));
        // The order of the two floats is not fixed here, so the slot of "Speed" is looked up. With
        // two slots, 1 - speed is the other one, which belongs to "GravityWeight".
        const SInt32 speed = set->m_FloatBindings[0].attribute == ComputeCRC32("Speed") ? 0 : 1;
        EXPECT_EQ(as.m_GravityWeightIndex, 1 - speed);
        EXPECT_EQ(as.m_ParameterMap[0], -1);
        EXPECT_EQ(as.m_ParameterMap[1], speed);
        EXPECT_FALSE(as.m_HasRootMotion);
        EXPECT_EQ(as.m_ObjectReferenceElementSize, 4);

        // Slot -> curve; a slot the clip lacks keeps -1.
        const AnimationSetClip& ca = as.m_ClipConstant[0];
        const AnimationSetClip& cb = as.m_ClipConstant[1];
        // An index names the first curve of a binding within its own clip. A holds the position in
        // curves 0 to 2, Speed in 3 and the rotation in 4 to 7, which gives 0, 3 and 4.
        EXPECT_EQ(ca.m_PositionIndex[0], 0);
        EXPECT_EQ(ca.m_FloatIndex[speed], 3);
        EXPECT_EQ(ca.m_FloatIndex[1 - speed], -1);
        EXPECT_EQ(ca.m_RotationIndex[0], 4);
        EXPECT_EQ(ca.m_ScaleIndex[0], -1);
        // B is laid out differently: GravityWeight is curve 0, the rotation 1 to 4 and the scale 5
        // to 7. The same rotation slot therefore reads curve 4 in A and curve 1 in B.
        EXPECT_EQ(cb.m_PositionIndex[0], -1);
        EXPECT_EQ(cb.m_FloatIndex[1 - speed], 0);
        EXPECT_EQ(cb.m_RotationIndex[0], 1);
        EXPECT_EQ(cb.m_ScaleIndex[0], 5);
        // Constant curves at the end are not evaluated.
        EXPECT_EQ(ca.m_NeededCurveCount, c.rotationAnimated ? 8u : 4u);
        // If the rotation is animated, evaluation must reach its last curve, 4, so five curves are
        // needed. Otherwise the dense curve 0 is enough. The scale in curves 5 to 7 is constant in
        // both cases and adds nothing.
        EXPECT_EQ(cb.m_NeededCurveCount, c.rotationAnimated ? 5u : 1u);
        DestroyControllerBindingSet(set, allocator);
    }
}

// Covers curves that use up clip indices without getting a float slot, and a constant curve that
// has to be evaluated after all because the muscle clip's own index table refers to it.
TEST(ControllerBindingSet, MusclesTakeNoSlotAndRootMotionAndMuscleIndicesCountAsNeeded)
{
    ChainedBlobAllocator store;
    GenericBinding muscle = AnimatorCurve("LeftUpperLeg");
    // The custom type sets this curve apart from a plain Animator float: it still occupies curve 0
    // of the clip but gets no slot in the set.
    muscle.customType = 8;
    GenericBinding reference = AnimatorCurve("Sprite");
    reference.classID = 212;
    reference.isPPtrCurve = 1;
    FixtureMuscleClip d;
    d.denseFrameCount = 1;
    d.denseCurveCount = 2;
    d.denseSamples = {0, 0};
    d.constants = {1, 1, 1};
    // The entry points to curve 4, the last float of the constant scale in curves 2 to 4. Without
    // it the needed count could stop after the two dense curves; with it the count must be 4 + 1 =
    // 5.
    d.indices = {{0, 4}};
    std::vector<GenericBinding> bindings = {muscle, reference, TransformCurve("A", 3)};
    BindingSetClip clip;
    clip.muscle = BuildFixtureMuscleClip(d, store);
    clip.bindings = bindings.data();
    clip.bindingCount = 3;
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateClipBindingSet(&clip, 1, allocator);
    EXPECT_EQ(set->m_FloatBindingCount, 0u);
    ASSERT_EQ(set->m_ObjectReferenceBindingCount, 1u);
    EXPECT_EQ(set->m_AnimatedTransformCount, 0u);
    EXPECT_EQ(set->m_TransformBindingCount, 1u);
    const AnimationSet& as = *set->m_AnimationSet;
    EXPECT_TRUE(as.m_HasRootMotion);
    // The muscle occupies curve 0, so the object reference is found at curve 1 even though it is
    // the first integer slot of the set.
    EXPECT_EQ(as.m_ClipConstant[0].m_IntIndex[0], 1);
    EXPECT_EQ(as.m_ClipConstant[0].m_NeededCurveCount, 5u) << "one past the motion curve";
    // The array of masks exists even without a controller; it is its single entry that is null, so
    // the entry has to be checked before use.
    ASSERT_NE(as.m_LayerMasks, nullptr);
    EXPECT_EQ(as.m_LayerMasks[0], nullptr) << "a plain clip set has no layer masks";
    DestroyControllerBindingSet(set, allocator);
}

// One layer whose skeleton mask holds a single element.
struct MaskedController
{
    // The members point at one another, so an instance has to stay where it was constructed; a
    // copy would not get a chain of its own.
    SkeletonMaskElement element;
    SkeletonMask mask;
    LayerConstant layer;
    OffsetPtr<LayerConstant> layerPointer;
    ControllerConstant controller;

    // Links the chain from the inside out: the controller's layer array refers to layerPointer,
    // that to the layer, the layer to the mask, and the mask to the one weighted path.
    MaskedController(const char* path, float weight)
    {
        element.m_PathHash = ComputeCRC32(path);
        element.m_Weight = weight;
        mask.m_Data.Set(&element, 1);
        layer.m_SkeletonMask.Set(&mask);
        layerPointer.Set(&layer);
        controller.m_LayerArray.Set(&layerPointer, 1);
    }
};

TEST(ControllerBindingSet, ALayerMaskKeepsFloatsAndLetsThroughTheRootAndTheWeightedPath)
{
    ChainedBlobAllocator store;
    GenericBinding reference = AnimatorCurve("Sprite");
    reference.classID = 212;
    reference.isPPtrCurve = 1;
    // All curves are dense: two positions, one rotation, one float and one reference make 3 + 3 +
    // 4 + 1 + 1 = 12, so no constants are passed.
    TestClip clip(store, {TransformCurve("", 1), TransformCurve("Child", 1), TransformCurve("Other", 2), AnimatorCurve("Speed"), reference},
                  12, {});
    // A weight becomes a yes or no in the value mask. At 0 the listed path is blocked, and at 0.5
    // it passes in the same way a full weight would.
    for (float weight : {0.0f, 0.5f})
    {
        SCOPED_TRACE(weight);
        MaskedController controller("Child", weight);
        RuntimeAllocator allocator;
        ControllerBindingSet* set = CreateControllerBindingSetForController(controller.controller, &clip.input, 1, allocator);
        const ValueArrayMask& mask = *set->m_AnimationSet->m_LayerMasks[0];
        const ValueArrayConstant& values = *set->m_AnimationSet->m_ValueArrayConstant;
        const bool on = weight > 0;
        // m_Index counts within one value type, which is why each case reads the mask array of its
        // own type. "Other" is not listed in the skeleton mask, so its rotation is blocked at both
        // weights, and so is the object reference.
        for (const ValueConstant& v : values.m_ValueArray)
            switch (v.m_Type)
            {
            case kFloatType: EXPECT_TRUE(mask.m_FloatValues[v.m_Index]); break;
            case kInt32Type: EXPECT_FALSE(mask.m_IntValues[v.m_Index]); break;
            case kPositionType: EXPECT_EQ(mask.m_PositionValues[v.m_Index], on) << "root or child"; break;
            case kQuaternionType: EXPECT_FALSE(mask.m_QuaternionValues[v.m_Index]); break;
            default: ADD_FAILURE() << v.m_Type;
            }
        DestroyControllerBindingSet(set, allocator);
    }
}

class AnimatorValueBindingTest : public SceneTest
{
protected:
    // Creates a scene object with a transform and, if a parent is given, hangs it below that
    // parent. The reference it returns is valid until the object or one of its ancestors is
    // destroyed.
    Transform& Node(const char* name, Transform* parent, const Vector3f& position)
    {
        GameObject* go = NewGameObject(name);
        Add<Transform>(*go, CLASS_ID(Transform));
        if (parent != nullptr)
            Attach(*go, parent->GetGameObject());
        Transform& t = *go->QueryComponentTransform();
        // Set after attaching, so the given position is the final local one relative to the
        // parent.
        t.SetLocalPosition(position);
        return t;
    }
};

// Follows a full cycle on a live hierarchy: bind, check the defaults, write, notify, write the
// root apart, then destroy a bound object and write again.
TEST_F(AnimatorValueBindingTest, TwoClipsWrittenBackSetTheLocalsTheValuesHoldAndMarkOnlyMovedTransforms)
{
    Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
    Transform& arm = Node("Arm", &root, Vector3f(1, 0, 0));
    Transform& hand = Node("Hand", &arm, Vector3f(0, 1, 0));
    Transform& still = Node("Still", &root, Vector3f(0, 0, 1));
    hand.SetLocalScale(Vector3f(3, 3, 3));
    // Clears the change marks left by building the hierarchy, so the pending masks checked after
    // the write come from that write alone.
    root.SendTransformChangedToModifiedTransforms();

    ChainedBlobAllocator store;
    // Two rotations and a position make 4 + 3 + 4 = 11 dense curves.
    TestClip a(store, {TransformCurve("Arm", 1), TransformCurve("Arm/Hand", 2), TransformCurve("", 2)}, 11, {});
    // "Ghost" names a bone the hierarchy lacks.
    TestClip b(store, {TransformCurve("Arm/Hand", 3), TransformCurve("Ghost", 1)}, 6, {});
    const BindingSetClip clips[] = {a.input, b.input};
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateClipBindingSet(clips, 2, allocator);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, root, nullptr, nullptr, false, allocator);
    // Five slots: Arm position, Hand rotation, root rotation, Hand scale and Ghost position. A
    // binding with no matching transform keeps its slot, so indices still line up with the set.
    ASSERT_EQ(binding->m_TransformCount, 5u);
    // The bits 3 are present for bound positions and rotations and 8 is added once a scale is
    // bound, which gives 11 here.
    EXPECT_EQ(binding->m_TransformChangedMask, 3u | 8u);
    EXPECT_FALSE(binding->m_UsesRectTransform);
    EXPECT_EQ(binding->m_RootPositionIndex, -1);
    EXPECT_GE(binding->m_RootRotationIndex, 0);
    // The flag asks to leave out the root's own motion. The root's rotation is the only root value
    // bound, so with the flag nothing remains to be written.
    EXPECT_FALSE(HasRootTransformValues(*binding, true));
    EXPECT_TRUE(HasRootTransformValues(*binding, false));

    // Defaults are the scene's locals; fill new values in the same layout.
    const AnimatorDefaultValues& defaults = *binding->m_Defaults;
    // The layout is taken from the binding's defaults rather than the set, because a binding may
    // hold fewer values than its set when matching constants are skipped.
    ValueArray* values = CreateValueArray(*defaults.m_ValueArrayConstant, allocator);
    // Starting from the defaults matters: a slot the test does not touch then writes back the
    // local value the scene already has.
    ValueArrayCopy(*defaults.m_Values, *values);
    const ValueArrayConstant& layout = *defaults.m_ValueArrayConstant;
    // Finds the slot by type and path hash together, since "Arm/Hand" has both a rotation and a
    // scale under one ID. The result is an index into the array of that type, or -1.
    auto slot = [&](const char* path, UInt32 type) {
        for (const ValueConstant& v : layout.m_ValueArray)
            if (v.m_Type == type && v.m_ID == (path[0] ? ComputeCRC32(path) : 0u))
                return SInt32(v.m_Index);
        return -1;
    };
    ASSERT_GE(slot("Ghost", kPositionType), 0);
    // Three-component values are padded to four floats, with w = 0 for positions and w = 1 for
    // scales.
    EXPECT_TRUE(Same(values->m_PositionValues[slot("Arm", kPositionType)], 1, 0, 0, 0));
    EXPECT_TRUE(Same(values->m_ScaleValues[slot("Arm/Hand", kScaleType)], 3, 3, 3, 1));

    values->m_PositionValues[slot("Arm", kPositionType)] = math::float4(2, 3, 4, 0);
    // Length 2 on purpose: the written rotation has to come out as z = 1.
    values->m_QuaternionValues[slot("Arm/Hand", kQuaternionType)] = math::float4(0, 0, 2, 0);
    values->m_ScaleValues[slot("Arm/Hand", kScaleType)] = math::float4(0.5f, 1, 2, 1);
    // The slot exists but leads to no transform, so this value must be passed over without
    // disturbing the others.
    values->m_PositionValues[slot("Ghost", kPositionType)] = math::float4(7, 7, 7, 0);
    values->m_QuaternionValues[slot("", kQuaternionType)] = math::float4(0, 1, 0, 0);

    // Passing the root keeps its rotation out of this write, although the value array holds a
    // changed one. Moved transforms are marked here but not yet notified.
    WriteTransformValues(*binding, *values, &root);
    EXPECT_EQ(arm.GetLocalPosition(), Vector3f(2, 3, 4));
    EXPECT_NEAR(hand.GetLocalRotation().z, 1.0f, 1e-6f) << "rotations are normalised";
    EXPECT_EQ(hand.GetLocalScale(), Vector3f(0.5f, 1, 2));
    EXPECT_EQ(root.GetLocalRotation(), Quaternionf(0, 0, 0, 1)) << "the root is written apart";
    EXPECT_NE(arm.GetPendingChangeMask(), 0);
    EXPECT_NE(hand.GetPendingChangeMask(), 0);
    EXPECT_EQ(still.GetPendingChangeMask(), 0);
    // The notification pass consumes the marks across the whole hierarchy, so every mask is back
    // to 0 before the root is written.
    SendTransformChanged(root);
    for (Transform* t : {&root, &arm, &hand, &still})
        EXPECT_EQ(t->GetPendingChangeMask(), 0);

    WriteRootTransformValues(*binding, *values, root, true);
    EXPECT_EQ(root.GetLocalRotation(), Quaternionf(0, 0, 0, 1)) << "skipped";
    // Without the flag the stored rotation (0, 1, 0, 0) reaches the root. Unlike the write above,
    // this one also sends the notification, so no marks are left behind.
    WriteRootTransformValues(*binding, *values, root, false);
    EXPECT_NEAR(root.GetLocalRotation().y, 1.0f, 1e-6f);
    EXPECT_EQ(root.GetPendingChangeMask(), 0) << "the root write ends with its notification pass";

    // A bound transform destroyed under the binding is skipped from then on.
    DestroyObjectHighLevel(&hand.GetGameObject());
    // Hand was bound twice, for rotation and for scale, so all entries are searched; none may keep
    // pointing at the destroyed object.
    for (UInt32 i = 0; i < binding->m_TransformCount; ++i)
        EXPECT_NE(binding->m_Transforms[i].targetObject, static_cast<Object*>(&hand));
    values->m_PositionValues[slot("Arm", kPositionType)] = math::float4(5, 5, 5, 0);
    WriteTransformValues(*binding, *values, &root);
    EXPECT_EQ(arm.GetLocalPosition(), Vector3f(5, 5, 5));

    // The value array was laid out from the binding's defaults and the binding was made from the
    // set, so they are released in that order.
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBinding(binding, allocator);
    DestroyControllerBindingSet(set, allocator);
}

// Constants that already equal the scene need not be written, but they can only be dropped from
// the end of the list. The last one that differs keeps all those before it, matching or not.
TEST_F(AnimatorValueBindingTest, MatchingConstantsAreSkippedUpToTheLastOneThatDiffers)
{
    struct Case
    {
        float scale;
        UInt32 written;
        bool match;
    };
    // Animated position, then constant position (matching) and constant scale.
    const Case cases[] = {{1.000008f, 1, true}, {1.00002f, 3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
        Node("A", &root, Vector3f(0.25f, 0.5f, 1));
        ChainedBlobAllocator store;
        TestClip clip(store, {TransformCurve("A", 1)}, 3, {});
        TestClip constants(store, {TransformCurve("B", 1), TransformCurve("A", 3)}, 0, {0, 0, 0, c.scale, c.scale, c.scale});
        // B must exist at the constant's position before the binding is created, because the
        // comparison is made against the scene at that moment.
        Node("B", &root, Vector3f(0, 0, 0));
        const BindingSetClip clips[] = {clip.input, constants.input};
        RuntimeAllocator allocator;
        ControllerBindingSet* set = CreateClipBindingSet(clips, 2, allocator);
        ASSERT_EQ(set->m_AnimatedTransformCount, 1u);
        ASSERT_EQ(set->m_TransformBindingCount, 3u);
        // The pass without skipping is the baseline: all three bindings stay and the match flag
        // stays false, even in the case where the constants do equal the scene.
        for (bool skip : {false, true})
        {
            AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, root, nullptr, nullptr, skip, allocator);
            EXPECT_EQ(binding->m_TransformCount, skip ? c.written : 3u);
            EXPECT_EQ(binding->m_ConstantsMatch, skip && c.match);
            // Dropped constants disappear from the default layout too, so slot numbers must be
            // taken from the binding and not from the set.
            EXPECT_EQ(binding->m_Defaults->m_ValueArrayConstant->m_ValueArray.size(), binding->m_TransformCount);
            // Scale adds the bit 8, so the mask is 11 when the constant scale is kept and 3 when
            // only the position is left.
            EXPECT_EQ(binding->m_TransformChangedMask, binding->m_TransformCount == 3 ? 11u : 3u);
            DestroyAnimatorValueBinding(binding, allocator);
        }
        DestroyControllerBindingSet(set, allocator);
        // The next case builds its own Root, A and B, so this hierarchy is removed together with
        // its children.
        DestroyObjectHighLevel(&root.GetGameObject());
    }
}
TEST_F(AnimatorValueBindingTest, AnOptimisedHierarchyExposesTheRootsKnownChildrenAndWritesTheirGlobalPose)
{
    Transform& root = Node("Root", nullptr, Vector3f(1, 0, 0));
    root.SetLocalScale(Vector3f(2, 2, 2));
    Transform& spine = Node("Spine", &root, Vector3f(0, 0, 0));
    Transform& hips = Node("Hips", &root, Vector3f(0, 0, 0));
    Node("Unknown", &root, Vector3f(0, 0, 0));
    // Has a known name but hangs below Hips. It must not be exposed, since only direct children of
    // the root are matched.
    Node("Spine", &hips, Vector3f(0, 0, 0));
    // The position of a hash in this array is the skeleton index: Spine is 0 and Hips is 1.
    // "Unknown" is not listed and therefore ignored.
    UInt32 names[] = {ComputeCRC32("Spine"), ComputeCRC32("Hips")};
    AvatarConstant avatar;
    avatar.m_SkeletonNameIDCount = 2;
    avatar.m_SkeletonNameIDArray.Set(names);

    RuntimeAllocator allocator;
    SkeletonBinding* binding = CreateExposedSkeletonBinding(root, avatar, allocator);
    ASSERT_EQ(binding->m_ExposedCount, 2u) << "known direct children only";
    EXPECT_EQ(binding->m_Exposed[0].transform, &spine);
    EXPECT_EQ(binding->m_Exposed[0].skeletonIndex, 0);
    EXPECT_EQ(binding->m_Exposed[1].transform, &hips);
    EXPECT_EQ(binding->m_Exposed[1].rootBoneIndex, 1);

    // These are global transforms, so the write has to convert them for the root at x = 1 with
    // scale 2. Spine's x of 3 becomes (3 - 1) / 2 = 1 locally.
    math::xform global[2];
    global[0].t = math::float4(3, 0, 0, 0);
    global[0].s = math::float4(4, 4, 4, 1);
    global[1].t = math::float4(5, 1, 0, 0);
    global[1].q = math::float4(0, 0, 2, 0);
    global[1].s = math::float4(4, 6, 8, 1);
    SkeletonPose pose;
    pose.m_Count = 2;
    pose.m_X.Set(global);
    // Only the hips have their scale written.
    UInt8 needsScale[] = {0, 1};
    // Only the scale flags are filled in, one per exposed transform in the order of m_Exposed.
    // They point to a local array, so this binding is not passed to a destroy function.
    AnimatorValueBinding values;
    values.m_ExposedNeedsScale = needsScale;
    WriteExposedTransforms(*binding, &values, pose);
    EXPECT_NEAR(spine.GetPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(spine.GetLocalPosition().x, 1.0f, 1e-5f) << "below the root at 1 with scale 2";
    // The pose would give a local scale of 4 / 2 = 2, but the flag for Spine is 0, so its scale
    // keeps the value from the scene.
    EXPECT_EQ(spine.GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_NEAR(hips.GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(hips.GetRotation().z, 1.0f, 1e-5f);
    // Here the flag is set, and the global scale (4, 6, 8) divided by the root's 2 gives (2, 3,
    // 4).
    EXPECT_EQ(hips.GetLocalScale(), Vector3f(2, 3, 4));

    DestroyObjectHighLevel(&spine.GetGameObject());
    // The entry keeps its place and only its transform is nulled, so the indices of the others do
    // not shift. A writer has to test for null.
    EXPECT_EQ(binding->m_Exposed[0].transform, nullptr);
    // Runs over the emptied entry, and also without a value binding, which means no scale flags
    // are available.
    WriteExposedTransforms(*binding, nullptr, pose);
    DestroySkeletonBinding(binding, allocator);
}

// Two animatable floats on one component; each wake is counted.
class FloatTargets : public FixtureClass<FloatTargets, Velka::Component>
{
public:
    FloatTargets(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    // Reports the class ID that Field puts into its bindings, so the lookup by class finds this
    // component on the game object.
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(MeshCollider); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::VirtualRedirectTransfer(transfer);
        // These names are what a binding's attribute hash is matched against, so they must stay
        // the same as the strings passed to Field.
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(height, "m_Height");
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeFromLoad(mode);
        ++wakes;
    }
    // The two defaults are non-zero and different, so a default that was not read, or was read
    // from the other field, shows up.
    float speed = 1.5f;
    float height = 2.5f;
    int wakes = 0;
};

class AnimatorFloatBindingTest : public AnimatorValueBindingTest
{
protected:
    void SetUp() override
    {
        AnimatorValueBindingTest::SetUp();
        // The order matters: the class is registered first, the derivation order is then built
        // with it included, and the binding cache is created last.
        AddObjectModelClasses({[] {
            Object::RegisterClass(CLASS_ID(MeshCollider), CLASS_ID(Collider), "MeshCollider", int(sizeof(FloatTargets)),
                                  &FloatTargets::Produce, false, true);
        }});
        Velka::DerivationOrder::Build();
        CreateGenericBindingCache();
    }
    void TearDown() override
    {
        // Released before the base fixture takes the scene down, the reverse of SetUp.
        DestroyGenericBindingCache();
        AnimatorValueBindingTest::TearDown();
    }
    // Like TransformCurve, but the attribute is the hash of a serialized field name and the class
    // is the one FloatTargets reports.
    static GenericBinding Field(const char* path, const char* name)
    {
        GenericBinding b;
        b.path = path[0] == 0 ? 0 : ComputeCRC32(path);
        b.attribute = ComputeCRC32(name);
        b.classID = UInt16(CLASS_ID(MeshCollider));
        return b;
    }
};

TEST_F(AnimatorFloatBindingTest, FloatsReadTheirDefaultsAndWakeEachChangedTargetOnceUntilItIsDestroyed)
{
    Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
    Transform& body = Node("Body", &root, Vector3f(0, 0, 0));
    auto* targets = Add<FloatTargets>(body.GetGameObject(), CLASS_ID(MeshCollider));
    ASSERT_NE(targets, nullptr);
    GenericBinding active;
    // With the path left at its default this addresses the root's own active flag, which stays
    // unbound; the copy with the path "Body" can be bound.
    active.attribute = ComputeCRC32("m_IsActive");
    active.classID = 1;
    GenericBinding childActive = active;
    childActive.path = ComputeCRC32("Body");

    ChainedBlobAllocator store;
    // Each of the five bindings takes a single float, so all five curves are dense.
    TestClip clip(store, {Field("Body", "m_Speed"), Field("Body", "m_Height"), Field("Nowhere", "m_Speed"), active, childActive}, 5, {});
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateClipBindingSet(&clip.input, 1, allocator);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, root, nullptr, nullptr, false, allocator);
    // Unbound floats are counted as well: "Nowhere" and the root's flag keep their slots, and the
    // write skips them by their kind.
    ASSERT_EQ(binding->m_FloatCount, 5u);
    // The slots in the set's order; the root's own active flag stays unbound.
    int speed = -1, height = -1, nowhere = -1, rootActive = -1, bodyActive = -1;
    for (UInt32 i = 0; i < set->m_FloatBindingCount; ++i)
    {
        const GenericBinding& b = set->m_FloatBindings[i];
        // Class 1 separates the two active flags, which the path then tells apart. Among the
        // component fields, a path other than Body's can only be "Nowhere", and the attribute
        // decides between speed and height.
        int& at = b.classID == 1 ? (b.path == 0 ? rootActive : bodyActive)
                                 : (b.path != childActive.path ? nowhere : (b.attribute == ComputeCRC32("m_Speed") ? speed : height));
        at = int(i);
    }
    EXPECT_EQ(binding->m_Floats[rootActive].kind, kBoundUnbound);
    EXPECT_EQ(binding->m_Floats[nowhere].kind, kBoundUnbound);
    EXPECT_NE(binding->m_Floats[bodyActive].kind, kBoundUnbound);
    const ValueArray& defaults = *binding->m_Defaults->m_Values;
    EXPECT_EQ(defaults.m_FloatValues[speed], 1.5f);
    EXPECT_EQ(defaults.m_FloatValues[height], 2.5f);

    ValueArray* values = CreateValueArray(*binding->m_Defaults->m_ValueArrayConstant, allocator);
    ValueArrayCopy(defaults, *values);
    values->m_FloatValues[speed] = 4;
    values->m_FloatValues[height] = 5;
    // Creating and adding the component may already have woken it, so counting starts just before
    // the write.
    targets->wakes = 0;
    WriteFloatValues(*binding, *values);
    EXPECT_EQ(targets->speed, 4.0f);
    EXPECT_EQ(targets->height, 5.0f);
    EXPECT_EQ(targets->wakes, 1) << "two values of one target, one wake";
    // The target already holds 4 and 5, so a second write of the same array must not wake it.
    WriteFloatValues(*binding, *values);
    EXPECT_EQ(targets->wakes, 1) << "nothing changed";

    // Only the component is destroyed. Both of its floats become unbound, while the active flag is
    // bound to the game object, which lives on.
    DestroyObjectHighLevel(targets);
    for (int i : {speed, height})
        EXPECT_EQ(binding->m_Floats[i].kind, kBoundUnbound);
    EXPECT_NE(binding->m_Floats[bodyActive].kind, kBoundUnbound) << "the game object is still there";
    values->m_FloatValues[speed] = 6;
    // The array still holds a new value for the destroyed target; the write has to pass over it.
    WriteFloatValues(*binding, *values);

    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBinding(binding, allocator);
    DestroyControllerBindingSet(set, allocator);
}
TEST_F(AnimatorFloatBindingTest, AnOptimisedHierarchyBindsThroughTheSkeletonWithDefaultsFromTheStoredPose)
{
    // Skeleton Root(0) / Hips(1) / Spine(2); only "Spine" is left below the root.
    Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
    Transform& spine = Node("Spine", &root, Vector3f(0, 0, 0));
    auto* targets = Add<FloatTargets>(spine.GetGameObject(), CLASS_ID(MeshCollider));
    ASSERT_NE(targets, nullptr);
    ::Node nodes[3];
    // Each entry names its parent's index, which makes Hips a child of the root and Spine a child
    // of Hips, although in the scene Spine hangs directly below Root.
    nodes[1].m_ParentId = 0;
    nodes[2].m_ParentId = 1;
    // Node IDs are hashes of the full path, while the name IDs below hash the last name alone.
    // Curves are found through the first, exposed transforms through the second.
    UInt32 ids[] = {0, ComputeCRC32("Hips"), ComputeCRC32("Hips/Spine")};
    UInt32 names[] = {0, ComputeCRC32("Hips"), ComputeCRC32("Spine")};
    math::xform stored[3];
    // Only Hips gets its own position and scale; they serve as the defaults because no Hips
    // transform exists in the scene to read from.
    stored[1].t = math::float4(0, 1, 0, 0);
    stored[1].s = math::float4(2, 2, 2, 1);
    Skeleton skeleton;
    skeleton.m_Count = 3;
    skeleton.m_Node.Set(nodes);
    skeleton.m_ID.Set(ids);
    SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X.Set(stored);
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(&skeleton);
    avatar.m_AvatarSkeletonPose.Set(&pose);
    avatar.m_SkeletonNameIDCount = 3;
    avatar.m_SkeletonNameIDArray.Set(names);

    ChainedBlobAllocator store;
    // Hips position matches the stored pose; its scale is animated.
    TestClip animated(store, {TransformCurve("Hips", 3), Field("Hips/Spine", "m_Speed")}, 4, {});
    // Equal to the stored position of Hips, so this constant can be skipped when the option is on.
    TestClip constant(store, {TransformCurve("Hips", 1)}, 0, {0, 1, 0});
    const BindingSetClip clips[] = {animated.input, constant.input};
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateClipBindingSet(clips, 2, allocator);
    SkeletonBinding* exposed = CreateExposedSkeletonBinding(root, avatar, allocator);
    ASSERT_EQ(exposed->m_ExposedCount, 1u);
    // Spine is the only scene child, yet it keeps its skeleton index 2, which links it to the
    // stored pose and the node maps.
    EXPECT_EQ(exposed->m_Exposed[0].skeletonIndex, 2);
    // The curve path "Hips/Spine" does not exist in the scene. It leads to node 2 and from there
    // to the exposed Spine, which carries the component.
    AnimatorValueBinding* binding = CreateExposedAnimatorValueBinding(*set, root, avatar, nullptr, *exposed, true, allocator);
    EXPECT_EQ(binding->m_TransformCount, 0u) << "transforms move through the skeleton";
    EXPECT_TRUE(binding->m_ConstantsMatch);
    ASSERT_EQ(binding->m_FloatCount, 1u);
    EXPECT_NE(binding->m_Floats[0].kind, kBoundUnbound) << "bound on the exposed transform of its node";
    const AnimatorDefaultValues& defaults = *binding->m_Defaults;
    EXPECT_EQ(defaults.m_Values->m_FloatValues[0], 1.5f);
    EXPECT_TRUE(Same(defaults.m_Values->m_ScaleValues[0], 2, 2, 2, 1)) << "from the stored pose";
    // Maps a skeleton node to its slot among the scale values, with -1 for a node that has none.
    // Hips is node 1 and owns the only scale slot.
    EXPECT_EQ(defaults.m_NodeScaleIndex[1], 0);
    EXPECT_EQ(defaults.m_NodePositionIndex[1], -1) << "the matching constant is skipped";
    ASSERT_NE(binding->m_ExposedNeedsScale, nullptr);
    // Spine has no scale curve itself, but its parent node Hips is animated in scale, and that
    // changes the global scale Spine has to take over.
    EXPECT_EQ(binding->m_ExposedNeedsScale[0], 1) << "below a scaled node";
    DestroyAnimatorValueBinding(binding, allocator);

    // As a human bone the spine never takes a scale.
    SInt32 reverse[] = {-1, -1, 7};
    // The reverse map has one entry per skeleton node. Node 2 has an index of 0 or more and is
    // therefore a human bone; -1 marks the others.
    avatar.m_HumanSkeletonReverseIndexCount = 3;
    avatar.m_HumanSkeletonReverseIndexArray.Set(reverse);
    binding = CreateExposedAnimatorValueBinding(*set, root, avatar, nullptr, *exposed, false, allocator);
    EXPECT_EQ(binding->m_ExposedNeedsScale[0], 0);
    // With skipping off, the matching constant position gets its slot back, in contrast to the -1
    // above.
    EXPECT_EQ(binding->m_Defaults->m_NodePositionIndex[1], 0) << "all constants kept without the option";
    DestroyAnimatorValueBinding(binding, allocator);
    DestroySkeletonBinding(exposed, allocator);
    DestroyControllerBindingSet(set, allocator);
}
using ClipReferenceBindingSetTest = AnimationClipTest;

// The clip list is given as instance IDs. Each ID must keep its place in the records even when it
// resolves to nothing, because the records are addressed by position.
TEST_F(ClipReferenceBindingSetTest, ClipsAreResolvedByInstanceIDAndAZeroIDKeepsItsSlotEmpty)
{
    StoredAnimationClip walk;
    walk.muscle.constants = {3.0f};
    walk.muscleClipSize = 4096;
    walk.bindings.genericBindings = {AnimatorCurve("Speed")};
    // Copied first and then changed field by field, so both clips share the settings that are not
    // overwritten here.
    StoredAnimationClip jump = walk;
    jump.name = "Jump";
    jump.muscle.constants = {1.0f, 2.0f};
    // Speed comes second here but first in walk. Each clip therefore needs its own map: the same
    // slot reads curve 0 in walk and curve 1 in jump.
    jump.bindings.genericBindings = {AnimatorCurve("Jump"), AnimatorCurve("Speed")};
    AnimationClip* walkClip = LoadClip(walk, false, true);
    AnimationClip* jumpClip = LoadClip(jump, false, true);
    ASSERT_NE(walkClip, nullptr);
    ASSERT_NE(jumpClip, nullptr);
    ASSERT_NE(walkClip->GetMuscleClip(), nullptr);

    LayerConstant layer;
    OffsetPtr<LayerConstant> layerPointer;
    // The layer has no skeleton mask of its own, yet a value mask is still expected for it at the
    // end.
    layerPointer.Set(&layer);
    ControllerConstant controller;
    controller.m_LayerArray.Set(&layerPointer, 1);
    // The zero sits between two real clips, so a loader that closed the gap would put jump at
    // record 1 and fail the checks.
    const SInt32 ids[] = {walkClip->GetInstanceID(), 0, jumpClip->GetInstanceID()};
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateControllerBindingSetFromClipReferences(controller, ids, 3, allocator);
    ASSERT_EQ(set->m_FloatBindingCount, 2u) << "the union of both clips' curves";
    const SInt32 speed = set->m_FloatBindings[0].attribute == ComputeCRC32("Speed") ? 0 : 1;
    const SInt32 jumpSlot = 1 - speed;
    ASSERT_EQ(set->m_FloatBindings[jumpSlot].attribute, ComputeCRC32("Jump"));

    const AnimationSetClip* records = set->m_AnimationSet->m_ClipConstant;
    EXPECT_EQ(records[0].m_Clip, walkClip);
    EXPECT_EQ(records[1].m_Clip, nullptr);
    EXPECT_EQ(records[2].m_Clip, jumpClip);
    EXPECT_EQ(records[0].m_FloatIndex[speed], 0);
    EXPECT_EQ(records[0].m_FloatIndex[jumpSlot], -1) << "walk has no jump curve";
    EXPECT_EQ(records[2].m_FloatIndex[jumpSlot], 0);
    EXPECT_EQ(records[2].m_FloatIndex[speed], 1);
    ASSERT_NE(set->m_AnimationSet->m_LayerMasks[0], nullptr) << "the controller's layers get their masks";
    DestroyControllerBindingSet(set, allocator);
}
// Object references of MeshCollider through custom type 20.
class ReferenceSlot : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue&) override { return 0.0f; }
    void SetFloatValue(const GenericBoundValue&, float) override {}
    // Stores the ID and counts the call, which lets the test tell one write from two even if both
    // carry the same value.
    void SetPPtrValue(const GenericBoundValue&, int instanceID) override
    {
        reference = instanceID;
        ++writes;
    }
    int GetPPtrValue(const GenericBoundValue&) override { return reference; }
    bool GenerateBinding(const char*, bool, GenericBinding&) override { return false; }
    // Accepts object reference curves only and answers with the class of the referenced object;
    // any other curve fails to bind. The target points at this object's own field.
    int BindValue(Object&, const GenericBinding& binding, GenericBoundValue& bound) override
    {
        bound.target = &reference;
        return binding.isPPtrCurve ? int(CLASS_ID(Material)) : kBindFailed;
    }
    // A start value the clip does not contain, so finding it among the defaults proves that it was
    // read through GetPPtrValue.
    int reference = 42;
    int writes = 0;
};

TEST_F(AnimatorFloatBindingTest, ObjectReferencesReadTheirDefaultAndTakeTheWrittenInstanceID)
{
    Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
    Transform& body = Node("Body", &root, Vector3f(0, 0, 0));
    ASSERT_NE(Add<FloatTargets>(body.GetGameObject(), CLASS_ID(MeshCollider)), nullptr);
    ReferenceSlot slot;
    // The class and the number 20 must equal the binding's classID and customType, as the cache
    // uses them to find this handler.
    GetGenericBindingCache()->RegisterCustomBinding(CLASS_ID(MeshCollider), 20, &slot);
    GenericBinding sprite = Field("Body", "m_Sprite");
    sprite.customType = 20;
    sprite.isPPtrCurve = 1;
    GenericBinding lost = sprite;
    lost.path = ComputeCRC32("Nowhere");

    ChainedBlobAllocator store;
    TestClip clip(store, {sprite, lost}, 2, {});
    RuntimeAllocator allocator;
    ControllerBindingSet* set = CreateClipBindingSet(&clip.input, 1, allocator);
    ASSERT_EQ(set->m_ObjectReferenceBindingCount, 2u);
    ASSERT_EQ(set->m_FloatBindingCount, 0u);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, root, nullptr, nullptr, false, allocator);
    ASSERT_EQ(binding->m_ObjectReferenceCount, 2u);
    // The order of the two references in the set is not assumed. With two slots, 1 - bodyAt is the
    // one whose path leads nowhere.
    const UInt32 bodyAt = set->m_ObjectReferenceBindings[0].path == sprite.path ? 0 : 1;
    EXPECT_NE(binding->m_ObjectReferences[bodyAt].kind, kBoundUnbound);
    EXPECT_EQ(binding->m_ObjectReferences[1 - bodyAt].kind, kBoundUnbound);
    const ValueArray& defaults = *binding->m_Defaults->m_Values;
    EXPECT_EQ(defaults.m_IntValues[bodyAt], 42) << "read from the target at bind time";

    ValueArray* values = CreateValueArray(*binding->m_Defaults->m_ValueArrayConstant, allocator);
    ValueArrayCopy(defaults, *values);
    // Both slots get a new value, but only the bound one has a handler, so exactly one write with
    // 77 may arrive.
    values->m_IntValues[bodyAt] = 77;
    values->m_IntValues[1 - bodyAt] = 5;
    WriteObjectReferenceValues(*binding, *values);
    EXPECT_EQ(slot.reference, 77);
    EXPECT_EQ(slot.writes, 1) << "the unbound reference writes nothing";

    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBinding(binding, allocator);
    DestroyControllerBindingSet(set, allocator);
}

// A float driven by a curve of the Animator itself has no scene field to read, so its default
// comes from the controller parameter mapped to it, provided both are floats.
TEST_F(AnimatorValueBindingTest, ACurveDrivenParameterStartsFromTheControllersDefaultWhenTheTypesAgree)
{
    RuntimeAllocator allocator;
    // Both parameters are laid out as floats; then Jump is retyped as an int.
    ValueArrayConstant* parameters = CreateValueArrayConstant(kFloatType, 3, allocator);
    ValueConstant* p = parameters->m_ValueArray.begin();
    p[0].m_ID = ComputeCRC32("Unused");
    p[1].m_ID = ComputeCRC32("Speed");
    p[2].m_ID = ComputeCRC32("Jump");
    // Created while all three parameters are still floats, so the 9 for Jump really lies in the
    // float array. Retyping Jump afterwards makes that value one that must not be used.
    ValueArray* parameterDefaults = CreateValueArray(*parameters, allocator);
    parameterDefaults->m_FloatValues[0] = 1.0f;
    parameterDefaults->m_FloatValues[1] = 7.0f;
    parameterDefaults->m_FloatValues[2] = 9.0f;
    p[2].m_Type = kInt32Type;
    ControllerConstant controller;
    controller.m_Values.Set(parameters);
    controller.m_DefaultValues.Set(parameterDefaults);

    ChainedBlobAllocator store;
    TestClip clip(store, {AnimatorCurve("Speed"), AnimatorCurve("Jump")}, 2, {});
    ControllerBindingSet* set = CreateControllerBindingSetForController(controller, &clip.input, 1, allocator);
    // Indexed by parameter and giving the float slot of the set, or -1. Jump is mapped despite its
    // int type, so the type is checked later, when the defaults are filled.
    const SInt32* map = set->m_AnimationSet->m_ParameterMap;
    EXPECT_EQ(map[0], -1) << "no curve drives it";
    ASSERT_GE(map[1], 0);
    ASSERT_GE(map[2], 0);
    EXPECT_EQ(set->m_FloatBindings[map[1]].attribute, ComputeCRC32("Speed"));

    Transform& root = Node("Root", nullptr, Vector3f(0, 0, 0));
    // The controller is passed this time, because the binding reads the parameter defaults from
    // it.
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, root, nullptr, &controller, false, allocator);
    const ValueArray& defaults = *binding->m_Defaults->m_Values;
    EXPECT_EQ(defaults.m_FloatValues[map[1]], 7.0f);
    EXPECT_EQ(defaults.m_FloatValues[map[2]], 0.0f) << "an int parameter does not give a float curve its default";
    DestroyAnimatorValueBinding(binding, allocator);
    DestroyControllerBindingSet(set, allocator);
    // The controller refers to these two arrays without owning them, so the test frees them
    // itself, after the binding and the set that were built from it.
    DestroyValueArray(parameterDefaults, allocator);
    DestroyValueArrayConstant(parameters, allocator);
}
} // namespace animatorvaluebindingtests
