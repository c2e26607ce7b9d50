// The load-time repair pass over hierarchies that reach beyond the load:
// the father walks of the loaded transforms go on through transforms that
// were there before, and a cycle up there is broken all the same.
#include "Runtime/Scene/LoadedObjectsRepair.h"
#include "Runtime/Scene/Tests/TransformTestSupport.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

namespace
{
using LoadedObjectsRepair = TransformTest;
} // namespace

TEST_F(LoadedObjectsRepair, FatherCyclesAboveTheLoadAreBrokenAtTheLinkThatClosesThem)
{
    // chain[0] is the loaded transform's father, chain[i + 1] the father of
    // chain[i]; the top one's father is made chain[10] behind the back of
    // SetParent. Far more transforms than the load holds are walked.
    constexpr int kChain = 40;
    std::vector<Transform*> chain;
    for (int i = 0; i < kChain; ++i)
        chain.push_back(Node(("up" + std::to_string(i)).c_str(), nullptr, false));
    for (int i = kChain - 1; i > 0; --i)
        chain[size_t(i - 1)]->SetParent(chain[size_t(i)], Transform::kLocalPositionStays);
    Transform* loaded = Node("loaded", chain[0], false);
    Transform* loadedRoot = Node("loaded root", nullptr, false);
    Transform* top = chain.back();
    Transform* closing = chain[10];
    top->GetParentPtrInternal() = closing;
    closing->GetChildrenInternal().push_back(top);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    queue.Add(loadedRoot->GetGameObject());
    queue.Add(*loadedRoot);
    queue.Add(loaded->GetGameObject());

    LogCapture log;
    CheckLoadedSceneObjects(queue);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"CheckConsistency: Transform is its own ancestor; removed the link to its parent"});
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_EQ(closing->GetChildrenCount(), 1);
    EXPECT_EQ(&loaded->GetRoot(), top);
    EXPECT_EQ(loaded->GetParent(), chain[0]);
    EXPECT_EQ(loadedRoot->GetParent(), nullptr);
    EXPECT_EQ(&loaded->GetGameObject().GetComponentAtIndex(0), loaded);
}
