// The legacy Animation component: playing, queueing and cross-fading by
// name, its messages, the layer-aware blend written into transforms, the
// event walk per wrap mode, event methods that change what is being walked,
// run-time clip editing and the network provider.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/AnimationClipEditing.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace legacyanimationtests
{
constexpr float kPi = 3.14159265358979f;

// A unit quaternion holds the sine and cosine of half the angle, hence 360 and not 180 in the
// divisor: 90 degrees gives z = w = 0.7071, and 0 degrees gives the identity (0, 0, 0, 1).
Quaternionf AxisZ(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

// Hermite of one segment with the slopes the keys hold.
float Hermite(float t, float t0, float v0, float m0, float t1, float v1, float m1)
{
    // Slopes are per second, so they are scaled by the segment length below. The two key times
    // must differ, or s divides by zero. With zero slopes the middle of a segment is the mean of
    // its two values, which the tests below use.
    const float dt = t1 - t0;
    const float s = (t - t0) / dt;
    const float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * dt * m0 + (-2 * s3 + 3 * s2) * v1 + (s3 - s2) * dt * m1;
}

// The name is a copy, so the record outlives an event or clip that is removed while the walk goes
// on.
struct EventRecord
{
    std::string name;
    float time;
};
// Global because the observer is a plain function that cannot carry a fixture pointer. Being
// global it also survives the test, so SetUp clears it.
std::vector<EventRecord> g_Fired;
// Lets a test act from inside an event, for example by stopping the state being walked.
std::function<void(const AnimationEvent&, AnimationState*)> g_OnEvent;

void RecordEvent(const AnimationEvent& event, AnimationState* state)
{
    // Recorded before the hook runs: the hook may remove the clip that holds this event, and the
    // event must be counted either way.
    g_Fired.push_back({event.functionName.c_str(), event.time});
    if (g_OnEvent)
        g_OnEvent(event, state);
    (void)state;
}

// Builds a root object with the Animation component and a child named "Arm", the path that most
// curves here address. Time is passed to UpdateAnimation as an absolute clock value, not as a
// step, so a test keeps its own running time.
class LegacyAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Motion, &RegisterClass_AnimationClip, &RegisterClass_Animation});
        root = CreateGameObject("Root", "Transform", nullptr);
        arm = CreateGameObject("Arm", "Transform", nullptr);
        arm->QueryComponentTransform()->SetParentInternal(root->QueryComponentTransform());
        // Follows SetParentInternal directly, to tell the object that its transform has a new
        // parent.
        arm->TransformParentHasChanged();
        VelkaStr error;
        animation = static_cast<Animation*>(AddComponentWithRequirements(*root, CLASS_ID(Animation), nullptr, &error));
        ASSERT_NE(animation, nullptr) << error;
        g_Fired.clear();
        g_OnEvent = nullptr;
        // Installed last, after the records and the hook have been reset, so nothing from an
        // earlier test leaks into this one.
        SetAnimationEventObserverForTests(&RecordEvent);
    }
    void TearDown() override
    {
        // The observer and the hook go before the scene is reset. A hook may hold pointers to
        // states and clips that are about to disappear.
        SetAnimationEventObserverForTests(nullptr);
        g_OnEvent = nullptr;
        ResetScene();
    }

    // Legacy by default, because the component builds states for legacy clips alone. Callers that
    // add curves or events afterwards have to call ClipWasModified themselves.
    static AnimationClip* NewClip(const char* name, bool legacy = true, int wrap = kWrapDefault)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName(name);
        clip->SetLegacy(legacy);
        clip->SetWrapMode(wrap);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    // A rotation of "Arm" about z from a to b degrees over length seconds.
    static AnimationClip* RotationClip(const char* name, float a, float b, float length = 1.0f, int wrap = kWrapDefault)
    {
        AnimationClip* clip = NewClip(name, true, wrap);
        QuaternionCurve curve;
        curve.path = "Arm";
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, AxisZ(a)));
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(length, AxisZ(b)));
        clip->GetRotationCurves().push_back(curve);
        // Each such clip also moves the arm from x = 0 to x = 2, whatever its angles, so blending
        // two of them leaves the position the same as playing one.
        Vector3Curve position;
        position.path = "Arm";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(length, Vector3f(2, 0, 0)));
        clip->GetPositionCurves().push_back(position);
        // The getters hand out the clip's own vectors and the curves were pushed straight into
        // them, so the clip has to be told that it changed.
        clip->ClipWasModified();
        return clip;
    }
    static AnimationClip* EventClip(const char* name, int wrap, std::vector<float> times, float length = 1.0f)
    {
        AnimationClip* clip = RotationClip(name, 0, 90, length, wrap);
        for (float t : times)
        {
            AnimationEvent event;
            event.time = t;
            // Names each event after its time, so a test can read the firing order from the names.
            // %g drops trailing zeros: 0.5 becomes "at0.5" and 1.0 becomes "at1".
            event.functionName = Format("at%g", t).c_str();
            // Appended in the order given, with no sorting here; the callers list the times in
            // ascending order.
            clip->GetEvents().push_back(event);
        }
        clip->ClipWasModified();
        return clip;
    }
    void UseClips(std::vector<AnimationClip*> clips)
    {
        std::vector<PPtr<AnimationClip>> refs;
        for (AnimationClip* clip : clips)
            refs.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(refs);
        // Builds the states at once, so that GetState works directly after this call.
        animation->BuildAnimationStates();
    }
    Transform& ArmT() { return *arm->QueryComponentTransform(); }
    static std::vector<std::string> FiredNames()
    {
        std::vector<std::string> names;
        for (const EventRecord& r : g_Fired)
            names.push_back(r.name);
        return names;
    }

    Velka::GameObject* root = nullptr;
    Velka::GameObject* arm = nullptr;
    Animation* animation = nullptr;
};

// Highest layer first, each layer takes its weights out of what the layers above left over, and
// the result is then scaled to a sum of 1. A sum of zero has nothing to scale and stays zero.
TEST(LegacyBlendWeights, LayersTakeTheirShareFirstAndTheRestIsNormalised)
{
    struct Case
    {
        std::vector<std::pair<int, float>> states; // layer, weight (sorted highest layer first)
        std::vector<float> expected;
    };
    // In the second row layer 2 takes 0.4 and leaves 0.6 for layer 1. In the fourth, 0.7 + 0.5
    // exceeds 1, so the two split the whole as 0.583 and 0.417 and layer 1 gets nothing. In the
    // fifth, 0.25 leaves 0.75; half of that is 0.375, and the last layer takes the remaining
    // 0.375.
    const Case cases[] = {
        {{{0, 0.5f}}, {1.0f}},
        {{{2, 0.4f}, {1, 1.0f}}, {0.4f, 0.6f}},
        {{{0, 1.0f}, {0, 1.0f}}, {0.5f, 0.5f}},
        {{{2, 0.7f}, {2, 0.5f}, {1, 1.0f}}, {0.7f / 1.2f, 0.5f / 1.2f, 0.0f}},
        {{{3, 0.25f}, {2, 0.5f}, {1, 1.0f}}, {0.25f, 0.375f, 0.375f}},
        {{{0, 0.0f}, {0, 0.0f}}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        std::vector<AnimationState> states(c.states.size());
        std::vector<AnimationState*> pointers;
        for (size_t i = 0; i < states.size(); ++i)
        {
            states[i].Init("s", nullptr, 0.0, kWrapDefault, false);
            states[i].SetLayer(c.states[i].first);
            states[i].SetWeight(c.states[i].second, false);
            pointers.push_back(&states[i]);
        }
        // Starts at -1, which no case expects, so an entry that the function leaves unwritten
        // fails the comparison.
        std::vector<float> weights(states.size(), -1.0f);
        CalculateMaskWeights(pointers.data(), int(pointers.size()), weights.data(), 0xFFFFFFFFu);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << "case " << (&c - cases) << " state " << i;
        // Not taking part gives 0 and leaves the others to share.
        if (states.size() == 2 && c.states[0].second > 0)
        {
            // Bit 1 alone is set, so state 1 takes the whole pose. The all-zero case is kept out
            // by the condition above, since its state 1 has no weight to scale up to 1.
            CalculateMaskWeights(pointers.data(), 2, weights.data(), 0x2u);
            EXPECT_EQ(weights[0], 0.0f);
            EXPECT_NEAR(weights[1], 1.0f, 1e-6f);
        }
        // These states are initialised by hand outside any component, so they are cleaned up by
        // hand too.
        for (AnimationState& s : states)
            s.CleanUp();
    }
}

// Layer 2 takes its 0.4 first and leaves 0.6 for the played clip, and the expected pose is worked
// out from those two shares with the local Hermite.
TEST_F(LegacyAnimationTest, ThePoseIsTheHermiteOfTheKeysBlendedByLayer)
{
    AnimationClip* a = RotationClip("a", 0, 90);
    AnimationClip* b = RotationClip("b", 0, 30);
    UseClips({a, b});
    animation->Play("a", kStopSameLayer);
    animation->Blend("b", 0.4f, 0.0f);
    animation->GetState("b")->SetLayer(2);
    animation->UpdateAnimation(0.5);
    // Keys with zero slopes: each component is a Hermite between its keys.
    auto expectedComponent = [](float degrees, int component) {
        const Quaternionf k1 = AxisZ(degrees);
        const float v1 = component == 2 ? k1.z : k1.w;
        // Both clips start at the identity, so z runs from 0 and w from 1. At the middle, 90
        // degrees gives z = 0.354 and w = 0.854.
        return Hermite(0.5f, 0, component == 2 ? 0.0f : 1.0f, 0, 1, v1, 0);
    };
    // With 30 degrees adding z = 0.129 and w = 0.983, the sums are z = 0.264 and w = 0.905.
    const float z = 0.6f * expectedComponent(90, 2) + 0.4f * expectedComponent(30, 2);
    const float w = 0.6f * expectedComponent(90, 3) + 0.4f * expectedComponent(30, 3);
    // About 0.943 here: summing components shortens the quaternion, so the pose written has to be
    // normalised again.
    const float length = std::sqrt(z * z + w * w);
    const Quaternionf q = ArmT().GetLocalRotation();
    EXPECT_NEAR(q.z, z / length, 1e-5f);
    EXPECT_NEAR(q.w, w / length, 1e-5f);
    // Both clips carry the same position curve and the shares add up to 1, so the blend is that
    // curve's own middle value, x = 1.
    EXPECT_NEAR(ArmT().GetLocalPosition().x, Hermite(0.5f, 0, 0, 0, 1, 2, 0), 1e-5f);
}

// Random clips over the root's and the arm's rotation, position and scale,
// played in several layers with random weights: every transform holds, bit
// for bit, the plain weighted sum of the curves of the states that animate
// it (rotations sign-aligned to the running sum, then normalised).
TEST_F(LegacyAnimationTest, TheBlendWrittenIsThePlainWeightedSumBitForBit)
{
    // The seed is fixed, so a failing round and step come back in the next run.
    Rand rand(20261230);
    auto randomFloat = [&rand](float scale) { return rand.GetSignedFloat() * scale; };
    const char* const paths[] = {"", "Arm"};
    struct Target
    {
        int path, kind; // kind: 0 rotation, 1 position, 2 scale
    };
    for (int round = 0; round < 6; ++round)
    {
        // Gives 1, 2, 3, 4, 1 and 2 clips, so a clip playing alone is covered next to the blends.
        const int clipCount = 1 + round % 4;
        std::vector<AnimationClip*> clips;
        for (int c = 0; c < clipCount; ++c)
        {
            AnimationClip* clip = NewClip(Format("clip%d", c).c_str(), true, c % 2 == 0 ? kWrapLoop : kWrapPingPong);
            for (int path = 0; path < 2; ++path)
                for (int kind = 0; kind < 3; ++kind)
                {
                    // Clip 0 animates everything, the others a random part.
                    if (c > 0 && rand.Get() % 3 == 0)
                        continue;
                    // Two to five keys.
                    const int keys = 2 + int(rand.Get() % 4);
                    float time = 0.0f;
                    QuaternionCurve rotation;
                    Vector3Curve vector;
                    // Both curves are filled for each target and one of them is pushed below
                    // according to kind.
                    rotation.path = vector.path = paths[path];
                    for (int k = 0; k < keys; ++k)
                    {
                        // Not normalised on purpose: the length must be put right by the blend,
                        // not by the input.
                        KeyframeTpl<Quaternionf> q(time, Quaternionf(randomFloat(1), randomFloat(1), randomFloat(1), randomFloat(1)));
                        q.inSlope = Quaternionf(randomFloat(2), randomFloat(2), randomFloat(2), randomFloat(2));
                        q.outSlope = Quaternionf(randomFloat(2), randomFloat(2), randomFloat(2), randomFloat(2));
                        KeyframeTpl<Vector3f> v(time, Vector3f(randomFloat(5), randomFloat(5), randomFloat(5)));
                        v.inSlope = Vector3f(randomFloat(3), randomFloat(3), randomFloat(3));
                        v.outSlope = Vector3f(randomFloat(3), randomFloat(3), randomFloat(3));
                        rotation.curve.AddKey(q);
                        vector.curve.AddKey(v);
                        // The fixed 0.1 keeps neighbouring key times apart even when the random
                        // part is 0.
                        time += 0.1f + rand.GetFloat();
                    }
                    if (kind == 0)
                        clip->GetRotationCurves().push_back(rotation);
                    else
                        (kind == 1 ? clip->GetPositionCurves() : clip->GetScaleCurves()).push_back(vector);
                }
            clip->ClipWasModified();
            clips.push_back(clip);
        }
        UseClips(clips);
        // Play starts clip 0; the others join it through Blend, which leaves it running.
        animation->Play("clip0", kStopSameLayer);
        for (int c = 1; c < clipCount; ++c)
        {
            // At least 0.05, well above the threshold of 0.0001 below which a state is left out,
            // and with a fade of 0 the weight applies at once.
            animation->Blend(Format("clip%d", c).c_str(), 0.05f + rand.GetFloat(), 0.0f);
            // Layers 0 to 2, so states share a layer in some rounds and stack in others.
            animation->GetState(Format("clip%d", c).c_str())->SetLayer(int(rand.Get() % 3));
        }
        double now = 0;
        for (int step = 0; step < 8; ++step)
        {
            now += 0.05 + double(rand.GetFloat()) * 0.7;
            animation->UpdateAnimation(now);
            // Repeats the choice of states that take part: a clip, enabled, weight above 0.0001
            // and blend mode 0. The order of GetStates is kept, because CalculateMaskWeights
            // expects the highest layer first and because float sums depend on the order of their
            // terms.
            std::vector<AnimationState*> active;
            for (AnimationState* state : animation->GetStates())
                if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f && state->GetBlendMode() == 0)
                    active.push_back(state);
            for (int path = 0; path < 2; ++path)
                for (int kind = 0; kind < 3; ++kind)
                {
                    // The curve of each active state for this target, if it has one.
                    std::vector<const void*> curves(active.size(), nullptr);
                    // Bit l stands for active state l. With at most four clips per round the shift
                    // stays far inside 32 bits.
                    uint32_t mask = 0;
                    for (size_t l = 0; l < active.size(); ++l)
                    {
                        AnimationClip& clip = *active[l]->GetClip();
                        if (kind == 0)
                        {
                            for (const QuaternionCurve& c : clip.GetRotationCurves())
                                if (c.path == paths[path])
                                    curves[l] = &c.curve;
                        }
                        else
                            for (const Vector3Curve& c : kind == 1 ? clip.GetPositionCurves() : clip.GetScaleCurves())
                                if (c.path == paths[path])
                                    curves[l] = &c.curve;
                        if (curves[l] != nullptr)
                            mask |= 1u << l;
                    }
                    // No active state animates this target, so there is no sum to compare the
                    // transform with.
                    if (mask == 0)
                        continue;
                    std::vector<float> weights(active.size());
                    // Computed anew for each target: a state without a curve for it takes no
                    // share, so the same states can have different weights on the arm's scale and
                    // on its position.
                    CalculateMaskWeights(active.data(), int(active.size()), weights.data(), mask);
                    float r[4] = {0, 0, 0, 0};
                    for (size_t l = 0; l < active.size(); ++l)
                    {
                        if (curves[l] == nullptr)
                            continue;
                        const float t = active[l]->GetWrappedTime();
                        if (kind == 0)
                        {
                            // The curve pointers lost their type above, so this cast and the one
                            // for vectors must follow the same kind that selected the curve list.
                            const Quaternionf v = static_cast<const AnimationCurveQuat*>(curves[l])->EvaluateClamp(t);
                            // q and -q are the same rotation, so a term that points away from the
                            // running sum is added with its sign turned. For the first term the
                            // sum is still zero, the dot product is 0 for finite values, and the
                            // weight keeps its sign.
                            const float dot = r[0] * v.x + r[1] * v.y + r[2] * v.z + r[3] * v.w;
                            const float w = dot >= 0.0f ? weights[l] : -weights[l];
                            r[0] += w * v.x;
                            r[1] += w * v.y;
                            r[2] += w * v.z;
                            r[3] += w * v.w;
                        }
                        else
                        {
                            const Vector3f v = static_cast<const AnimationCurveVec3*>(curves[l])->EvaluateClamp(t);
                            r[0] += v.x * weights[l];
                            r[1] += v.y * weights[l];
                            r[2] += v.z * weights[l];
                        }
                    }
                    Transform& transform = path == 0 ? *root->QueryComponentTransform() : ArmT();
                    float actual[4];
                    if (kind == 0)
                    {
                        // Scales by the reciprocal and does not divide, since the two can differ
                        // in the last bit and the comparison is exact. A sum shorter than 0.00001
                        // has no usable direction and becomes the identity.
                        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
                        if (length >= 0.00001f)
                            for (float& c : r)
                                c *= 1.0f / length;
                        else
                            r[0] = r[1] = r[2] = 0, r[3] = 1;
                        const Quaternionf q = transform.GetLocalRotation();
                        std::memcpy(actual, &q, 16);
                    }
                    else
                    {
                        const Vector3f v = kind == 1 ? transform.GetLocalPosition() : transform.GetLocalScale();
                        std::memcpy(actual, &v, 12);
                        // A vector fills 12 of the 16 bytes compared, so the fourth float is made
                        // equal and cannot cause a mismatch.
                        actual[3] = r[3];
                    }
                    // Compares bits and not values, so 0 and -0 count as different.
                    EXPECT_EQ(std::memcmp(actual, r, 16), 0)
                        << "round " << round << " step " << step << " path '" << paths[path] << "' kind " << kind << ": " << actual[0]
                        << " " << actual[1] << " " << actual[2] << " " << actual[3] << " against " << r[0] << " " << r[1] << " " << r[2]
                        << " " << r[3];
                }
        }
        // The component lets go of the clips before they are destroyed, and the next round starts
        // without states.
        animation->SetClips({});
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
}

// A state blending alone holds the whole pose whatever its weight, as the
// layer weights give it; at or below the blending threshold it writes nothing.
TEST_F(LegacyAnimationTest, AStateBlendingAloneWritesItsCurveBitForBitAtAnyWeight)
{
    // A fixed seed again, so the same keys come back on each run.
    Rand rand(20270101);
    AnimationClip* clip = NewClip("alone", true, kWrapLoop);
    QuaternionCurve rotation;
    Vector3Curve position;
    rotation.path = "Arm";
    for (int k = 0; k < 4; ++k)
    {
        // Keys at 0, 0.4, 0.8 and 1.2 seconds.
        const float t = 0.4f * float(k);
        KeyframeTpl<Quaternionf> q(t,
                                   Quaternionf(rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat()));
        q.inSlope = q.outSlope = Quaternionf(rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat());
        KeyframeTpl<Vector3f> v(t, Vector3f(rand.GetSignedFloat() * 4, rand.GetSignedFloat() * 4, rand.GetSignedFloat() * 4));
        v.inSlope = v.outSlope = Vector3f(rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat());
        rotation.curve.AddKey(q);
        position.curve.AddKey(v);
    }
    clip->GetRotationCurves().push_back(rotation);
    // Its path was left empty, so the position drives the root while the rotation drives the arm.
    // One update therefore checks two targets.
    clip->GetPositionCurves().push_back(position);
    clip->ClipWasModified();
    UseClips({clip});
    // The threshold is strict: 0.00011 writes the full pose, 0.0001 writes nothing. A weight of
    // 2.5 must also end up as 1.
    const struct
    {
        float weight;
        bool writes;
    } cases[] = {{1.0f, true}, {0.3f, true}, {2.5f, true}, {0.00011f, true}, {0.0001f, false}, {0.0f, false}};
    // References into the clip's vectors, valid because no curve is added to the clip after this
    // point.
    const AnimationCurveQuat& rotationCurve = clip->GetRotationCurves()[0].curve;
    const AnimationCurveVec3& positionCurve = clip->GetPositionCurves()[0].curve;
    double now = 0;
    for (const auto& c : cases)
    {
        animation->Play("alone", kStopSameLayer);
        AnimationState& state = *animation->GetState("alone");
        // Set after Play, which would otherwise decide the weight, and set directly rather than
        // faded in.
        state.SetWeight(c.weight, false);
        // Known values put into both transforms before the update. If the state is below the
        // threshold they must come back unchanged, and if it writes, neither may survive.
        const Quaternionf marker(0.0f, 0.0f, 0.6f, 0.8f);
        ArmT().SetLocalRotation(marker);
        root->QueryComponentTransform()->SetLocalPosition(Vector3f(7, 7, 7));
        now += 0.05 + double(rand.GetFloat());
        animation->UpdateAnimation(now);
        Quaternionf wantRotation = marker;
        Vector3f wantPosition(7, 7, 7);
        if (c.writes)
        {
            AnimationState* alone[] = {&state};
            float w = 0;
            // Asks the function for the weight instead of assuming 1, so any rounding in its
            // scaling is part of the expected value.
            CalculateMaskWeights(alone, 1, &w, 1u);
            const float t = state.GetWrappedTime();
            const Quaternionf q = rotationCurve.EvaluateClamp(t);
            float r[4] = {0, 0, 0, 0};
            const float* qv = &q.x;
            // The first term's dot product with a sum of zeros, written out. For the finite keys
            // used here it is 0, so the weight stays positive.
            const float sign = 0.0f * q.x + 0.0f * q.y + 0.0f * q.z + 0.0f * q.w >= 0.0f ? w : -w;
            for (int k = 0; k < 4; ++k)
                r[k] += sign * qv[k];
            const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
            wantRotation = Quaternionf(r[0] * (1.0f / length), r[1] * (1.0f / length), r[2] * (1.0f / length), r[3] * (1.0f / length));
            const Vector3f p = positionCurve.EvaluateClamp(t);
            // The added 0 is not idle: -0 + 0 gives +0, as it does in a sum that starts from zero,
            // and the comparison below sees that bit.
            wantPosition = Vector3f(0.0f + p.x * w, 0.0f + p.y * w, 0.0f + p.z * w);
        }
        const Quaternionf gotRotation = ArmT().GetLocalRotation();
        const Vector3f gotPosition = root->QueryComponentTransform()->GetLocalPosition();
        EXPECT_EQ(std::memcmp(&gotRotation, &wantRotation, sizeof(Quaternionf)), 0) << "weight " << c.weight;
        EXPECT_EQ(std::memcmp(&gotPosition, &wantPosition, sizeof(Vector3f)), 0) << "weight " << c.weight;
    }
    animation->SetClips({});
    DestroySingleObject(clip);
}

// The single state's rotation against the plain sum of one term, bit for
// bit, on rotation values the usual keys do not reach: a component that is
// not finite (the sign test turns the weight round), values too short to
// normalise (no turn) and signed zeros. A one-key curve gives the value
// itself; in a four-key curve it is the second key, stepped inside and
// across the segments, so values come from the cached segment and from a
// fresh one.
TEST_F(LegacyAnimationTest, ASingleStateRotationIsThePlainSumForEveryKindOfKey)
{
    // Both feed the sign test further down, where zero times infinity and zero times NaN are NaN.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    Rand rand(20270102);
    auto random = [&rand]() {
        return Quaternionf(rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat(), rand.GetSignedFloat());
    };
    const struct
    {
        const char* name;
        Quaternionf odd; // the value of key 1; the other keys are random
    } cases[] = {
        {"random", random()},
        {"infinite", Quaternionf(0.5f, kInf, 0.1f, 0.2f)},
        {"negative infinite", Quaternionf(-kInf, 0.3f, 0.1f, 0.2f)},
        {"not a number", Quaternionf(0.5f, 0.2f, kNaN, 0.2f)},
        {"zero", Quaternionf(0, 0, 0, 0)},
        {"tiny", Quaternionf(1e-7f, -1e-7f, 1e-7f, 0)},
        {"signed zeros", Quaternionf(-0.0f, 0.0f, -0.0f, 0.0f)},
    };
    for (const auto& c : cases)
        for (int keys : {1, 4})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << keys << " keys");
            // The odd value sits in the only key, or in the second of four so that segments on
            // both sides of it are evaluated.
            const int oddKey = keys == 1 ? 0 : 1;
            AnimationClip* clip = NewClip("odd", true, kWrapLoop);
            QuaternionCurve rotation;
            rotation.path = "Arm";
            for (int k = 0; k < keys; ++k)
            {
                KeyframeTpl<Quaternionf> q(0.5f * float(k), k == oddKey ? c.odd : random());
                // Zero slopes at the odd key leave its value as the one unusual input; the other
                // keys get random slopes.
                q.inSlope = q.outSlope = k == oddKey ? Quaternionf(0, 0, 0, 0) : random();
                rotation.curve.AddKey(q);
            }
            clip->GetRotationCurves().push_back(rotation);
            clip->ClipWasModified();
            UseClips({clip});
            animation->Play("odd", kStopSameLayer);
            AnimationState& state = *animation->GetState("odd");
            const AnimationCurveQuat& curve = clip->GetRotationCurves()[0].curve;
            double now = 0;
            // The clock reads 0.5, 0.6, 0.7, 1.15, 1.2, 1.9 and 2.1, against keys 0.5 apart: some
            // steps stay within a segment and others pass a key.
            for (double step : {0.5, 0.1, 0.1, 0.45, 0.05, 0.7, 0.2})
            {
                now += step;
                animation->UpdateAnimation(now);
                const float t = state.GetWrappedTime();
                AnimationState* alone[] = {&state};
                float w = 0;
                CalculateMaskWeights(alone, 1, &w, 1u);
                const Quaternionf v = curve.EvaluateClamp(t);
                // A comparison with NaN is false, so a value with an infinite or NaN component is
                // added with the weight negated. The other cases give 0 >= 0 and keep it.
                const float sign = 0.0f * v.x + 0.0f * v.y + 0.0f * v.z + 0.0f * v.w >= 0.0f ? w : -w;
                const float r[4] = {0.0f + sign * v.x, 0.0f + sign * v.y, 0.0f + sign * v.z, 0.0f + sign * v.w};
                const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
                // An infinite length passes the test and has a reciprocal of 0, which turns the
                // infinite component into NaN and the rest into zeros. A NaN length fails the test
                // and gives the identity. So does the tiny case, with a length of about 1.7e-7.
                const Quaternionf want = length >= 0.00001f ? Quaternionf(r[0] * (1.0f / length), r[1] * (1.0f / length),
                                                                          r[2] * (1.0f / length), r[3] * (1.0f / length))
                                                            : Quaternionf(0, 0, 0, 1);
                const Quaternionf got = ArmT().GetLocalRotation();
                // Bits again, here also because NaN never equals itself, so a comparison by value
                // would fail on a correct result.
                EXPECT_EQ(std::memcmp(&got, &want, sizeof(Quaternionf)), 0)
                    << "at " << t << ": " << got.x << " " << got.y << " " << got.z << " " << got.w << " against " << want.x << " " << want.y
                    << " " << want.z << " " << want.w;
            }
            animation->SetClips({});
            DestroySingleObject(clip);
        }
}

// The two clips hold q and -q, the same rotation with opposite signs. Added as they are with equal
// weights they would cancel to zero; the sign test turns the second term, and the sum points along
// q.
TEST_F(LegacyAnimationTest, OppositeRotationsAddUpInsteadOfCancelling)
{
    AnimationClip* plus = NewClip("plus");
    AnimationClip* minus = NewClip("minus");
    const Quaternionf q = AxisZ(40);
    for (auto [clip, sign] : {std::pair{plus, 1.0f}, std::pair{minus, -1.0f}})
    {
        QuaternionCurve curve;
        curve.path = "Arm";
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(q.x * sign, q.y * sign, q.z * sign, q.w * sign)));
        // Two equal keys make a constant curve, so the time of the update below does not matter.
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(q.x * sign, q.y * sign, q.z * sign, q.w * sign)));
        clip->GetRotationCurves().push_back(curve);
        clip->ClipWasModified();
    }
    UseClips({plus, minus});
    animation->Play("plus", kStopSameLayer);
    animation->Blend("minus", 1.0f, 0.0f);
    animation->UpdateAnimation(0.25);
    const Quaternionf r = ArmT().GetLocalRotation();
    // The sign follows whichever state is summed first.
    const float s = r.w >= 0 ? 1.0f : -1.0f;
    // Turned to a positive w first, since either sign is a correct result.
    EXPECT_NEAR(r.z * s, q.z, 1e-5f);
    EXPECT_NEAR(r.w * s, q.w, 1e-5f);
}

// An additive state adds its value to whatever the transform holds. Normally a blending state
// writes the base first; here there is none, so the arm keeps climbing.
TEST_F(LegacyAnimationTest, AnAdditiveStateOnATargetNoBlendStateMovesAccumulates)
{
    AnimationClip* offset = NewClip("offset");
    Vector3Curve position;
    position.path = "Arm";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 1, 0)));
    offset->GetPositionCurves().push_back(position);
    offset->ClipWasModified();
    UseClips({offset});
    AnimationState* state = animation->GetState("offset");
    state->SetBlendMode(1);
    // Keeps the state running past its end with the last value, so the update at 1.5 seconds still
    // adds a full 1.
    state->SetWrapMode(kWrapClampForever);
    animation->Play("offset", kStopSameLayer);
    animation->UpdateAnimation(1.0);
    EXPECT_NEAR(ArmT().GetLocalPosition().y, 1.0f, 1e-5f);
    // Nothing writes the base value again, so each sampling adds the offset.
    animation->Sample();
    EXPECT_NEAR(ArmT().GetLocalPosition().y, 2.0f, 1e-5f);
    animation->UpdateAnimation(1.5);
    EXPECT_NEAR(ArmT().GetLocalPosition().y, 3.0f, 1e-5f);
}

TEST_F(LegacyAnimationTest, BeyondThirtyTwoActiveStatesTinyWeightsNoLongerContribute)
{
    // One heavy state holds the arm at x = 0; the light ones pull it to
    // 1000 with a normalised weight of about 1e-6 each. The masked path
    // (up to 32 states) adds them in, the general path drops them.
    for (int lights : {31, 32})
    {
        // The number of light states; with the heavy one there are 32 states in the first pass and
        // 33 in the second.
        SCOPED_TRACE(lights);
        std::vector<AnimationClip*> clips;
        for (int i = 0; i <= lights; ++i)
        {
            AnimationClip* clip = NewClip(Format("c%02d", i).c_str(), true, kWrapLoop);
            Vector3Curve position;
            position.path = "Arm";
            const float x = i == 0 ? 0.0f : 1000.0f;
            position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(x, 0, 0)));
            // Two equal keys hold x still, so the result depends on the weights alone and not on
            // the time.
            position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(x, 0, 0)));
            clip->GetPositionCurves().push_back(position);
            clip->ClipWasModified();
            clips.push_back(clip);
        }
        UseClips(clips);
        for (int i = 0; i <= lights; ++i)
            animation->Blend(Format("c%02d", i).c_str(), i == 0 ? 1e6f : 1.0f, 0.0f);
        animation->UpdateAnimation(0.1);
        const float total = 1e6f + float(lights);
        // With 31 lights the arm is pulled to 31 * 1000 / 1000031, about 0.031. With 32 the total
        // passes the limit and the same weights are dropped, so x is exactly 0.
        if (lights + 1 <= Animation::kMaxActiveStates)
            EXPECT_NEAR(ArmT().GetLocalPosition().x, float(lights) * 1000.0f / total, 1e-4f);
        else
            EXPECT_EQ(ArmT().GetLocalPosition().x, 0.0f);
        animation->SetClips({});
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
}

TEST_F(LegacyAnimationTest, FloatCurvesDriveTheirTargetsAndUnboundCurvesNothing)
{
    AnimationClip* clip = NewClip("toggle", true, kWrapClampForever);
    FloatCurve active;
    active.path = "Arm";
    active.classID = CLASS_ID(GameObject);
    active.attribute = "m_IsActive";
    // Runs from active to inactive over one second. At 0.1 the value is still 0.972, which counts
    // as true; at 1.0 it is 0, and the object goes inactive.
    active.curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    active.curve.AddKey(KeyframeTpl<float>(1.0f, 0.0f));
    clip->GetFloatCurves().push_back(active);
    // A copy of the working curve with a path that matches no object. It has to be skipped without
    // disturbing the curve that does bind.
    FloatCurve nowhere = active;
    nowhere.path = "Nowhere";
    clip->GetFloatCurves().push_back(nowhere);
    clip->ClipWasModified();
    UseClips({clip});
    animation->Play("toggle", kStopSameLayer);
    animation->UpdateAnimation(0.1);
    EXPECT_TRUE(arm->IsSelfActive());
    animation->UpdateAnimation(1.0);
    EXPECT_FALSE(arm->IsSelfActive());
    // A clip whose curves all fail to bind samples nothing.
    AnimationClip* lost = RotationClip("lost", 0, 90);
    // Both curves lose their target, so no curve of this clip binds. With the paths intact the arm
    // would move along x.
    lost->GetRotationCurves()[0].path = "Missing";
    lost->GetPositionCurves()[0].path = "Missing";
    lost->ClipWasModified();
    UseClips({lost});
    const Vector3f before = ArmT().GetLocalPosition();
    animation->Play("lost", kStopSameLayer);
    animation->UpdateAnimation(1.5);
    EXPECT_EQ(ArmT().GetLocalPosition(), before);
}

TEST_F(LegacyAnimationTest, QueuedClipsStartWhenWhatTheyWaitForHasAtMostTheirFadeLeft)
{
    AnimationClip* once = RotationClip("once", 0, 90, 1.0f, kWrapOnce);
    AnimationClip* loop = RotationClip("loop", 0, 90, 1.0f, kWrapLoop);
    AnimationClip* next = RotationClip("next", 0, 45, 1.0f, kWrapOnce);
    UseClips({once, loop, next});

    animation->Play("once", kStopSameLayer);
    // Queues a clone of "next" as a state of its own, so the state named "next" is left alone and
    // can be played separately.
    AnimationState* clone = animation->CrossFadeQueued("next", 0.3f, 0, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName().c_str(), "next - Queued Clone");
    EXPECT_STREQ(clone->GetParentName().c_str(), "next");
    int update = 0;
    double now = 0;
    // The bound of 100 ends the test with a failure instead of a hang if the clone is never
    // started.
    while (!clone->GetEnabled() && update < 100)
    {
        now += 0.1;
        animation->UpdateAnimation(now);
        ++update;
    }
    // 1 s left at the start, 0.3 s fade: the first update with ≤ 0.3 s left.
    EXPECT_EQ(update, 7);
    EXPECT_TRUE(animation->GetQueue().empty());

    // Behind a looping state of the layer an entry never starts.
    animation->Stop();
    animation->Play("loop", kStopSameLayer);
    AnimationState* waiting = animation->CrossFadeQueued("next", 0.0f, 0, 0);
    ASSERT_NE(waiting, nullptr);
    // Three seconds, so the looping clip passes its end three times without letting the entry
    // through.
    for (int i = 0; i < 30; ++i)
        animation->UpdateAnimation(now += 0.1);
    EXPECT_FALSE(waiting->GetEnabled());
    EXPECT_EQ(animation->GetQueue().size(), 1u);

    // Stopping everything drops the entry but keeps its clone, stopped.
    const size_t states = animation->GetStates().size();
    animation->Stop();
    EXPECT_TRUE(animation->GetQueue().empty());
    animation->UpdateAnimation(now += 0.1);
    EXPECT_EQ(animation->GetStates().size(), states);
    // A clone that a cross-fade clears from the queue goes in the next update.
    ASSERT_NE(animation->CrossFadeQueued("next", 0.0f, 0, 0), nullptr);
    // The new clone is a state as soon as it is queued, before it plays.
    EXPECT_EQ(animation->GetStates().size(), states + 1);
    animation->CrossFade("loop", 0.0f, kStopSameLayer);
    EXPECT_TRUE(animation->GetQueue().empty());
    // The cross-fade empties the queue at once but the clone's state is removed in this update, so
    // the count drops back here and not earlier.
    animation->UpdateAnimation(now += 0.1);
    EXPECT_EQ(animation->GetStates().size(), states);
}

TEST_F(LegacyAnimationTest, RemovingAClipTakesItsClonesQueueEntriesWithThem)
{
    AnimationClip* loop = RotationClip("loop", 0, 90, 1.0f, kWrapLoop);
    AnimationClip* next = RotationClip("next", 0, 45);
    UseClips({loop, next});
    animation->Play("loop", kStopSameLayer);
    // The clone must still be waiting when its clip is removed, since the queue entry refers to
    // the clone's state.
    ASSERT_NE(animation->CrossFadeQueued("next", 0.2f, 0, 0), nullptr);
    ASSERT_EQ(animation->GetQueue().size(), 1u);
    animation->RemoveClip(*next);
    EXPECT_TRUE(animation->GetQueue().empty());
    // The state of "loop" is left; both "next" and its clone are gone.
    EXPECT_EQ(animation->GetStates().size(), 1u);
    animation->UpdateAnimation(0.5); // under ASan: nothing refers to the freed clone
}

TEST_F(LegacyAnimationTest, PlayingAPlayingStateDoesNotRewindIt)
{
    UseClips({RotationClip("a", 0, 90, 2.0f, kWrapLoop)});
    animation->Play("a", kStopSameLayer);
    animation->UpdateAnimation(0.5);
    // The state is already playing, so its time stays at 0.5. Stop, by contrast, puts it back to
    // 0.
    animation->Play("a", kStopSameLayer);
    EXPECT_NEAR(animation->GetState("a")->GetTime(), 0.5, 1e-9);
    animation->Stop("a");
    EXPECT_EQ(animation->GetState("a")->GetTime(), 0.0);
    EXPECT_FALSE(animation->IsPlaying("a"));
}

TEST_F(LegacyAnimationTest, AddClipReusesTheClipUnderItsOwnNameAndCopiesItUnderAnother)
{
    AnimationClip* walk = RotationClip("walk", 0, 90);
    // The name asked for is the clip's own, so the component refers to the very same object, as
    // the instance ids show.
    animation->AddClip(*walk, "walk", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
    ASSERT_EQ(animation->GetClips().size(), 1u);
    EXPECT_EQ(animation->GetClips()[0].GetInstanceID(), walk->GetInstanceID());
    // A different name needs a clip of that name. The component makes a copy and leaves walk with
    // its own name.
    animation->AddClip(*walk, "run", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
    ASSERT_EQ(animation->GetClips().size(), 2u);
    AnimationClip* run = animation->GetClips()[1];
    ASSERT_NE(run, nullptr);
    EXPECT_NE(run, walk);
    EXPECT_STREQ(run->GetName(), "run");
    // The copy brings its curves along, and the new state plays the copy and not the source.
    EXPECT_EQ(run->GetRotationCurves().size(), 1u);
    ASSERT_NE(animation->GetState("run"), nullptr);
    EXPECT_EQ(animation->GetState("run")->GetClip(), run);
}

TEST_F(LegacyAnimationTest, FailuresLogTheirMessages)
{
    AnimationClip* generic = NewClip("generic", false);
    AnimationClip* legacy = RotationClip("legacy", 0, 90);
    // Opened before the clips are set, because the warning about the clip that is not legacy comes
    // while the states are built.
    LogCapture log;
    UseClips({generic, legacy});
    EXPECT_EQ(animation->GetStates().size(), 1u);
    animation->Play("missing", kStopSameLayer);
    // The generic clip is in the list but got no state, so making it the default leaves nothing to
    // play: the call returns false and logs a plain message, not an error.
    animation->SetClip(generic);
    EXPECT_FALSE(animation->PlayDefaultAnimation(0));
    // A state that belongs to no component, made to show that a cross-fade refuses a state it does
    // not own even though the object itself is valid.
    AnimationState foreign;
    foreign.Init("foreign", nullptr, 0.0, kWrapDefault, false);
    foreign.SetName("foreign");
    animation->CrossFadeState(foreign, 0.0f, 0, true);
    foreign.CleanUp();
    // Whole lists are compared here and below, so an extra or repeated message fails the test as
    // much as a missing one.
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"The AnimationClip 'generic' used by the Animation component 'Root' must be marked as Legacy."}));
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "The animation state missing could not be played because it couldn't be found!\nPlease attach an animation clip with "
                  "the name 'missing' or call this function only for existing animations.",
                  "The animation state foreign could not be played because it is not attached to the animation component!\nYou have to "
                  "provide an animation state that is attached to the same animation component."}));
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Default clip could not be found in attached animations list."}));
}

// Each row sets the state to one time, takes a single step and compares the names of the events
// fired, including their order.
TEST_F(LegacyAnimationTest, EventsFireAlongTheWalkOfEachWrapMode)
{
    struct Case
    {
        const char* label;
        int wrap;
        std::vector<float> events;
        double from, to;
        float speed;
        std::vector<std::string> fired;
    };
    // The end of a step counts: 0 to 0.5 fires the event at 0.5 and not the one at 0.6. A loop
    // from 0.9 to 1.1 fires the event at the end and then the one at 0; run backward from 0.1 to
    // -0.1 it meets 0 first and then 1. A ping-pong turn and a clamped end each fire the event at
    // 1 once.
    const Case cases[] = {
        {"forward from 0", kWrapOnce, {0.0f, 0.5f, 0.6f}, 0.0, 0.5, 1.0f, {"at0", "at0.5"}},
        {"loop over the end", kWrapLoop, {0.0f, 1.0f}, 0.9, 1.1, 1.0f, {"at1", "at0"}},
        {"ping-pong turn", kWrapPingPong, {1.0f}, 0.9, 1.1, 1.0f, {"at1"}},
        {"clamp past the end", kWrapClampForever, {0.5f, 1.0f}, 0.4, 1.6, 1.0f, {"at0.5", "at1"}},
        {"loop backward over the start", kWrapLoop, {0.0f, 0.5f, 1.0f}, 0.1, -0.1, -1.0f, {"at0", "at1"}},
        {"once backward", kWrapOnce, {0.2f, 0.5f}, 0.6, 0.3, -1.0f, {"at0.5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AnimationClip* clip = EventClip("e", c.wrap, c.events);
        UseClips({clip});
        AnimationState* state = animation->GetState("e");
        animation->Play("e", kStopSameLayer);
        state->SetSpeed(c.speed);
        // A first update at clock 0, so that the argument of the next one is the whole step.
        animation->UpdateAnimation(0.0);
        state->SetTime(c.from);
        // Cleared because the update at 0 may already have fired an event at time 0.
        g_Fired.clear();
        // The clock always runs forward; the direction comes from the speed. Going from 0.1 to
        // -0.1 is a step of 0.2 at speed -1.
        animation->UpdateAnimation(std::fabs(c.to - c.from));
        EXPECT_EQ(FiredNames(), c.fired);
        // Taken off the component before it is destroyed, so the next row starts with no trace of
        // this clip.
        animation->RemoveClip(*clip);
        DestroySingleObject(clip);
    }
}

TEST_F(LegacyAnimationTest, AnEventThatStopsTheSpeedPausesTheWalkUntilItResumes)
{
    AnimationClip* clip = EventClip("e", kWrapLoop, {0.2f, 0.4f, 0.6f}, 1.0f);
    UseClips({clip});
    AnimationState* state = animation->GetState("e");
    animation->Play("e", kStopSameLayer);
    g_OnEvent = [state](const AnimationEvent& event, AnimationState*) {
        // Exact comparison works here because the event still holds the same float constant it was
        // given.
        if (event.time == 0.4f)
            state->SetSpeed(0.0f);
    };
    animation->UpdateAnimation(0.5);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"at0.2", "at0.4"}));
    // The step was meant to reach 0.5, but the state is left at the event that stopped it, so the
    // event at 0.6 and the time after 0.4 are not lost.
    EXPECT_NEAR(state->GetWrappedTime(), 0.4f, 1e-6f);
    g_OnEvent = nullptr;
    animation->UpdateAnimation(1.0);
    EXPECT_EQ(g_Fired.size(), 2u) << "paused";
    state->SetSpeed(1.0f);
    // Continues from 0.4 by 0.3 seconds to 0.7. The event at 0.6 fires and the one at 0.4 does not
    // fire a second time.
    animation->UpdateAnimation(1.3);
    EXPECT_EQ(FiredNames(), (std::vector<std::string>{"at0.2", "at0.4", "at0.6"}));
}

// The hook pulls the ground from under the walk while UpdateAnimation is still in it: once by
// removing the clip that owns the events, once by stopping the state, once by trying to destroy
// the component.
TEST_F(LegacyAnimationTest, EventMethodsMayRemoveStopOrDestroyWhatIsBeingWalked)
{
    enum Action
    {
        kRemoveClip,
        kStopState,
        kDestroyComponent,
    };
    for (Action action : {kRemoveClip, kStopState, kDestroyComponent})
    {
        SCOPED_TRACE(int(action));
        AnimationClip* clip = EventClip("e", kWrapLoop, {0.1f, 0.2f, 0.3f});
        UseClips({clip});
        animation->Play("e", kStopSameLayer);
        g_Fired.clear();
        Animation* self = animation;
        // Captures plain pointers by value, so the hook has to be cleared before the clip is
        // destroyed at the end of the pass.
        g_OnEvent = [self, clip, action](const AnimationEvent&, AnimationState* state) {
            if (action == kRemoveClip)
                self->RemoveClip(*clip);
            else if (action == kStopState)
                state->Stop();
            else
                DestroyObjectHighLevel(self, false);
        };
        LogCapture log;
        // One step passes all three events at 0.1, 0.2 and 0.3, so the number fired tells how far
        // the walk got.
        animation->UpdateAnimation(0.5);
        g_OnEvent = nullptr;
        if (action == kDestroyComponent)
        {
            // Immediate destruction is refused inside events: the
            // component is still there and the walk went on.
            EXPECT_EQ(g_Fired.size(), 3u);
            EXPECT_EQ(root->QueryComponentImplementation(CLASS_ID(Animation)), animation);
            EXPECT_EQ(log.Messages(LogType_Error).size(), 3u);
        }
        else
            EXPECT_EQ(g_Fired.size(), 1u) << "the walk ends with the first event";
        // In the first pass the hook has already removed the clip, so this call also covers
        // removing a clip that the component no longer has.
        animation->RemoveClip(*clip);
        DestroySingleObject(clip);
    }
}

// Scripts can pass NaN for fades, weights and speed. The test feeds it to each in turn and asks
// that the updates return and that no event fires.
TEST_F(LegacyAnimationTest, NaNFromScriptsNeitherCrashesNorFiresEvents)
{
    AnimationClip* clip = EventClip("e", kWrapLoop, {0.1f, 0.5f});
    UseClips({clip});
    animation->CrossFade("e", std::nanf(""), kStopSameLayer);
    AnimationState* state = animation->GetState("e");
    EXPECT_TRUE(state->GetEnabled());
    EXPECT_EQ(state->GetWeight(), 1.0f) << "a NaN fade is no fade";
    animation->Blend("e", std::nanf(""), std::nanf(""));
    // Blend was given NaN for both its target weight and its fade, so the weight is put back to 1
    // to keep the state taking part in the updates.
    state->SetWeight(1.0f, false);
    state->SetSpeed(std::nanf(""));
    // A negative layer is accepted as well and must not upset the weighting.
    state->SetLayer(-3);
    animation->UpdateAnimation(0.3);
    // A second update, so that the state also starts a step from whatever time the NaN speed left
    // it with.
    animation->UpdateAnimation(0.6);
    EXPECT_TRUE(g_Fired.empty());
}

// Events passed while the object is inactive are dropped and not saved up: they are not delivered,
// yet the state's event index moves past them.
TEST_F(LegacyAnimationTest, InactiveObjectsReceiveNothingButTheCursorMoves)
{
    AnimationClip* clip = EventClip("e", kWrapOnce, {0.1f, 0.5f}, 1.0f);
    UseClips({clip});
    animation->Play("e", kStopSameLayer);
    root->Deactivate(kNormalDeactivate);
    AnimationState* state = animation->GetState("e");
    // Enabled and weighted by hand after the deactivation, so the update has a state to walk
    // whatever Deactivate did to it.
    state->SetEnabled(true);
    state->SetWeight(1.0f, false);
    animation->UpdateAnimation(0.3);
    EXPECT_TRUE(g_Fired.empty());
    // The step to 0.3 went past the event at 0.1, so the next one due is index 1, at 0.5.
    EXPECT_EQ(state->GetEventIndex(), 1);
}

TEST_F(LegacyAnimationTest, AClipWithTenThousandEventsFiresOnlyWhatTheStepPasses)
{
    std::vector<float> times;
    // Events 0.0001 seconds apart, covering the clip from 0 up to 0.9999.
    for (int i = 0; i < 10000; ++i)
        times.push_back(float(i) / 10000.0f);
    AnimationClip* clip = EventClip("e", kWrapLoop, {}, 1.0f);
    for (float t : times)
        clip->GetEvents().push_back(AnimationEvent{t, "tick", "", PPtr<Object>(), 0, 0, 0});
    // EventClip was called with no times and the events were added afterwards, so the clip is told
    // again that it changed.
    clip->ClipWasModified();
    UseClips({clip});
    animation->Play("e", kStopSameLayer);
    animation->UpdateAnimation(0.0);
    animation->GetState("e")->SetTime(0.5);
    animation->UpdateAnimation(0.01);
    // A step of 0.01 seconds over that spacing passes 100 events. The tolerance of 1 allows for
    // rounding at either end of the step.
    EXPECT_NEAR(double(g_Fired.size()), 100.0, 1.0);
}

TEST_F(LegacyAnimationTest, TheNetworkProviderReadsAndWritesEachState)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr) << "the class initialisation installs it";
    // The clip that is not legacy sits between the two others, so record 1 must go to "b" and not
    // to the second entry of the clip list.
    std::vector<PPtr<AnimationClip>> refs{PPtr<AnimationClip>(RotationClip("a", 0, 90)), PPtr<AnimationClip>(NewClip("generic", false)),
                                          PPtr<AnimationClip>(RotationClip("b", 0, 30, 1.0f, kWrapLoop))};
    LogCapture log;
    // SetClips alone, without the explicit build that UseClips adds: the provider's count has to
    // be right straight away.
    animation->SetClips(refs);
    EXPECT_EQ(provider->GetStateCount(*animation), 2) << "legacy clips only";
    // The second record is disabled but still has a weight and a time, and these must come back
    // too.
    const AnimationStateNetworkRecord in[2] = {{true, 0.25f, 0.75f}, {false, 0.5f, 0.1f}};
    provider->SetStates(*animation, in, 2);
    AnimationStateNetworkRecord out[2];
    provider->GetStates(*animation, out, 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(out[i].enabled, in[i].enabled);
        EXPECT_EQ(out[i].weight, in[i].weight);
        EXPECT_FLOAT_EQ(out[i].time, in[i].time);
    }
    // Confirms by its wrap mode that state 1 is "b", the looping clip.
    EXPECT_EQ(animation->GetStates()[1]->GetWrapMode(), kWrapLoop);
}

// Each row gives the property name to set and the number of curves expected in each list, so a
// curve that lands in the wrong list is caught as well as a missing one.
TEST_F(LegacyAnimationTest, SetCurveFollowsTheTransformGrammar)
{
    struct Case
    {
        int classID;
        const char* attribute;
        bool remove;
        size_t rotations, positions, scales, floats;
        int component; // the component the curve reached, -1 none
        const char* error;
    };
    // The short name localRotation.w reaches the same list as the m_ form. On a RectTransform the
    // position becomes a float curve while the rotation stays a rotation curve. The bad component
    // .q logs an error and still leaves a scale curve behind; the class id -1 logs one and leaves
    // nothing.
    const Case cases[] = {
        {CLASS_ID(Transform), "localRotation.w", false, 1, 0, 0, 0, 3, nullptr},
        {CLASS_ID(Transform), "m_LocalPosition.x", false, 0, 1, 0, 0, 0, nullptr},
        {CLASS_ID(RectTransform), "m_LocalPosition.x", false, 0, 0, 0, 1, -1, nullptr},
        {CLASS_ID(RectTransform), "m_LocalRotation.y", false, 1, 0, 0, 0, 1, nullptr},
        {CLASS_ID(Transform), "m_LocalScale.q", false, 0, 0, 1, 0, -1,
         "Can't assign curve because m_LocalScale.q is not a valid Transform property."},
        {-1, "m_LocalPosition.x", false, 0, 0, 0, 0, -1, "Can't assign curve because the type does not inherit from Component."},
    };
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 5.0f));
    // The second key's value of 7 is what is looked for afterwards in the component named by the
    // attribute.
    curve.AddKey(KeyframeTpl<float>(2.0f, 7.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        AnimationClip* clip = NewClip("edit");
        LogCapture log;
        SetClipCurve(*clip, "Arm", c.classID, nullptr, c.attribute, c.remove ? nullptr : &curve);
        EXPECT_EQ(clip->GetRotationCurves().size(), c.rotations);
        EXPECT_EQ(clip->GetPositionCurves().size(), c.positions);
        EXPECT_EQ(clip->GetScaleCurves().size(), c.scales);
        EXPECT_EQ(clip->GetFloatCurves().size(), c.floats);
        if (c.component >= 0 && c.rotations == 1)
        {
            // Indexes from the address of x, which relies on the components lying one after
            // another; index 3 is w, as in the first row.
            EXPECT_EQ((&clip->GetRotationCurves()[0].curve.GetKey(1).value.x)[c.component], 7.0f);
        }
        if (c.component >= 0 && c.positions == 1)
        {
            EXPECT_EQ((&clip->GetPositionCurves()[0].curve.GetKey(1).value.x)[c.component], 7.0f);
        }
        // A row without an error text expects an empty list, so an unexpected error fails it.
        EXPECT_EQ(log.Messages(LogType_Error), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        DestroySingleObject(clip);
    }

    AnimationClip* clip = NewClip("edit");
    SetClipCurve(*clip, "Arm", CLASS_ID(Transform), nullptr, "m_LocalRotation.x", &curve);
    {
        LogCapture log;
        // A null curve asks for removal. One component cannot be taken out of a rotation, so the
        // call logs an error and the curve stays.
        SetClipCurve(*clip, "Arm", CLASS_ID(Transform), nullptr, "m_LocalRotation.x", nullptr);
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire "
                                            "animation curve with m_LocalRotation."}));
        EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    }
    // Without a component suffix the name means the whole rotation, and this removal goes through.
    SetClipCurve(*clip, "Arm", CLASS_ID(Transform), nullptr, "m_LocalRotation", nullptr);
    EXPECT_TRUE(clip->GetRotationCurves().empty());

    AnimationClip* generic = NewClip("generic", false);
    LogCapture log;
    // The same kind of call that works on a legacy clip is refused here before any curve is added.
    SetClipCurve(*generic, "Arm", CLASS_ID(Transform), nullptr, "m_LocalPosition.x", &curve);
    EXPECT_TRUE(generic->GetPositionCurves().empty());
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"}));
}

// Clearing touches the curves and not the events. An event added at a time already taken goes to
// the front of its equals, so "first" ends up at index 0, ahead of the event put in by EventClip.
TEST_F(LegacyAnimationTest, ClearCurvesKeepsEventsAndAddEventGoesBeforeEqualTimes)
{
    AnimationClip* clip = EventClip("e", kWrapLoop, {0.5f});
    ClearClipCurves(*clip);
    EXPECT_TRUE(clip->GetRotationCurves().empty());
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    AnimationEvent early;
    early.time = 0.5f;
    early.functionName = "first";
    AddClipEvent(*clip, early);
    ASSERT_EQ(clip->GetEvents().size(), 2u);
    EXPECT_STREQ(clip->GetEvents()[0].functionName.c_str(), "first");
}

// Membership in the manager's lists follows the settings: the physics flag controls the physics
// list, and culling by renderers can take the component out of the manager's list altogether.
TEST_F(LegacyAnimationTest, TheManagerUpdatesTheComponentsInItsList)
{
    UseClips({RotationClip("a", 0, 90, 1.0f, kWrapLoop)});
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_FALSE(animation->IsInPhysicsList());
    animation->SetAnimatePhysics(true);
    EXPECT_TRUE(animation->IsInPhysicsList());
    animation->SetAnimatePhysics(false);
    EXPECT_FALSE(animation->IsInPhysicsList());
    animation->SetCullingType(3);
    EXPECT_EQ(animation->GetCullingType(), kCullingBasedOnRenderers);
    // The objects in this scene have no renderer, so under this culling type nothing can keep the
    // component in the list.
    EXPECT_FALSE(animation->IsInManagerList()) << "no renderer below is visible";
    // Back to type 0, and the component must return to the list at once, without an update in
    // between.
    animation->SetCullingType(0);
    EXPECT_TRUE(animation->IsInManagerList());
}
} // namespace legacyanimationtests
