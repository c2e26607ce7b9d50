// Building avatars at run time from a 60-bone hierarchy: the 24 human body
// bones with three extra bones below each limb bone, under a root and an
// armature. The humanoid build maps the body bones; the generic build of the
// same hierarchy is the same run's reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace avatarbenchmarks
{
// Times building avatars from a bone hierarchy and, in the second namespace, writing evaluated
// values into transforms. Each namespace keeps its scene in a function static that the first
// caller builds, so the two benchmarks of a pair work on the same objects and setup stays outside
// the timed loops. The avatar pair differs only in the type passed to Build. The write pair fills
// the same value arrays with the timer paused, then stores them either through the value bindings
// or child by child through the setters.
const bool kAvatarClass = AddSceneBenchmarkClass(CLASS_ID(Avatar), &Avatar::PRODUCE, int(sizeof(Avatar)));

// A null parent leaves the new object without one. The position is set after parenting, so it is
// an offset from that parent.
Velka::GameObject* Node(const std::string& name, Velka::GameObject* parent, const Vector3f& position)
{
    Velka::GameObject* go = CreateGameObject(name.c_str(), "Transform", nullptr);
    if (parent != nullptr)
        go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform(), Transform::kLocalPositionStays);
    go->QueryComponentTransform()->SetLocalPosition(position);
    return go;
}

struct Hierarchy
{
    // bones leaves out the root and the armature; it counts the body bones and the extras below
    // them.
    Velka::GameObject* root = nullptr;
    HumanDescription description;
    int bones = 0;

    Hierarchy()
    {
        StartSceneBenchmarks();
        root = Node("Root", nullptr, Vector3f(0, 0, 0));
        Velka::GameObject* armature = Node("Armature", root, Vector3f(0, 0, 0));
        std::vector<Velka::GameObject*> body(human::kLastBone, nullptr);
        for (int b = 0; b < human::kLastBone; ++b)
        {
            // A negative parent means the bone hangs from the armature. Otherwise body[parent]
            // must already be filled: a bone numbered ahead of its parent would pass null to Node
            // and end up outside the hierarchy.
            const int parent = human::BodyBoneParent(b);
            body[b] = Node(human::kBodyBoneName[b], parent < 0 ? armature : body[parent], FixtureBodyBoneOffset(b));
            // The scene objects carry the human bone names, so every mapping pairs a name with
            // itself.
            HumanBoneMapping m;
            m.m_HumanBoneName = human::kBodyBoneName[b];
            m.m_TransformName = human::kBodyBoneName[b];
            description.m_HumanBoneMappings.push_back(m);
            ++bones;
        }
        // The extras stop at 60 bones in all. With 24 body bones there is room for 36, used up
        // once twelve Left or Right bones have three each.
        for (int b = 0; b < human::kLastBone && bones < 60; ++b)
        {
            const std::string name = human::kBodyBoneName[b];
            // rfind from position 0 can match only at the start: LeftHand passes, while Head gives
            // npos and is skipped.
            if (name.rfind("Left", 0) != 0 && name.rfind("Right", 0) != 0)
                continue;
            // The extras are siblings under body[b], at x = 0, 0.01 and 0.02. They get no entry in
            // the description, so the humanoid build meets them as unmapped bones.
            for (int k = 0; k < 3 && bones < 60; ++k, ++bones)
                Node(name + " Twist " + std::to_string(k), body[b], Vector3f(0.01f * float(k), 0, 0));
        }
    }
};

Hierarchy& Shared()
{
    static Hierarchy hierarchy;
    return hierarchy;
}

// The timed part covers producing the avatar object, the build and the destruction. Destroying it
// each time keeps avatars from piling up over the iterations.
void Build(benchmark::State& state, AvatarType type)
{
    Hierarchy& h = Shared();
    for (auto _ : state)
    {
        auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
        const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *h.root, h.description, type, true, false);
        // An error text or an invalid avatar marks the run as skipped, so a failed build is not
        // reported as a time.
        if (!error.empty() || !avatar->IsValid())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(avatar->GetAsset());
        DestroySingleObject(avatar);
    }
    state.counters["bones"] = h.bones;
}

void BM_BuildHumanoidAvatar60(benchmark::State& state) { Build(state, kHumanoid); }
void BM_BuildGenericAvatar60Reference(benchmark::State& state) { Build(state, kGeneric); }
BENCHMARK(BM_BuildHumanoidAvatar60);
BENCHMARK(BM_BuildGenericAvatar60Reference);
} // namespace avatarbenchmarks

// Writing evaluated transforms back: 100 animators of 100 animated children
// each (position and rotation), through the value binding and one
// notification pass per animator, against the same locals set through the
// transform's notifying setters.
namespace writebenchmarks
{
constexpr int kAnimators = 100;
constexpr int kTransforms = 100;

// The result serves both as the object's name and as the curve path that gets hashed. The longest
// one here, B99, takes four bytes with its terminator.
std::string ChildName(int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "B%d", i);
    return name;
}

// The reference finds children by comparing this hash with the layout's m_ID, so both sides need
// the same ComputeCRC32 of the same path.
GenericBinding Curve(const std::string& path, UInt32 attribute)
{
    GenericBinding b;
    b.path = ComputeCRC32(path.c_str());
    b.attribute = attribute;
    b.classID = 4;
    return b;
}

// The binding set is built once from one clip; each animator then gets a binding and a value array
// of its own. All of them are made from allocator, which lives as long as the struct.
struct Animators
{
    RuntimeAllocator allocator;
    ChainedBlobAllocator store;
    std::vector<GenericBinding> bindings;
    ControllerBindingSet* set = nullptr;
    struct One
    {
        Transform* root;
        std::vector<Transform*> children;
        AnimatorValueBinding* binding;
        ValueArray* values;
    };
    std::vector<One> animators;

    Animators()
    {
        StartSceneBenchmarks();
        // Two bindings per child, 200 in all. The list is complete before its data pointer goes
        // into the clip below, since a later push_back could move it.
        for (int i = 0; i < kTransforms; ++i)
            for (UInt32 attribute : {1u, 2u})
                bindings.push_back(Curve(ChildName(i), attribute));
        FixtureMuscleClip d;
        d.denseFrameCount = 1;
        // Seven floats per child, three for the position and four for the quaternion, make 700
        // curves. One frame then needs 700 samples; zeros will do because Fill supplies the values
        // that are written.
        d.denseCurveCount = kTransforms * 7;
        d.denseSamples.assign(size_t(d.denseCurveCount), 0.0f);
        BindingSetClip clip;
        clip.muscle = BuildFixtureMuscleClip(d, store);
        clip.bindings = bindings.data();
        clip.bindingCount = UInt32(bindings.size());
        set = CreateClipBindingSet(&clip, 1, allocator);
        for (int a = 0; a < kAnimators; ++a)
        {
            One one;
            // The children sit directly under the root, so a child's path is just its name, which
            // is what Curve hashed. They are made before the binding, which is given the root to
            // start from.
            Velka::GameObject* root = avatarbenchmarks::Node("Animator", nullptr, Vector3f(0, 0, 0));
            one.root = root->QueryComponentTransform();
            for (int i = 0; i < kTransforms; ++i)
                one.children.push_back(avatarbenchmarks::Node(ChildName(i), root, Vector3f(0, 0, 0))->QueryComponentTransform());
            one.binding = CreateAnimatorValueBinding(*set, *one.root, nullptr, nullptr, false, allocator);
            // The array takes its layout from the binding's defaults, while Fill indexes it by the
            // set's layout, so the slots of the two have to agree.
            one.values = CreateValueArray(*one.binding->m_Defaults->m_ValueArrayConstant, allocator);
            animators.push_back(one);
        }
    }

    // Slot i of each type belongs to child "B<i>": the set orders by path hash.
    void Fill(float t)
    {
        // m_Index counts within a type, so slot 7 exists in both arrays. With t = 0.01, position
        // slot 7 becomes (0.01, 7, 0). The quaternion has length 1 for any t, because the squares
        // of sin t and cos t add up to 1.
        const ValueArrayConstant& layout = *set->m_AnimationSet->m_ValueArrayConstant;
        for (One& one : animators)
            for (const ValueConstant& v : layout.m_ValueArray)
                if (v.m_Type == kPositionType)
                    one.values->m_PositionValues[v.m_Index] = math::float4(t, float(v.m_Index), 0, 0);
                else if (v.m_Type == kQuaternionType)
                    one.values->m_QuaternionValues[v.m_Index] = math::float4(0, std::sin(t), 0, std::cos(t));
    }
};

Animators& Shared()
{
    static Animators animators;
    return animators;
}

void BM_WriteTransformValues100x100(benchmark::State& state)
{
    Animators& s = Shared();
    float t = 0;
    for (auto _ : state)
    {
        // t grows with each iteration, so the writes carry new values instead of storing the same
        // ones again.
        state.PauseTiming();
        s.Fill(t += 0.01f);
        state.ResumeTiming();
        for (Animators::One& one : s.animators)
        {
            WriteTransformValues(*one.binding, *one.values, one.root);
            SendTransformChanged(*one.root);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnimators * kTransforms);
}

// The same locals from the same value arrays, each child found directly.
void BM_WriteTransformValues100x100Reference(benchmark::State& state)
{
    Animators& s = Shared();
    const ValueArrayConstant& layout = *s.set->m_AnimationSet->m_ValueArrayConstant;
    // Slots follow the layout's order, so the map to child numbers is worked out before timing
    // starts. Only position entries are matched; the loop below uses the same slot for the
    // rotation, which relies on both types listing the children in the same order.
    std::vector<int> childOfSlot(kTransforms);
    for (const ValueConstant& v : layout.m_ValueArray)
        for (int i = 0; i < kTransforms; ++i)
            if (v.m_Type == kPositionType && v.m_ID == ComputeCRC32(ChildName(i).c_str()))
                childOfSlot[v.m_Index] = i;
    float t = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.Fill(t += 0.01f);
        state.ResumeTiming();
        for (Animators::One& one : s.animators)
            for (int k = 0; k < kTransforms; ++k)
            {
                Transform& child = *one.children[size_t(childOfSlot[size_t(k)])];
                const math::float4& p = one.values->m_PositionValues[size_t(k)];
                const math::float4 q = math::QuatNormalize(one.values->m_QuaternionValues[size_t(k)]);
                child.SetLocalPosition(Vector3f(p.x, p.y, p.z));
                child.SetLocalRotation(Quaternionf(q.x, q.y, q.z, q.w));
            }
    }
    state.SetItemsProcessed(state.iterations() * kAnimators * kTransforms);
}
BENCHMARK(BM_WriteTransformValues100x100);
BENCHMARK(BM_WriteTransformValues100x100Reference);
} // namespace writebenchmarks
