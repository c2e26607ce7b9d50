/*
 * Animation tests get clips in two ways here: made empty in memory, or written as a serialized
 * file and loaded back through the persistent manager. The fixture installs the clip class and the
 * small rotation codec before each test and takes the global hooks out again afterwards. The
 * codec's two functions mirror each other, so a rotation curve survives the round trip up to the
 * precision of the packing.
 */
#pragma once
// The animation tests' start: the object model with the clip classes, a
// persistent manager for stored clips written by the fixture writer, and a
// small rotation-curve codec (times in hundredths, packed rotations) so the
// compressed path can be driven without the real one.
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Looks at direct children only and returns the first match. A missing name gives a null iterator,
// so check IsNull before using the result.
inline TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::string(name) == child.Name())
            return child;
    return TypeTreeIterator();
}

inline void TestCompressRotationCurve(const QuaternionCurve& curve, StoredCompressedRotationCurve& record)
{
    record.m_Path = curve.path;
    std::vector<uint32_t> times;
    std::vector<Quaternionf> values;
    for (const auto& key : curve.curve)
    {
        // Times are rounded to the nearest hundredth, so 0.256 comes back as 0.26. They are stored
        // unsigned and must not be negative.
        times.push_back(uint32_t(std::lround(key.time * 100.0f)));
        values.push_back(key.value);
    }
    record.m_Times.PackInts(times.data(), times.size());
    record.m_Values.PackQuats(values.data(), values.size());
}

inline void TestDecompressRotationCurve(const StoredCompressedRotationCurve& record, QuaternionCurve& curve)
{
    curve.path = record.m_Path;
    std::vector<uint32_t> times(record.m_Times.m_NumItems);
    std::vector<Quaternionf> values(record.m_Values.m_NumItems);
    // A record whose counts differ or whose data doesn't unpack leaves the curve with its path and
    // no keys.
    if (times.size() != values.size() || !record.m_Times.UnpackInts(times.data()) || !record.m_Values.UnpackQuats(values.data()))
        return;
    for (size_t i = 0; i < times.size(); ++i)
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(float(times[i]) / 100.0f, values[i]));
}

class AnimationClipTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The base class has to start the object model before the clip class can be added, and the
        // class has to be added before it is initialized.
        AddObjectModelClasses({&RegisterClass_AnimationClip});
        AnimationClip::InitializeClass();
        SetRotationCurveCodec({&TestCompressRotationCurve, &TestDecompressRotationCurve});
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        // These hooks outlive the fixture, so one left set would carry over into the next test.
        SetRotationCurveCodec({});
        SetClipModifiedCallback(nullptr);
        AnimationClip::SetFireAnimationEventFunction(nullptr);
        ManagerTest::TearDown();
    }

    AnimationClip* LoadClip(const StoredAnimationClip& stored, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeAnimationClipFile(stored, bigEndian, typeTrees), bytes);
        // The counter gives each load a path of its own, so a test can load several clips without
        // overwriting an earlier file.
        const std::string path = m_Files.PathOf("clip" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<AnimationClip>(path, 1);
    }

    static AnimationClip* NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }

    TemporaryFolder m_Files{"velka-animation"};
    int m_Count = 0;
};

struct ClipFileForm
{
    bool bigEndian;
    bool typeTrees;
};
// Each byte order with and without type trees, for tests that load one clip in all four forms.
inline constexpr ClipFileForm kClipFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
