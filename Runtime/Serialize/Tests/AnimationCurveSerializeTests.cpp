#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Math/Curves/AnimationCurve.h"

namespace
{
std::string DescribeTree(TypeTreeIterator it)
{
    std::string out;
    for (; !it.IsNull(); it = it.Next())
    {
        out += std::string(it.Name()) + ":" + it.Type();
        TypeTreeIterator children = it.Children();
        if (!children.IsNull())
            out += "{" + DescribeTree(children) + "}";
        out += " ";
    }
    return out;
}

template<class T>
void ExpectSameKeys(const AnimationCurveTpl<T>& a, const AnimationCurveTpl<T>& b)
{
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time) << i;
        EXPECT_TRUE(a.GetKey(i).value == b.GetKey(i).value) << i;
        EXPECT_TRUE(a.GetKey(i).inSlope == b.GetKey(i).inSlope) << i;
        EXPECT_TRUE(a.GetKey(i).outSlope == b.GetKey(i).outSlope) << i;
    }
    EXPECT_EQ(a.GetPreInfinityMode(), b.GetPreInfinityMode());
    EXPECT_EQ(a.GetPostInfinityMode(), b.GetPostInfinityMode());
}
}

TEST(AnimationCurveSerialize, FloatCurveLayoutAndBytes)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.5f, 2.0f, -1.0f, std::numeric_limits<float>::infinity()));
    curve.AddKey(KeyframeTpl<float>(1.5f, 4.0f));
    curve.SetPreInfinity(kCurveWrapPingPong);
    curve.SetPostInfinity(kCurveWrapLoop);

    TypeTree tree;
    GenerateTypeTree(curve, tree);
    EXPECT_STREQ(tree.Root().Type(), "AnimationCurve");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(DescribeTree(tree.Root().Children()),
              "m_Curve:vector{Array:Array{size:int data:Keyframe{time:float value:float inSlope:float outSlope:float } } } "
              "m_PreInfinity:int m_PostInfinity:int ");

    SerializeByteArray bytes;
    WriteToBytes(curve, bytes);
    ASSERT_EQ(bytes.size(), 4u + 2 * 16u + 4u + 4u);
    UInt32 count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2u);
    float firstTime;
    std::memcpy(&firstTime, bytes.data() + 4, 4);
    EXPECT_EQ(firstTime, 0.5f);
    SInt32 pre, post;
    std::memcpy(&pre, bytes.data() + 36, 4);
    std::memcpy(&post, bytes.data() + 40, 4);
    EXPECT_EQ(pre, kCurvePingPong);
    EXPECT_EQ(post, kCurveRepeat);

    for (bool swap : {false, true})
    {
        SerializeByteArray data;
        WriteToBytes(curve, data, swap);
        AnimationCurve streamed;
        ReadFromBytes(streamed, data, swap);
        ExpectSameKeys(streamed, curve);
        EXPECT_EQ(streamed.Evaluate(1.0f), curve.Evaluate(1.0f));

        SerializedFixture fixture;
        MakeFixture(curve, fixture, swap);
        AnimationCurve safe;
        SafeReadFixture(safe, fixture);
        ExpectSameKeys(safe, curve);
    }
}

TEST(AnimationCurveSerialize, ReadingReplacesKeysAndInvalidatesTheCache)
{
    AnimationCurve source;
    source.AddKey(KeyframeTpl<float>(0.0f, 10.0f));
    source.AddKey(KeyframeTpl<float>(1.0f, 10.0f));
    SerializeByteArray bytes;
    WriteToBytes(source, bytes);

    AnimationCurve target;
    target.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    target.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    target.AddKey(KeyframeTpl<float>(2.0f, 1.0f));
    EXPECT_EQ(target.Evaluate(0.5f), 1.0f);
    ReadFromBytes(target, bytes);
    EXPECT_EQ(target.GetKeyCount(), 2);
    EXPECT_EQ(target.Evaluate(0.5f), 10.0f) << "a stale cache would still answer 1";
}

TEST(AnimationCurveSerialize, VectorAndQuaternionCurvesUseTheirValueTypes)
{
    AnimationCurveVec3 vec;
    vec.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)));
    vec.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(-1, -2, -3)));
    TypeTree vecTree;
    GenerateTypeTree(vec, vecTree);
    const std::string vecLayout = DescribeTree(vecTree.Root().Children());
    EXPECT_NE(vecLayout.find("data:Keyframe{time:float value:Vector3f{x:float y:float z:float } inSlope:Vector3f{"), std::string::npos)
        << vecLayout;

    AnimationCurveQuat quat;
    quat.AddKey(KeyframeTpl<Quaternionf>(0.25f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8)));
    quat.SetPostInfinity(kCurveWrapPingPong);
    TypeTree quatTree;
    GenerateTypeTree(quat, quatTree);
    const std::string quatLayout = DescribeTree(quatTree.Root().Children());
    EXPECT_NE(quatLayout.find("outSlope:Quaternionf{x:float y:float z:float w:float }"), std::string::npos) << quatLayout;

    for (bool swap : {false, true})
    {
        SerializeByteArray vecBytes, quatBytes;
        WriteToBytes(vec, vecBytes, swap);
        WriteToBytes(quat, quatBytes, swap);
        EXPECT_EQ(vecBytes.size(), 4u + 2 * 40u + 8u);
        EXPECT_EQ(quatBytes.size(), 4u + 52u + 8u);
        AnimationCurveVec3 vecRead;
        AnimationCurveQuat quatRead;
        ReadFromBytes(vecRead, vecBytes, swap);
        ReadFromBytes(quatRead, quatBytes, swap);
        ExpectSameKeys(vecRead, vec);
        ExpectSameKeys(quatRead, quat);

        SerializedFixture fixture;
        MakeFixture(vec, fixture, swap);
        AnimationCurveVec3 safe;
        SafeReadFixture(safe, fixture);
        ExpectSameKeys(safe, vec);
    }
}
