// Stored Animation components: the culling type read in each form, the old
// version-2 bool, and the clip list resolved to the file's clips.
#include <gtest/gtest.h>

#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/legacy/Animation.h"

// A named namespace: the unity build joins the test files.
namespace animationcomponentreadtests
{
// Writes a small serialized file holding one legacy clip and one Animation component, loads the
// component back and compares its getters with a table of expected values. Load does the whole
// round trip, and the test calls it for each pairing of a table row with a file form that the row
// permits, so byte order and type trees vary while the expected results do not. SetUp adds the
// Animation class on top of the base fixture, and TearDown undoes the two in reverse order.
class AnimationComponentReadTest : public AnimationClipTest
{
protected:
    void SetUp() override
    {
        AnimationClipTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Animation});
        Animation::InitializeClass();
    }
    void TearDown() override
    {
        Animation::CleanupClass();
        AnimationClipTest::TearDown();
    }
    Animation* Load(const StoredAnimationComponent& stored, bool bigEndian, bool typeTrees)
    {
        SerializedFileDescription description;
        description.bigEndian = bigEndian;
        description.typeTrees = typeTrees;
        StoredAnimationClip clip;
        clip.legacy = true;
        clip.name = "Turn";
        // The clip is stored as object 2 and the component as object 1. The test's clip references
        // use the same 2, so the numbers must change together.
        AddAnimationClipToDescription(description, clip, 2);
        AddAnimationComponentToDescription(description, stored, 1);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Files.PathOf("animation" + std::to_string(m_Count++));
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded and the load is still tried.
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<Animation>(path, 1);
    }
};

TEST_F(AnimationComponentReadTest, CullingTypesAndOldVersionsReadAsTheyShould)
{
    struct Case
    {
        int version;
        bool onlyIfVisible;
        bool writeCulling;
        int storedCulling;
        int expected;
        bool needsTypeTrees;
    };
    // In version 3 a stored 0 or 1 is kept, while 2 and 3 both read as 1. In version 2 the bool
    // decides when no culling type is written: true gives 1, false gives 0. The last row writes
    // both, and the stored 0 wins over the true bool.
    const Case cases[] = {
        {3, false, true, 0, 0, false}, {3, false, true, 1, 1, false}, {3, false, true, 2, 1, false}, {3, false, true, 3, 1, false},
        {2, true, false, 0, 1, true},  {2, false, false, 0, 0, true}, {2, true, true, 0, 0, true},
    };
    for (const Case& c : cases)
        for (const ClipFileForm& form : kClipFileForms)
        {
            if (c.needsTypeTrees && !form.typeTrees)
                continue;
            SCOPED_TRACE(testing::Message() << "version " << c.version << " culling " << c.storedCulling << " big " << form.bigEndian
                                            << " trees " << form.typeTrees);
            StoredAnimationComponent stored;
            stored.version = c.version;
            stored.animateOnlyIfVisible = c.onlyIfVisible;
            stored.writeCullingType = c.writeCulling;
            stored.cullingType = c.storedCulling;
            stored.defaultClip = 2;
            stored.clips = {2};
            stored.wrapMode = kWrapLoop;
            stored.animatePhysics = true;
            Animation* animation = Load(stored, form.bigEndian, form.typeTrees);
            ASSERT_NE(animation, nullptr);
            EXPECT_EQ(animation->GetCullingType(), c.expected);
            EXPECT_EQ(animation->GetWrapMode(), kWrapLoop);
            EXPECT_TRUE(animation->GetAnimatePhysics());
            ASSERT_EQ(animation->GetClips().size(), 1u);
            AnimationClip* clip = animation->GetClips()[0];
            ASSERT_NE(clip, nullptr);
            EXPECT_STREQ(clip->GetName(), "Turn");
            // The default clip and the list entry both name object 2, so they must resolve to the
            // same loaded clip.
            EXPECT_EQ(animation->GetClip(), clip);
        }
}
} // namespace animationcomponentreadtests
