// Building avatars at run time from a 60-bone hierarchy: the 24 human body
// bones with three extra bones below each limb bone, under a root and an
// armature. The humanoid build maps the body bones; the generic build of the
// same hierarchy is the same run's reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace avatarbenchmarks
{
const bool kAvatarClass = AddSceneBenchmarkClass(CLASS_ID(Avatar), &Avatar::PRODUCE, int(sizeof(Avatar)));

Vector3f BoneOffset(int bone)
{
    const std::string name = human::kBodyBoneName[bone];
    const float side = name.rfind("Left", 0) == 0 ? -1.0f : (name.rfind("Right", 0) == 0 ? 1.0f : 0.0f);
    if (name.find("Leg") != std::string::npos || name.find("Foot") != std::string::npos)
        return Vector3f(name.find("Upper") != std::string::npos ? 0.1f * side : 0, -0.4f, 0);
    if (name.find("Toes") != std::string::npos || name.find("Eye") != std::string::npos || name == "Jaw")
        return Vector3f(0.03f * side, 0.02f, 0.1f);
    if (side != 0)
        return Vector3f(0.25f * side, 0, 0);
    return Vector3f(0, bone == human::kHips ? 1.0f : 0.15f, 0);
}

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
            const int parent = human::BodyBoneParent(b);
            body[b] = Node(human::kBodyBoneName[b], parent < 0 ? armature : body[parent], BoneOffset(b));
            HumanBoneMapping m;
            m.m_HumanBoneName = human::kBodyBoneName[b];
            m.m_TransformName = human::kBodyBoneName[b];
            description.m_HumanBoneMappings.push_back(m);
            ++bones;
        }
        for (int b = 0; b < human::kLastBone && bones < 60; ++b)
        {
            const std::string name = human::kBodyBoneName[b];
            if (name.rfind("Left", 0) != 0 && name.rfind("Right", 0) != 0)
                continue;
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

void Build(benchmark::State& state, AvatarType type)
{
    Hierarchy& h = Shared();
    for (auto _ : state)
    {
        auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
        const VelkaStr error = AvatarBuilder::BuildAvatar(*avatar, *h.root, h.description, type, true, false);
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
