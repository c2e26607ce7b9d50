// A game object loaded from a file with a crowd of script components: the
// supported-messages mask it ends with is the OR of its scripts' messages
// whatever the mix and order, also after the mask was cleared, and engine messages
// reach every component that takes them. A table of mixes, each repeated
// over many components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
struct MaskCase
{
    const char* label;
    std::vector<const char*> classes; // repeated in this order over the components
    uint32_t mask;
};

constexpr int kComponents = 1500;
constexpr SInt64 kGameObject = 10;
constexpr SInt64 kTransform = 11;
constexpr SInt64 kFirstScript = 100;
constexpr SInt64 kFirstBehaviour = 1000;

class ScriptMessageMaskTests : public ScriptComponentFixture, public ::testing::WithParamInterface<MaskCase>
{
};

TEST_P(ScriptMessageMaskTests, LoadedCrowdHasTheUnionOfItsScriptsMessages)
{
    const MaskCase& mix = GetParam();
    SceneFileFixture fixture(false, true);
    for (size_t s = 0; s < mix.classes.size(); ++s)
    {
        StoredMonoScript script;
        script.name = mix.classes[s];
        script.className = mix.classes[s];
        script.nameSpace = "Callbacks";
        script.assemblyName = "Assembly-CSharp.dll";
        AddMonoScriptToDescription(fixture.Description(), kFirstScript + SInt64(s), script);
    }
    StoredGameObject go;
    go.localID = kGameObject;
    go.name = "crowd";
    go.components = {{CLASS_ID(Transform), kTransform}};
    for (int c = 0; c < kComponents; ++c)
        go.components.emplace_back(CLASS_ID(MonoBehaviour), kFirstBehaviour + c);
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kTransform;
    transform.gameObject = kGameObject;
    fixture.Add(transform);
    for (int c = 0; c < kComponents; ++c)
    {
        StoredMonoBehaviour behaviour;
        behaviour.localID = kFirstBehaviour + c;
        behaviour.gameObject = kGameObject;
        behaviour.script = kFirstScript + SInt64(size_t(c) % mix.classes.size());
        AddMonoBehaviourToDescription(fixture.Description(), behaviour);
    }

    TemporaryFolder folder("velka-message-mask");
    LogCapture log;
    const std::map<int64_t, int> loadedIDs = ScriptComponentTest::LoadSceneFile(fixture, folder.PathOf("crowd.assets"));
    ASSERT_EQ(loadedIDs.count(kGameObject), 1u);
    m_Made.push_back(loadedIDs.at(kGameObject));
    auto* loaded = dynamic_cast<Velka::GameObject*>(Object::IDToPointer(m_Made.back()));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), kComponents + 1);
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{});

    EXPECT_EQ(loaded->GetSupportedMessages(), mix.mask);
    loaded->SetSupportedMessagesDirty();
    EXPECT_EQ(loaded->GetSupportedMessages(), mix.mask) << "the mask differs from a recount";

    // A behaviour with messages of its own that wakes while the mask has
    // been cleared brings back the whole union, not only its own share.
    for (int c = 1; c <= kComponents; ++c)
        if (std::string(mix.classes[size_t(c - 1) % mix.classes.size()]) != "Empty")
        {
            MonoBehaviour* behaviour = ToMonoBehaviour(loaded->GetComponentPtrAtIndex(c));
            ASSERT_NE(behaviour, nullptr);
            loaded->InvalidateSupportedMessages();
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(loaded->GetSupportedMessages(), mix.mask) << "after a cleared mask";
            break;
        }

    // Every script component of a class that takes the message gets it.
    size_t takers = 0;
    for (size_t c = 0; c < size_t(kComponents); ++c)
        if (std::string(mix.classes[c % mix.classes.size()]) == "Messages")
            ++takers;
    log.Clear();
    MessageData none;
    loaded->SendMessageAny(kOnWillRenderObject, none);
    EXPECT_EQ(ScriptComponentTest::Journal(log).size(), takers);
}

INSTANTIATE_TEST_SUITE_P(Mixes, ScriptMessageMaskTests,
                         ::testing::Values(MaskCase{"none", {"Empty"}, 0}, MaskCase{"one", {"StaysInContact"}, 0x1},
                                           MaskCase{"late", {"Empty", "Empty", "Empty", "Messages"}, 0x10},
                                           MaskCase{"contact", {"EntersContact", "Empty", "StaysInContact"}, 0x203},
                                           MaskCase{"all", {"Animated", "Messages", "EntersContact", "StaysInContact", "Empty"}, 0x3d3}),
                         [](const ::testing::TestParamInfo<MaskCase>& param) { return std::string(param.param.label); });
} // namespace
