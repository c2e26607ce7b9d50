/*
 * Checks what an AnimationClip keeps, converts, writes and refuses as it passes through
 * serialization. One group of tests fills a StoredAnimationClip, has LoadClip load it in a chosen
 * byte order and with or without type trees, and compares the getters with the stored values.
 * Another group writes a live clip to bytes and reads them into a second clip, which shows what
 * the written form really holds. ClipWithMuscle supplies the shared clip with valid muscle data,
 * which the damage test then spoils in one place at a time.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/LogCapture.h"

namespace
{


// A unit quaternion (0.36 + 0.64 = 1) turning about y, so normalizing does not change it and y can
// be compared with 0.6.
const Quaternionf kTurn(0, 0.6f, 0, 0.8f);

// A stored clip with two muscle curves, one streamed and one constant, plus position keys and
// events. The start and stop times, sample rate and wrap mode differ from the defaults, so a field
// that failed to load shows up in the comparisons.
StoredAnimationClip ClipWithMuscle()
{
    StoredAnimationClip stored;
    stored.muscle.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 2, 1}}}, {kInf, {}}});
    stored.muscle.streamedCurveCount = 1;
    stored.muscle.constants = {3.0f};
    stored.muscle.startTime = 0.25f;
    stored.muscle.stopTime = 1.25f;
    stored.muscle.loopBlend = true;
    // Not computed from the data. It must not be 0, because GetMuscleClip returns null for a clip
    // whose muscle size is 0.
    stored.muscleClipSize = 4096;
    stored.positionCurves.push_back({"Hips", {}});
    stored.positionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 2, 3)));
    stored.positionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1, 2, 4)));
    stored.events = {MakeEvent(0.1f, "Step"), MakeEvent(0.8f, "Land")};
    stored.sampleRate = 30;
    stored.wrapMode = 2;
    stored.bounds = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f));
    return stored;
}
} // namespace

TEST_F(AnimationClipTest, NewClipHasTheDefaults)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetSampleRate(), 60.0f);
    EXPECT_EQ(clip->GetWrapMode(), 0);
    EXPECT_FALSE(clip->GetCompressed());
    EXPECT_TRUE(clip->GetUseHighQualityCurve());
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_TRUE(clip->GetRotationCurves().empty() && clip->GetFloatCurves().empty() && clip->GetEvents().empty());
    EXPECT_EQ(clip->GetBounds().m_Extent.x, 0.0f);
    EXPECT_EQ(clip->GetMuscleClipPointer(), nullptr);
    EXPECT_TRUE(clip->GetBindingConstant().genericBindings.empty());
    // The range is (0, 0) until AwakeFromLoad runs, and inverted, from infinity to minus infinity,
    // afterwards. A loaded clip showing the inverted range has therefore been awoken.
    EXPECT_EQ(clip->GetCachedRange(), std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(clip->GetAnimationStateList().empty());
    EXPECT_TRUE(Object::IsDerivedFromClassID(CLASS_ID(AnimationClip), CLASS_ID(Motion)));
    // A clip is itself a Motion, and the list of clips it reports holds just the clip itself.
    ASSERT_EQ(clip->GetAnimationClips().size(), 1u);
    EXPECT_EQ(clip->GetAnimationClips()[0].GetInstanceID(), clip->GetInstanceID());
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(clip->GetCachedRange(), std::make_pair(kInf, -kInf));
    DestroySingleObject(clip);
}

// Pins the stored layout: names, types, flags and order of the fields. A change that fails here
// also changes what files without type trees contain, as those are read purely by field order.
TEST_F(AnimationClipTest, TypeTreeListsTheFieldsInStoredOrder)
{
    AnimationClip* clip = NewClip();
    struct Row
    {
        const char* name;
        const char* type;
        UInt32 flags;
    };
    // The rows are walked in step with the children of the root, so one field added, removed or
    // moved makes every row after it fail as well. A new field needs its row at the same position.
    const Row rows[] = {{"m_Name", "string", 1},
                        {"m_Legacy", "bool", 0},
                        {"m_Compressed", "bool", 16},
                        {"m_UseHighQualityCurve", "bool", 16},
                        {"m_RotationCurves", "vector", 1},
                        {"m_CompressedRotationCurves", "vector", 1},
                        {"m_PositionCurves", "vector", 1},
                        {"m_ScaleCurves", "vector", 1},
                        {"m_FloatCurves", "vector", 1},
                        {"m_PPtrCurves", "vector", 1},
                        {"m_SampleRate", "float", 0},
                        {"m_WrapMode", "int", 0},
                        {"m_Bounds", "AABB", 0},
                        {"m_MuscleClipSize", "unsigned int", 0},
                        {"m_MuscleClip", "ClipMuscleConstant", 0},
                        {"m_ClipBindingConstant", "AnimationClipBindingConstant", 0},
                        {"m_Events", "vector", 1}};
    TypeTree tree;
    GenerateTypeTree(*clip, tree);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "AnimationClip");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    TypeTreeIterator field = tree.Root().Children();
    for (const Row& row : rows)
    {
        // Stops the test when the tree runs out of fields, because the lines below read from the
        // iterator.
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        // The mask keeps the low 14 bits. The alignment flag is left out of the comparison and
        // checked on its own after the loop.
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x3FFF, row.flags) << row.name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    // Three bools in a row end with this field, and the alignment after it puts the curve lists
    // that follow back on an aligned position.
    EXPECT_NE(Child(tree.Root(), "m_UseHighQualityCurve").GetNode().m_MetaFlag & kAlignAfterField, 0u);
    EXPECT_STREQ(Child(Child(tree.Root(), "m_CompressedRotationCurves").Children(), "data").Type(), "CompressedAnimationCurve");
    TypeTreeIterator rotation = Child(Child(tree.Root(), "m_RotationCurves").Children(), "data");
    EXPECT_STREQ(rotation.Children().Name(), "curve");
    EXPECT_STREQ(rotation.Children().Next().Name(), "path");
    TypeTreeIterator floatCurve = Child(Child(tree.Root(), "m_FloatCurves").Children(), "data");
    EXPECT_STREQ(Child(floatCurve, "script").Type(), "PPtr<MonoScript>");
    EXPECT_STREQ(Child(Child(tree.Root(), "m_Bounds"), "m_Extent").Type(), "Vector3f");
    EXPECT_EQ(clip->GetMuscleClipPointer(), nullptr) << "the type tree describes a stand-in constant";

    // Compressed with the skip flag: no compressed records at all.
    clip->SetCompressed(true);
    TypeTree skipped;
    GenerateTypeTree(*clip, skipped, kTransferSkipCompressedRotationCurves);
    EXPECT_TRUE(Child(skipped.Root(), "m_CompressedRotationCurves").IsNull());
    EXPECT_FALSE(Child(skipped.Root(), "m_RotationCurves").IsNull());
    DestroySingleObject(clip);
}

// Runs the same clip through each byte order and tree setting in kClipFileForms. With a type tree
// the fields are matched to the stored layout, without one they are read in order, so both paths
// have to give equal results.
TEST_F(AnimationClipTest, StoredClipsLoadInEveryForm)
{
    for (const ClipFileForm& form : kClipFileForms)
    {
        SCOPED_TRACE(std::string(form.bigEndian ? "big" : "little") + (form.typeTrees ? " tree" : " streamed"));
        StoredAnimationClip stored = ClipWithMuscle();
        stored.legacy = true;
        stored.rotationCurves.push_back(MakeRotationCurve("Hips/Spine", {{0, kTurn}, {1, Quaternionf()}}));
        stored.floatCurves.push_back(MakeFloatCurve("", "m_Enabled", 114, {{0, 1}, {0.5f, 0}}));
        stored.pptrCurves.push_back(MakePPtrCurve("Body", "m_Sprite", {0, 2}));
        AnimationClip* clip = LoadClip(stored, form.bigEndian, form.typeTrees);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "Walk");
        EXPECT_TRUE(clip->IsLegacy());
        EXPECT_EQ(clip->GetSampleRate(), 30.0f);
        EXPECT_EQ(clip->GetWrapMode(), 2);
        EXPECT_EQ(clip->GetBounds().m_Center.y, 1.0f);
        EXPECT_EQ(clip->GetBounds().m_Extent.z, 0.5f);
        ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
        EXPECT_EQ(clip->GetRotationCurves()[0].path, "Hips/Spine");
        EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(0).value, kTurn);
        ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "m_Enabled");
        EXPECT_EQ(clip->GetFloatCurves()[0].classID, 114);
        ASSERT_EQ(clip->GetPPtrCurves().size(), 1u);
        EXPECT_EQ(clip->GetPPtrCurves()[0].curve[1].time, 2.0f);
        ASSERT_EQ(clip->GetEvents().size(), 2u);
        EXPECT_EQ(clip->GetEvents()[1].functionName, "Land");
        ASSERT_NE(clip->GetMuscleClip(), nullptr);
        EXPECT_EQ(clip->GetMuscleClip()->m_StopTime, 1.25f);
        // ClipWithMuscle sets loopBlend and leaves loopTime false. Were the version 1 conversion
        // applied here, loopBlend would switch looping on.
        EXPECT_FALSE(clip->IsLooping()) << "version 2 keeps the stored loop-time flag";
        EXPECT_EQ(clip->GetCachedRange(), std::make_pair(kInf, -kInf)) << "loading wakes the clip";
        const Clip& curves = *clip->GetMuscleClip()->m_Clip;
        StreamedClipMemory memory(curves.m_StreamedClip.curveCount);
        std::vector<float> values(curves.GetCurveCount());
        // At time 0.5 the streamed curve gives 2 * 0.5 + 1 = 2 and the constant curve gives 3.
        // Streamed values come before constant ones in the output, which needs one slot for each
        // curve of the clip.
        SampleClip(curves, memory, 0.5f, values.data());
        EXPECT_EQ(values, (std::vector<float>{2.0f, 3.0f}));
    }
}

// Each case stores one older or borderline form and states the legacy flag, attribute name and
// looping expected after loading. The type tree is present in every load here, since this test is
// about the converting read.
TEST_F(AnimationClipTest, OlderVersionsConvertOnTheConvertingRead)
{
    struct Case
    {
        const char* name;
        int version;
        int animationType;
        bool storedLegacy;
        bool oldCompressionName;
        const char* motionAttribute;
        const char* extraAnimatorCurve; // makes the clip human when it names a muscle
        int muscleVersion;
        bool loopTime, loopBlend;
        // expected
        bool legacy;
        const char* attribute;
        bool looping;
    };
    // The row "v4 non-human renames" reads: version 4, type 2, not legacy, new compression name,
    // attribute MotionQ.w, no extra curve, muscle version 2, no loop flags; expected are not
    // legacy, RootQ.w and not looping. The T.z row adds a RootT.x curve and is still renamed, so a
    // root curve does not make a clip human, while LeftFootT.x or a muscle name does.
    const Case cases[] = {
        {"v5 without animation type is legacy", 5, -1, false, false, "MotionT.x", nullptr, 2, false, false, true, "MotionT.x", false},
        {"v5 type 1 is legacy", 5, 1, false, false, "MotionT.x", nullptr, 2, false, false, true, "MotionT.x", false},
        {"v5 type 2 is not", 5, 2, false, false, "MotionT.x", nullptr, 2, false, false, false, "MotionT.x", false},
        {"v5 type 3 is not", 5, 3, false, false, "MotionT.x", nullptr, 2, false, false, false, "MotionT.x", false},
        {"v6 keeps the stored flag", 6, -1, true, false, "MotionQ.w", nullptr, 2, false, false, true, "MotionQ.w", false},
        {"v4 non-human renames", 4, 2, false, false, "MotionQ.w", nullptr, 2, false, false, false, "RootQ.w", false},
        {"v4 non-human renames T.z", 4, 2, false, false, "MotionT.z", "RootT.x", 2, false, false, false, "RootT.z", false},
        {"v4 human keeps", 4, 2, false, false, "MotionQ.w", "Spine Front-Back", 2, false, false, false, "MotionQ.w", false},
        {"v4 goal makes human", 4, 2, false, false, "MotionT.x", "LeftFootT.x", 2, false, false, false, "MotionT.x", false},
        {"old compression name", 6, -1, false, true, "MotionT.x", nullptr, 2, false, false, false, "MotionT.x", false},
        {"muscle v1 loop blend sets loop time", 6, -1, false, false, "x", nullptr, 1, false, true, false, "x", true},
        {"muscle v1 no loop blend clears loop time", 6, -1, false, false, "x", nullptr, 1, true, false, false, "x", false},
        {"muscle v2 keeps loop time", 6, -1, false, false, "x", nullptr, 2, true, false, false, "x", true},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " big" : " little"));
            StoredAnimationClip stored;
            stored.version = c.version;
            stored.animationType = c.animationType;
            stored.legacy = c.storedLegacy;
            stored.oldCompressionName = c.oldCompressionName;
            // Set together with the old field name, so that the compressed flag can only come out
            // true if the value was found under that name.
            stored.compressed = c.oldCompressionName;
            stored.muscleVersion = c.muscleVersion;
            stored.muscle.loopTime = c.loopTime;
            stored.muscle.loopBlend = c.loopBlend;
            // Two curves with the same attribute, for class 95 and class 114. Only the first may
            // be renamed, and the checks below find them by position, so the extra curve has to be
            // added after both.
            stored.floatCurves.push_back(MakeFloatCurve("", c.motionAttribute, 95, {{0, 1}}));
            stored.floatCurves.push_back(MakeFloatCurve("", c.motionAttribute, 114, {{0, 1}}));
            if (c.extraAnimatorCurve != nullptr)
                stored.floatCurves.push_back(MakeFloatCurve("", c.extraAnimatorCurve, 95, {{0, 1}}));
            AnimationClip* clip = LoadClip(stored, bigEndian, true);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->IsLegacy(), c.legacy);
            EXPECT_EQ(clip->GetFloatCurves()[0].attribute, c.attribute);
            EXPECT_EQ(clip->GetFloatCurves()[1].attribute, c.motionAttribute) << "other classes keep their names";
            EXPECT_EQ(clip->GetCompressed(), c.oldCompressionName);
            EXPECT_EQ(clip->IsLooping(), c.looping);
        }
}

// Covers the whole round: records expand into rotation curves on load, and a write compresses them
// again. The three paths make it visible if curves are lost or change order.
TEST_F(AnimationClipTest, CompressedClipsExpandAndRecompress)
{
    StoredAnimationClip stored;
    stored.compressed = true;
    // Stored plain rotation curves of a compressed clip are ignored.
    stored.rotationCurves.push_back(MakeRotationCurve("Ignored", {{0, Quaternionf()}}));
    for (const char* path : {"Hips", "Hips/Spine", "Hips/Spine/Head"})
    {
        StoredCompressedRotationCurve record;
        TestCompressRotationCurve(MakeRotationCurve(path, {{0, Quaternionf()}, {0.5f, kTurn}}), record);
        stored.compressedRotationCurves.push_back(record);
    }
    for (const ClipFileForm& form : kClipFileForms)
    {
        SCOPED_TRACE(std::string(form.bigEndian ? "big" : "little") + (form.typeTrees ? " tree" : " streamed"));
        AnimationClip* clip = LoadClip(stored, form.bigEndian, form.typeTrees);
        ASSERT_NE(clip, nullptr);
        // Three and not four: the plain curve "Ignored" is stored too, but a compressed clip takes
        // its rotations from the records.
        ASSERT_EQ(clip->GetRotationCurves().size(), 3u);
        EXPECT_EQ(clip->GetRotationCurves()[2].path, "Hips/Spine/Head");
        ASSERT_EQ(clip->GetRotationCurves()[1].curve.GetKeyCount(), 2);
        EXPECT_EQ(clip->GetRotationCurves()[1].curve.GetKey(1).time, 0.5f);
        // The tolerance is needed because compression rounds the rotations, so 0.6 does not come
        // back exactly.
        EXPECT_NEAR(clip->GetRotationCurves()[1].curve.GetKey(1).value.y, 0.6f, 2e-3f);

        // Writing stores an empty plain list and the recompressed records.
        SerializeByteArray bytes;
        WriteToBytes(*clip, bytes);
        AnimationClip* copy = NewClip();
        copy->SetCompressed(true);
        ReadFromBytes(*copy, bytes);
        EXPECT_TRUE(copy->GetCompressed());
        ASSERT_EQ(copy->GetRotationCurves().size(), 3u);
        EXPECT_EQ(copy->GetRotationCurves()[0].path, "Hips");
        copy->SetCompressed(false);
        AnimationClip* plain = NewClip();
        SerializeByteArray again;
        WriteToBytes(*clip, again);
        // Read as an uncompressed clip would see it: the plain list is empty.
        ReadFromBytes(*plain, again);
        EXPECT_TRUE(plain->GetCompressed());
        DestroySingleObject(copy);
        DestroySingleObject(plain);
    }

    // Stored data without the records leaves the rotation curves as they were.
    stored.writeCompressedRotationCurves = false;
    // The plain curve "Ignored" is still among the stored data, so the empty list also shows that
    // it does not step in for the missing records.
    AnimationClip* clip = LoadClip(stored, false, true);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->GetRotationCurves().empty());
}

// With the flag, a compressed clip passes over its records in both directions. The plain list is
// written empty, so the rotation curves are then in neither place.
TEST_F(AnimationClipTest, SkipFlagNeitherReadsNorWritesCompressedCurves)
{
    AnimationClip* clip = NewClip();
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(MakeRotationCurve("Hips", {{0, Quaternionf()}, {1, kTurn}}));
    SerializeByteArray skipped, full;
    WriteToBytes(*clip, skipped, false, kTransferSkipCompressedRotationCurves);
    WriteToBytes(*clip, full);
    EXPECT_LT(skipped.size(), full.size());

    AnimationClip* read = NewClip();
    read->SetCompressed(true);
    read->GetRotationCurves().push_back(MakeRotationCurve("Kept", {{0, Quaternionf()}}));
    // The read gets the same flag as the write. These bytes hold no records, and a reader that
    // expected them would take the following fields for curve data.
    ReadFromBytes(*read, skipped, false, kTransferSkipCompressedRotationCurves);
    // "Kept" survives although the bytes hold an empty plain list, so reading a compressed clip
    // does not clear its curves by way of that list.
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Kept");
    // The full bytes do hold the records, and reading them replaces "Kept" instead of adding to
    // it, hence still one curve.
    ReadFromBytes(*read, full);
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Hips");
    DestroySingleObject(clip);
    DestroySingleObject(read);
}

// Several curves with negative key times give one message for the clip, not one for each curve or
// key.
TEST_F(AnimationClipTest, NegativeKeyTimesAreReportedOncePerWrite)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Jump");
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(MakeRotationCurve("a", {{-0.5f, Quaternionf()}}));
    clip->GetRotationCurves().push_back(MakeRotationCurve("b", {{0.0f, Quaternionf()}}));
    clip->GetRotationCurves().push_back(MakeRotationCurve("c", {{-1.0f, Quaternionf()}}));
    clip->GetRotationCurves().push_back(MakeRotationCurve("d", {{-0.000001f, Quaternionf()}}));
    const std::string expected =
        "Animation Clip Jump contains negative time keys. This may cause your animation to look wrong, as negative "
        "time keys are not supported in compressed animation clips!";
    for (int write = 0; write < 2; ++write)
    {
        // A new capture for every pass, so the second write has to report again by itself. A
        // message given only once in a clip's lifetime would fail the second pass.
        LogCapture log;
        SerializeByteArray bytes;
        WriteToBytes(*clip, bytes);
        EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{expected});
    }
    // Only the flag changes: the same curves, still with their negative times, are now written as
    // plain curves. Messages of every type are checked, not just plain log lines.
    LogCapture log;
    clip->SetCompressed(false);
    SerializeByteArray bytes;
    WriteToBytes(*clip, bytes);
    EXPECT_TRUE(log.Messages().empty()) << "uncompressed clips keep negative keys quietly";
    DestroySingleObject(clip);
}

// A write has to fill m_MuscleClip even when the clip has none, since the layout has no way to
// leave it out. The default constant made for this stays on the clip afterwards.
TEST_F(AnimationClipTest, WritingWithoutAMuscleClipWritesADefaultOneAndKeepsIt)
{
    AnimationClip* clip = NewClip();
    ASSERT_EQ(clip->GetMuscleClipPointer(), nullptr);
    SerializeByteArray bytes;
    WriteToBytes(*clip, bytes);
    ASSERT_NE(clip->GetMuscleClipPointer(), nullptr);
    EXPECT_EQ(clip->GetMuscleClipPointer()->m_StopTime, 1.0f);
    // GetMuscleClipPointer returns the constant whatever the size, while GetMuscleClip also wants
    // a size other than 0. Code that samples a clip should use the second.
    EXPECT_EQ(clip->GetMuscleClip(), nullptr) << "its size is still 0";
    AnimationClip* read = NewClip();
    ReadFromBytes(*read, bytes);
    ASSERT_NE(read->GetMuscleClipPointer(), nullptr);
    EXPECT_TRUE(read->GetMuscleClipPointer()->m_KeepOriginalPositionY);
    // The value -1 marks an index entry without a curve, and it has to survive the round trip,
    // because 0 would name the first curve.
    EXPECT_EQ(read->GetMuscleClipPointer()->m_IndexArray[154], -1);
    DestroySingleObject(clip);
    DestroySingleObject(read);
}

// Each case breaks one count or index in otherwise valid data. The load must drop the muscle clip
// with an error and still deliver a clip object.
TEST_F(AnimationClipTest, DamagedMuscleClipsLoadWithoutOne)
{
    struct Case
    {
        const char* name;
        void (*damage)(StoredAnimationClip&);
    };
    // Word 1 of the stream is the key count of the first frame. The first case claims 0x7FFFFFFF
    // keys in a stream of nine words.
    const Case cases[] = {
        {"key count overrun", [](StoredAnimationClip& s) { s.muscle.streamedWords[1] = 0x7FFFFFFF; }},
        {"dense overflow",
         [](StoredAnimationClip& s) {
             // The product is 2 to the power of 32, which wraps to 0 in 32 bits and would then
             // agree with the empty sample array. The check therefore has to multiply in a wider
             // type.
             s.muscle.denseFrameCount = 0x10000;
             s.muscle.denseCurveCount = 0x10000;
         }},
        {"curve index",
         [](StoredAnimationClip& s) {
             // Value 20 refers to curve 9, but the clip has only two curves, so the valid indices
             // are 0 and 1.
             s.muscle.indices = {{20, 9}};
         }},
    };
    for (const Case& c : cases)
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (typeTrees ? " tree" : " streamed"));
            // Built anew for each run, so that the damage of one case does not carry over into the
            // next.
            StoredAnimationClip stored = ClipWithMuscle();
            c.damage(stored);
            LogCapture log;
            AnimationClip* clip = LoadClip(stored, false, typeTrees);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->GetMuscleClipPointer(), nullptr);
            // The stored size was 4096. It is reset along with the pointer, so the two agree that
            // there is no muscle clip.
            EXPECT_EQ(clip->GetMuscleClipSize(), 0u);
            ASSERT_FALSE(log.Messages(LogType_Error).empty());
            EXPECT_NE(log.Messages(LogType_Error)[0].find("Animation Clip 'Walk' has damaged muscle clip data"), std::string::npos);
            EXPECT_EQ(clip->GetPositionCurves().size(), 1u) << "the rest of the clip loads";
        }
}

// The size stored in the file may be far off in either direction without harming the load.
// 0xFFFFFFF0 is 16 bytes short of 4 GiB, and 16 is less than the index array of the constant alone
// takes up.
TEST_F(AnimationClipTest, StoredMuscleSizeOnlyHintsTheReservation)
{
    StoredAnimationClip stored = ClipWithMuscle();
    struct Case
    {
        UInt32 stored;
        size_t atMost;
    };
    // A size beyond the file reserves at most what is left of it (and a
    // block when the blob outgrows that); a small size gets one block of the default size.
    const Case cases[] = {{0xFFFFFFF0u, 8192 + ChainedBlobAllocator::kBlockSize}, {16, 2 * ChainedBlobAllocator::kBlockSize}};
    for (const Case& c : cases)
        for (bool typeTrees : {false, true})
        {
            stored.muscleClipSize = c.stored;
            AnimationClip* clip = LoadClip(stored, false, typeTrees);
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(clip->GetMuscleClip(), nullptr);
            EXPECT_EQ(clip->GetMuscleClip()->m_StartTime, 0.25f);
            // The stored number is kept as it was read and not corrected to the real blob size, so
            // it says nothing about the memory in use.
            EXPECT_EQ(clip->GetMuscleClipSize(), c.stored);
            // An upper bound only, since the exact capacity depends on how the blob happens to
            // fill its blocks.
            EXPECT_LE(clip->GetBlobStorage().GetCapacity(), c.atMost) << c.stored;
        }
}
