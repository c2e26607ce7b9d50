// The legacy Animation component's update: 1,000 game objects, each with an
// Animation playing a looping clip of three curves (the object's rotation
// and position and its child's rotation), advanced and sampled by one
// manager pass per iteration. The reference, in the same run, is a plain
// loop that steps each object's state, finds the same Hermite segments,
// evaluates and weighs them, writes the same transforms and sends the same
// change notifications.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Animation/PlainStateStep.h"
#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// A named namespace: the unity build joins the benchmark files.
namespace legacyanimationbenchmarks
{
constexpr int kObjects = 1000;
constexpr int kKeys = 5;
constexpr float kLength = 2.0f;
constexpr double kStep = 1.0 / 60.0;

Quaternionf KeyRotation(int k, float axis)
{
    const float half = 0.5f * float(k) * 0.7f;
    const float s = std::sin(half);
    return Quaternionf(s * axis, s * (1.0f - axis), 0.0f, std::cos(half));
}
Vector3f KeyPosition(int k) { return Vector3f(float(k), float(k * k) * 0.1f, -float(k)); }

struct Scene
{
    std::vector<Transform*> roots;
    std::vector<Transform*> children;
    std::vector<Animation*> animations;
    AnimationClip* clip = nullptr;
};

Scene& GetScene()
{
    static Scene scene = [] {
        Scene s;
        StartSceneBenchmarks();
        if (Object::ClassIDToRTTI(CLASS_ID(AnimationClip)) == nullptr)
            AddObjectModelClasses({&RegisterClass_AnimationClip});
        AddObjectModelClasses({&RegisterClass_Animation});
        Animation::InitializeClass();
        s.clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        s.clip->SetName("Sway");
        s.clip->SetLegacy(true);
        s.clip->SetWrapMode(kWrapLoop);
        s.clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        QuaternionCurve own, child;
        child.path = "Arm";
        Vector3Curve position;
        for (int k = 0; k < kKeys; ++k)
        {
            const float t = kLength * float(k) / float(kKeys - 1);
            own.curve.AddKey(KeyframeTpl<Quaternionf>(t, KeyRotation(k, 1.0f)));
            child.curve.AddKey(KeyframeTpl<Quaternionf>(t, KeyRotation(k, 0.0f)));
            position.curve.AddKey(KeyframeTpl<Vector3f>(t, KeyPosition(k)));
        }
        s.clip->GetRotationCurves().push_back(own);
        s.clip->GetRotationCurves().push_back(child);
        s.clip->GetPositionCurves().push_back(position);
        s.clip->ClipWasModified();
        for (int i = 0; i < kObjects; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Mover", "Transform", nullptr);
            Velka::GameObject* arm = CreateGameObject("Arm", "Transform", nullptr);
            arm->QueryComponentTransform()->SetParentInternal(go->QueryComponentTransform());
            arm->TransformParentHasChanged();
            VelkaStr error;
            auto* animation = static_cast<Animation*>(AddComponentWithRequirements(*go, CLASS_ID(Animation), nullptr, &error));
            animation->SetClips({PPtr<AnimationClip>(s.clip)});
            animation->Play("Sway", kStopSameLayer);
            s.roots.push_back(go->QueryComponentTransform());
            s.children.push_back(arm->QueryComponentTransform());
            s.animations.push_back(animation);
        }
        return s;
    }();
    return scene;
}

void UpdateLegacyAnimations(benchmark::State& state)
{
    Scene& scene = GetScene();
    double now = 0;
    for (auto _ : state)
    {
        now += kStep;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(now);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(UpdateLegacyAnimations);

// The same arithmetic by hand: the segment under the looped time, the cubic
// Hermite of each component, the sign-aligned, normalised rotation.
template<class T, int N>
void EvaluateSegment(const AnimationCurveTpl<T>& curve, float t, float* out)
{
    int i = 0;
    while (i + 2 < curve.GetKeyCount() && curve.GetKey(i + 1).time <= t)
        ++i;
    const KeyframeTpl<T>& a = curve.GetKey(i);
    const KeyframeTpl<T>& b = curve.GetKey(i + 1);
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    const float* va = &a.value.x;
    const float* vb = &b.value.x;
    const float* ma = &a.outSlope.x;
    const float* mb = &b.inSlope.x;
    for (int c = 0; c < N; ++c)
        out[c] = h00 * va[c] + h10 * dt * ma[c] + h01 * vb[c] + h11 * dt * mb[c];
}

Quaternionf Normalised(const float* q)
{
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
}

// Each object's state stepped as the component steps it (its own delta and
// speed, the loop wrap, the weight test), its blend weight normalised over the
// object's one state, and the segments evaluated at the wrapped time.
void PlainHermiteReference(benchmark::State& state)
{
    Scene& scene = GetScene();
    const AnimationCurveQuat& own = scene.clip->GetRotationCurves()[0].curve;
    const AnimationCurveQuat& child = scene.clip->GetRotationCurves()[1].curve;
    const AnimationCurveVec3& position = scene.clip->GetPositionCurves()[0].curve;
    struct Plain
    {
        double time, last;
        float wrapped, weight, speed;
    };
    std::vector<Plain> states(size_t(kObjects), Plain{0.0, 0.0, 0.0f, 1.0f, 1.0f});
    double now = 0;
    for (auto _ : state)
    {
        now += kStep;
        for (int i = 0; i < kObjects; ++i)
        {
            Plain& s = states[size_t(i)];
            StepPlainState(now, s.last, s.speed, s.time, s.wrapped, [](double time, float provisional) {
                return provisional >= kLength || provisional < 0.0f ? float(std::fmod(time, double(kLength))) : provisional;
            });
            if (!(s.weight > 0.0001f))
                continue;
            const float weight = s.weight / s.weight;
            float q[4], c[4], p[3];
            EvaluateSegment<Quaternionf, 4>(own, s.wrapped, q);
            EvaluateSegment<Quaternionf, 4>(child, s.wrapped, c);
            EvaluateSegment<Vector3f, 3>(position, s.wrapped, p);
            for (int k = 0; k < 4; ++k)
            {
                q[k] *= weight;
                c[k] *= weight;
            }
            Transform& root = *scene.roots[size_t(i)];
            root.SetLocalRotationWithoutNotification(Normalised(q));
            root.SetLocalPositionWithoutNotification(Vector3f(p[0] * weight, p[1] * weight, p[2] * weight));
            scene.children[size_t(i)]->SetLocalRotationWithoutNotification(Normalised(c));
            root.SendTransformChanged(kCurvePositionChanged | kCurveRotationChanged);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(PlainHermiteReference);
} // namespace legacyanimationbenchmarks
