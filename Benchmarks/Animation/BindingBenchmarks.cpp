// Legacy curve binding and state updates. BindCurveKeys: 500 curves (a
// position, rotation or scale curve of each of 200 transforms, some
// transforms with two or three) de-duplicated into a key set and bound over a
// 200-transform hierarchy, against a plain loop that finds the same
// transforms by walking the path strings, hashing each name and comparing it
// with the children's, and picks the field by name. WrapTime plus
// UpdateFading: 10,000 looping states with a running fade, against a plain
// loop of the same per-state step (wrap by mode, end fade-out, fade and its
// stop) over an array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/Animation/PlainStateStep.h"
#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// A named namespace: the unity build joins the benchmark files.
namespace bindingbenchmarks
{
// Times two parts of the legacy animation path, each next to a hand-written loop. Both binding
// benchmarks take their keys from GetHierarchy, which builds the transforms on first use and
// returns the same ones afterwards. The two state benchmarks advance a simulated clock by 1/60 s
// per iteration and start from the same times, weights and fade rate, so their loops do comparable
// work. Setup runs before the timed loops.
constexpr int kTransforms = 200;
constexpr int kCurves = 500;
constexpr int kStates = 10000;
const char* const kAttributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale"};

struct Hierarchy
{
    Transform* root = nullptr;
    std::vector<std::string> paths; // one per transform below the root
    std::vector<CurveKey> keys;
};

// 20 chains of 10 transforms below the root: "Bone3/Bone3_1/Bone3_2/…".
Hierarchy& GetHierarchy()
{
    static Hierarchy h;
    // A set root marks the hierarchy as built, so later calls skip everything below.
    if (h.root != nullptr)
        return h;
    StartSceneBenchmarks();
    Velka::GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    h.root = root->QueryComponentTransform();
    for (int chain = 0; chain < kTransforms / 10; ++chain)
    {
        Transform* parent = h.root;
        std::string path;
        for (int depth = 0; depth < 10; ++depth)
        {
            // Chain 3 gives Bone3 at depth 0 and Bone3_2 at depth 2. No two transforms share a
            // name, so a path segment has one match at most.
            const std::string name =
                depth == 0 ? "Bone" + std::to_string(chain) : "Bone" + std::to_string(chain) + "_" + std::to_string(depth);
            Velka::GameObject* go = CreateGameObject(name.c_str(), "Transform", nullptr);
            Transform* t = go->QueryComponentTransform();
            t->SetParentInternal(parent);
            go->TransformParentHasChanged();
            path = path.empty() ? name : path + "/" + name;
            h.paths.push_back(path);
            parent = t;
        }
    }
    // Clips keep each curve's hash once computed; so do these keys.
    for (int i = 0; i < kCurves; ++i)
    {
        // Paths repeat every 200 keys and the attribute moves on with each pass: key 50 is the
        // position of path 50, key 250 its rotation, key 450 its scale. The last pass has 100
        // keys, so only the first 100 transforms get a scale curve. All 500 pairs differ, so the
        // set meets no duplicates. The paths list no longer grows here, so the c_str() pointers
        // stay valid.
        h.keys.emplace_back(h.paths[size_t(i % kTransforms)].c_str(), CLASS_ID(Transform), kAttributes[(i / kTransforms) % 3]);
        h.keys.back().ComputeHash();
    }
    return h;
}

void BindCurveKeysOver200Transforms(benchmark::State& state)
{
    Hierarchy& h = GetHierarchy();
    CurveTargetArray targets;
    std::vector<Transform*> roots;
    for (auto _ : state)
    {
        // The set is built anew inside the timed loop, so preparing it and inserting the keys
        // count towards the result. The targets and roots arrays live outside and are passed in
        // again each time.
        CurveKeySet set;
        set.Prepare();
        for (const CurveKey& key : h.keys)
            set.Insert(key);
        uint32_t mask = 0;
        BindCurveKeys(set, *h.root, targets, roots, mask);
        benchmark::DoNotOptimize(targets[0].targetPtr);
        benchmark::DoNotOptimize(mask);
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(BindCurveKeysOver200Transforms);

// Takes a half-open range so that a path segment is hashed in place, without a copy or terminator.
// The value wraps modulo 2^32. B0 gives 66 * 31 + 48 = 2094, and an empty range gives 0.
uint32_t HashName(const char* begin, const char* end)
{
    uint32_t h = 0;
    // The cast to unsigned char keeps bytes above 127 from being sign-extended where char is
    // signed.
    for (const char* c = begin; c != end; ++c)
        h = h * 31u + uint32_t(static_cast<unsigned char>(*c));
    return h;
}

void BindCurveKeysPlainPathWalkReference(benchmark::State& state)
{
    Hierarchy& h = GetHierarchy();
    std::vector<void*> found(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurves; ++i)
        {
            const CurveKey& key = h.keys[size_t(i)];
            Transform* t = h.root;
            const char* p = key.path;
            // One pass handles one path segment. For Bone3/Bone3_1 the first pass ends at the
            // slash and p moves past it; the second ends at the terminator, where p then points,
            // and the loop stops. A segment without a matching child makes t null and ends the
            // walk too.
            while (t != nullptr && *p != '\0')
            {
                const char* slash = strchr(p, '/');
                const char* end = slash != nullptr ? slash : p + strlen(p);
                const uint32_t wanted = HashName(p, end);
                Transform* next = nullptr;
                // Stops at the first child whose hash matches. The root has 20 children to try; a
                // transform further down has one or none.
                for (int c = 0; c < t->GetChildrenCount() && next == nullptr; ++c)
                {
                    Transform& child = t->GetChild(c);
                    const char* name = child.GetName();
                    if (HashName(name, name + strlen(name)) == wanted)
                        next = &child;
                }
                t = next;
                p = slash != nullptr ? slash + 1 : end;
            }
            // Stays null when the walk found no transform or the attribute is none of the three.
            void* field = nullptr;
            if (t != nullptr)
            {
                // The getters return references, so the addresses taken are those of the fields
                // themselves; const_cast only fits them to the element type of found.
                if (strcmp(key.attribute, "m_LocalPosition") == 0)
                    field = const_cast<Vector3f*>(&t->GetLocalPosition());
                else if (strcmp(key.attribute, "m_LocalRotation") == 0)
                    field = const_cast<Quaternionf*>(&t->GetLocalRotation());
                else if (strcmp(key.attribute, "m_LocalScale") == 0)
                    field = const_cast<Vector3f*>(&t->GetLocalScale());
            }
            found[size_t(i)] = field;
        }
        // Together these two calls make the compiler treat the contents of found as read, so the
        // stores cannot be dropped.
        benchmark::DoNotOptimize(found.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(BindCurveKeysPlainPathWalkReference);

AnimationClip* GetClip()
{
    // The lambda runs once, at the first call, and adds the class before Produce is asked for a
    // clip.
    static AnimationClip* clip = [] {
        StartSceneBenchmarks();
        AddObjectModelClasses({&RegisterClass_AnimationClip});
        auto* c = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        c->AwakeFromLoad(kDefaultAwakeFromLoad);
        FloatCurve curve;
        curve.attribute = "m_Value";
        curve.classID = CLASS_ID(Transform);
        // The keys at 0 s and 1 s span one second, the range the plain reference uses as start and
        // stop.
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
        c->GetFloatCurves().push_back(curve);
        // The curve went straight into the clip's list, so the clip is told about the change
        // afterwards.
        c->ClipWasModified();
        return c;
    }();
    return clip;
}

void WrapTimeAndUpdateFading(benchmark::State& state)
{
    AnimationClip* clip = GetClip();
    // Each state is its own heap object, so the timed loop follows a pointer per state, unlike the
    // flat array of the reference.
    std::vector<std::unique_ptr<AnimationState>> states;
    for (int i = 0; i < kStates; ++i)
    {
        states.push_back(std::make_unique<AnimationState>());
        AnimationState& s = *states.back();
        s.Init("s", clip, 0.0, kWrapLoop, false);
        // Start times run from 0 to 0.9999 s, spread evenly over the one-second loop, so the
        // states do not all wrap in the same frame.
        s.SetTime(0.0001 * i);
        s.SetWeight(0.0f, false);
        // A long fade that never ends while the benchmark runs.
        s.SetWeightTarget(1.0f, 1.0e6f, false);
    }
    double now = 0.0;
    for (auto _ : state)
    {
        now += 1.0 / 60.0;
        for (std::unique_ptr<AnimationState>& s : states)
            s->UpdateAnimation(now);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(states[0]->GetWeight());
    state.SetItemsProcessed(state.iterations() * kStates);
    for (std::unique_ptr<AnimationState>& s : states)
        s->CleanUp();
}
BENCHMARK(WrapTimeAndUpdateFading);

// The same step by hand over a plain array: each state's own delta from its
// last update, its speed, the wrap by mode, the end fade-out of the clamping
// modes and the running fade with its stop at the target.
void WrapTimeAndFadingPlainReference(benchmark::State& state)
{
    enum Mode : int
    {
        kDefault = 0,
        kOnce = 1,
        kLoop = 2,
        kPingPong = 4,
        kClamp = 8
    };
    struct Plain
    {
        // time runs on without wrapping, in double; wrapped holds the same moment folded by the
        // mode.
        double time, last;
        float wrapped, weight, speed, fadeSpeed, targetWeight, fadeOutLength;
        int mode;
        bool enabled, fading, stopWhenFaded, autoFadeOutBegun;
    };
    std::vector<Plain> states(kStates);
    // The values must follow the order of the fields above. fadeSpeed is the weight to cover
    // divided by the fade length, (1 - 0) / 1.0e6 = 1.0e-6 per second, matching the
    // SetWeightTarget call of the other benchmark.
    for (int i = 0; i < kStates; ++i)
        states[size_t(i)] = {0.0001 * i, 0.0, float(0.0001 * i), 0.0f, 1.0f, 1.0e-6f, 1.0f, 0.0f, kLoop, true, true, false, false};
    const float start = 0.0f, stop = 1.0f;
    // Clearing enabled makes the loop skip the state from the next frame on. Its weight and last
    // update time stay as they are.
    auto stopState = [start](Plain& s) {
        s.enabled = s.fading = s.stopWhenFaded = s.autoFadeOutBegun = false;
        s.time = 0.0;
        s.wrapped = start;
    };
    double now = 0.0;
    for (auto _ : state)
    {
        now += 1.0 / 60.0;
        for (Plain& s : states)
        {
            if (!s.enabled)
                continue;
            const int mode = s.mode;
            // The callback gets the running time and a provisional wrapped value and returns the
            // final one. The delta that comes back drives the fade below.
            const float delta = StepPlainState(now, s.last, s.speed, s.time, s.wrapped, [=](double time, float provisional) {
                switch (mode)
                {
                case kLoop:
                    // fmod runs only when the provisional value has left the range from 0 up to 1:
                    // a time of 2.25 folds to 0.25.
                    return provisional >= stop || provisional < start ? float(start + std::fmod(time - start, double(stop - start)))
                                                                      : provisional;
                case kOnce:
                case kClamp: return float(std::min(std::max(time, double(start)), double(stop)));
                case kPingPong:
                {
                    // x is the position in a there-and-back cycle two lengths long. Time 1.25
                    // gives 1 - |1.25 - 1| = 0.75, on the way back, while 0.25 stays 0.25.
                    const float x = std::fmod(float(time) - start, 2.0f * (stop - start));
                    return start + (stop - start) - std::fabs(x - (stop - start));
                }
                default: return provisional;
                }
            });
            // autoFadeOutBegun keeps the fade-out from being started again on each later frame.
            // All states here loop, so only the test itself is paid for.
            if ((s.mode == kDefault || s.mode == kOnce) && !s.autoFadeOutBegun && float(s.time - double(stop - s.fadeOutLength)) > 0.0f)
            {
                s.fading = s.stopWhenFaded = s.autoFadeOutBegun = true;
                s.targetWeight = 0.0f;
                // The rate brings the weight to 0 in fadeOutLength seconds: 0.5 over 0.25 s gives
                // -2 per second. Lengths up to 0.001 avoid the division, which zero would break,
                // and use a rate that finishes within a 1/60 s frame.
                s.fadeSpeed = s.fadeOutLength > 0.001f ? -s.weight / s.fadeOutLength : -s.weight * 100000.0f;
            }
            if (!s.fading)
                continue;
            s.weight += s.fadeSpeed * delta;
            // The direction of the fade decides which side counts as past the target. A rising
            // weight of 0.99 that gains 0.02 reaches 1.01 and is set back to exactly 1.
            if ((s.fadeSpeed > 0.0f && s.weight > s.targetWeight) || (s.fadeSpeed <= 0.0f && s.weight < s.targetWeight))
            {
                s.weight = s.targetWeight;
                s.fading = false;
                if (s.stopWhenFaded)
                    stopState(s);
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(states[0].weight);
    state.SetItemsProcessed(state.iterations() * kStates);
}
BENCHMARK(WrapTimeAndFadingPlainReference);
} // namespace bindingbenchmarks
