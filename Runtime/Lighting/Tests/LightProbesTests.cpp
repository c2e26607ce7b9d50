/*
 * Tests light probe assets from storage to lookup. Most tests start from a cube of eight probes
 * split into inner tetrahedra and outer cells, and compare the code under test with weights worked
 * out independently here. Interpolation walks from a start cell to the one that holds the point,
 * blends that cell's baked and realtime coefficients, and converts to gamma space if the colour
 * space asks for it. Other tests damage the cells to check that bad indices are dropped on load
 * and that non-finite input gives finite output. The colour space is a global that the tests set
 * themselves.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The probe and group classes must be registered on top of the basic lighting ones, because the
// fixtures produce both by class ID.
void RegisterLightProbeTestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_LightProbes();
    RegisterClass_LightProbeGroup();
}

class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterLightProbeTestClasses);
        CreateRendererScene();
    }
    void TearDown() override
    {
        // Probes come from Object::Produce and hang on no game object, so the fixture destroys
        // them one by one while the scene is still up.
        for (LightProbes* p : m_Made)
            DestroySingleObject(p);
        DestroyRendererScene();
        ResetScene();
        StopLightingTestScene();
    }

    LightProbes* NewProbes()
    {
        auto* p = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
        p->Reset();
        m_Made.push_back(p);
        return p;
    }
    // Awakens the asset after filling it, as a load would. Changes a test makes later through
    // GetDataForWriting therefore come after that step.
    LightProbes* CubeProbes()
    {
        LightProbes* p = NewProbes();
        FillFixtureLightProbes(*p);
        p->SetName("Cube probes");
        p->AwakeFromLoad(kDefaultAwakeFromLoad);
        return p;
    }

    RecordingGfxDevice m_Device;
    // Owns each asset made by NewProbes. A test must not destroy one of these itself, or teardown
    // would destroy it twice.
    std::vector<LightProbes*> m_Made;
};

// Also used to fill outputs with a value other than zero, so that a zero result proves the output
// was written.
SphericalHarmonicsL2 Constant(float v)
{
    SphericalHarmonicsL2 sh;
    for (float& f : sh.sh)
        f = v;
    return sh;
}

// A tolerance of 0 asks for equal values. A NaN fails at any tolerance, because its difference
// compares false.
void ExpectSH(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected, float tolerance = 1e-4f)
{
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_NEAR(actual.sh[i], expected.sh[i], tolerance) << "coefficient " << i;
}

// Compares bit patterns, so 0 and -0 differ and a NaN equals an identical NaN. It suits types
// without padding, such as a tetrahedron, whose eight ints and twelve floats fill its 80 bytes.
bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The size checks are ASSERTs because the loops index both sides by the first one's size. A
// failing ASSERT leaves this helper only; the calling test carries on.
void ExpectSameData(const LightProbes& a, const LightProbes& b)
{
    const LightProbeData& x = a.GetData();
    const LightProbeData& y = b.GetData();
    ASSERT_EQ(x.m_Tetrahedralization.m_Tetrahedra.size(), y.m_Tetrahedralization.m_Tetrahedra.size());
    for (size_t i = 0; i < x.m_Tetrahedralization.m_Tetrahedra.size(); ++i)
        EXPECT_TRUE(SameBytes(&x.m_Tetrahedralization.m_Tetrahedra[i], &y.m_Tetrahedralization.m_Tetrahedra[i], sizeof(Tetrahedron)))
            << "cell " << i;
    EXPECT_EQ(std::vector<Vector3f>(x.m_Tetrahedralization.m_HullRays.begin(), x.m_Tetrahedralization.m_HullRays.end()),
              std::vector<Vector3f>(y.m_Tetrahedralization.m_HullRays.begin(), y.m_Tetrahedralization.m_HullRays.end()));
    EXPECT_EQ(std::vector<Vector3f>(x.m_Positions.begin(), x.m_Positions.end()),
              std::vector<Vector3f>(y.m_Positions.begin(), y.m_Positions.end()));
    ASSERT_EQ(x.m_ProbeSets.size(), y.m_ProbeSets.size());
    for (size_t i = 0; i < x.m_ProbeSets.size(); ++i)
    {
        EXPECT_EQ(x.m_ProbeSets[i].m_Hash, y.m_ProbeSets[i].m_Hash);
        EXPECT_EQ(x.m_ProbeSets[i].m_Offset, y.m_ProbeSets[i].m_Offset);
        EXPECT_EQ(x.m_ProbeSets[i].m_Size, y.m_ProbeSets[i].m_Size);
    }
    ASSERT_EQ(x.m_NonTetrahedralizedProbeSetIndexMap.size(), y.m_NonTetrahedralizedProbeSetIndexMap.size());
    for (size_t i = 0; i < x.m_NonTetrahedralizedProbeSetIndexMap.size(); ++i)
        EXPECT_TRUE(x.m_NonTetrahedralizedProbeSetIndexMap[i] == y.m_NonTetrahedralizedProbeSetIndexMap[i]);
    // The byte count of the comparison below comes from the first asset, so the counts must agree
    // before the second array is read.
    ASSERT_EQ(a.GetBakedCoefficientCount(), b.GetBakedCoefficientCount());
    EXPECT_TRUE(
        SameBytes(a.GetBakedCoefficients(), b.GetBakedCoefficients(), sizeof(SphericalHarmonicsL2) * size_t(a.GetBakedCoefficientCount())));
    EXPECT_STREQ(a.GetName(), b.GetName());
}

// The child of it named name, or a null iterator.
TypeTreeIterator Child(TypeTreeIterator it, const char* name)
{
    // Looks at direct children, not deeper descendants; with equal names the first one wins.
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        if (std::strcmp(c.Name(), name) == 0)
            return c;
    return TypeTreeIterator();
}

// Follows the names down from the root and returns the type of the last node. A name that is not
// found comes back as text, for example "missing sh[5]", so a table row can also demand that a
// field be absent.
std::string TypeAt(const TypeTree& tree, const std::vector<const char*>& path)
{
    TypeTreeIterator it = tree.Root();
    for (const char* name : path)
    {
        it = Child(it, name);
        // Stops here so that Child is never asked for the children of a null iterator.
        if (it.IsNull())
            return std::string("missing ") + name;
    }
    return it.Type();
}

// p's barycentric coordinates in the tetrahedron, solved in double
// precision by Cramer's rule, independently of the stored matrices.
std::array<double, 4> TetrahedronWeights(const Vector3f corners[4], const Vector3f& p)
{
    auto det = [](const double a[3], const double b[3], const double c[3]) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    };
    double e[3][3], d[3];
    // Taking corner 3 as origin leaves three unknowns: p - c3 is the sum of w_k (c_k - c3) for k
    // below 3. Each weight is the determinant with its row replaced by d, divided by the whole.
    // With p at corner 0, d equals the first row, which gives 1, 0, 0 and 0 for the last.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            e[k][i] = double(corners[k][i]) - double(corners[3][i]);
    for (int i = 0; i < 3; ++i)
        d[i] = double(p[i]) - double(corners[3][i]);
    // Not zero as long as the four corners do not lie in one plane.
    const double whole = det(e[0], e[1], e[2]);
    const double w0 = det(d, e[1], e[2]) / whole, w1 = det(e[0], d, e[2]) / whole, w2 = det(e[0], e[1], d) / whole;
    return {w0, w1, w2, 1.0 - w0 - w1 - w2};
}

// The weights of a point outside the cube in the outer cell of the hull
// triangle: the fixture's rays point away from the centre, so the displaced
// triangle is the hull triangle scaled about the centre by the factor that
// puts p in its plane.
std::array<double, 3> OuterCubeWeights(const Vector3f corners[3], const Vector3f& p)
{
    // The length of n is twice the triangle's area, and it is left unnormalized because every use
    // below divides that out again.
    const Vector3f n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    // For a hull triangle in the plane x = 1 and p at x = 3 the scale is 3, and p / 3 lies in the
    // plane of the triangle.
    const double scale = double(Dot(n, p)) / double(Dot(n, corners[0]));
    const Vector3f q = p * float(1.0 / scale);
    // Barycentric coordinates in the triangle's plane, by areas.
    const Vector3f n0 = Cross(corners[2] - corners[1], q - corners[1]);
    const Vector3f n1 = Cross(corners[0] - corners[2], q - corners[2]);
    // n0 and n are parallel, so Dot(n, n0) / Dot(n, n) is the signed ratio of the areas. It turns
    // negative when q lies beyond the edge opposite that corner.
    const double whole = double(Dot(n, n));
    const double b0 = double(Dot(n, n0)) / whole, b1 = double(Dot(n, n1)) / whole;
    return {b0, b1, 1.0 - b0 - b1};
}

float Sum(const Vector4f& w) { return w.x + w.y + w.z + w.w; }
// Treats the vector as four consecutive floats, so k must be 0 to 3; k matches the slot in the
// cell's indices array.
float Weight(const Vector4f& w, int k) { return (&w.x)[k]; }
} // namespace

// Covers the four combinations of byte order and read path. The target is a freshly reset asset,
// so everything found in it came from the stored bytes.
TEST_F(LightProbesTest, TransferRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            LightProbes* source = CubeProbes();
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            LightProbes* target = NewProbes();
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            ExpectSameData(*source, *target);
            SerializedFixture again;
            // Writing the target again must give identical bytes. This also catches stored fields
            // that ExpectSameData does not look at.
            MakeFixture(*target, again, swap);
            EXPECT_EQ(again.data, fixture.data);
        }
}

TEST_F(LightProbesTest, TheStoredLayoutNamesEveryField)
{
    LightProbes* probes = CubeProbes();
    SerializedFixture fixture;
    MakeFixture(*probes, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 1);
    // Vectors and maps nest their elements two levels down, under "Array" and then "data", so this
    // prefix leads to one tetrahedron.
    const std::vector<const char*> cell = {"m_Data", "m_Tetrahedralization", "m_Tetrahedra", "Array", "data"};
    // Takes the path by value, so the shared prefix stays unchanged from row to row.
    auto in = [](std::vector<const char*> path, std::initializer_list<const char*> more) {
        path.insert(path.end(), more);
        return path;
    };
    // Each row pairs a path with the type expected there. Coefficient indices are padded to two
    // characters, so "sh[ 5]" and "sh[15]" exist while "sh[5]" and "sh[ 15]" must be missing. The
    // last one is 26, as three channels of nine make 27 floats. A type tree matches fields by
    // name, so even that space matters.
    const struct
    {
        std::vector<const char*> path;
        const char* type;
    } rows[] = {
        {{"m_Name"}, "string"},
        {{"m_Data"}, "LightProbeData"},
        {{"m_Data", "m_Tetrahedralization"}, "ProbeSetTetrahedralization"},
        {{"m_Data", "m_Tetrahedralization", "m_Tetrahedra"}, "vector"},
        {cell, "Tetrahedron"},
        {in(cell, {"indices[0]"}), "int"},
        {in(cell, {"indices[3]"}), "int"},
        {in(cell, {"neighbors[0]"}), "int"},
        {in(cell, {"neighbors[3]"}), "int"},
        {in(cell, {"matrix"}), "Matrix3x4f"},
        {in(cell, {"matrix", "e00"}), "float"},
        {in(cell, {"matrix", "e13"}), "float"},
        {in(cell, {"matrix", "e23"}), "float"},
        {{"m_Data", "m_Tetrahedralization", "m_HullRays", "Array", "data"}, "Vector3f"},
        {{"m_Data", "m_Tetrahedralization", "m_HullRays", "Array", "data", "z"}, "float"},
        {{"m_Data", "m_ProbeSets", "Array", "data"}, "ProbeSetIndex"},
        {{"m_Data", "m_ProbeSets", "Array", "data", "m_Hash"}, "Hash128"},
        {{"m_Data", "m_ProbeSets", "Array", "data", "m_Hash", "bytes[15]"}, "UInt8"},
        {{"m_Data", "m_ProbeSets", "Array", "data", "m_Offset"}, "int"},
        {{"m_Data", "m_ProbeSets", "Array", "data", "m_Size"}, "int"},
        {{"m_Data", "m_Positions", "Array", "data"}, "Vector3f"},
        {{"m_Data", "m_NonTetrahedralizedProbeSetIndexMap"}, "map"},
        {{"m_Data", "m_NonTetrahedralizedProbeSetIndexMap", "Array", "data"}, "pair"},
        {{"m_Data", "m_NonTetrahedralizedProbeSetIndexMap", "Array", "data", "first"}, "Hash128"},
        {{"m_Data", "m_NonTetrahedralizedProbeSetIndexMap", "Array", "data", "second"}, "int"},
        {{"m_BakedCoefficients", "Array", "data"}, "SphericalHarmonicsL2"},
        {{"m_BakedCoefficients", "Array", "data", "sh[ 5]"}, "float"},
        {{"m_BakedCoefficients", "Array", "data", "sh[ 9]"}, "float"},
        {{"m_BakedCoefficients", "Array", "data", "sh[10]"}, "float"},
        {{"m_BakedCoefficients", "Array", "data", "sh[15]"}, "float"},
        {{"m_BakedCoefficients", "Array", "data", "sh[26]"}, "float"},
        {{"m_BakedCoefficients", "Array", "data", "sh[5]"}, "missing sh[5]"},
        {{"m_BakedCoefficients", "Array", "data", "sh[ 15]"}, "missing sh[ 15]"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TypeAt(fixture.tree, row.path), row.type) << row.path.back();
    // The fields in order: the name, the data, the coefficients.
    TypeTreeIterator field = fixture.tree.Root().Children();
    std::vector<std::string> names;
    for (; !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    // The order counts too: reading without a type tree relies on position alone.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "m_Data", "m_BakedCoefficients"}));
    std::vector<std::string> dataNames;
    for (TypeTreeIterator f = Child(fixture.tree.Root(), "m_Data").Children(); !f.IsNull(); f = f.Next())
        dataNames.push_back(f.Name());
    EXPECT_EQ(dataNames,
              (std::vector<std::string>{"m_Tetrahedralization", "m_ProbeSets", "m_Positions", "m_NonTetrahedralizedProbeSetIndexMap"}));
}

TEST_F(LightProbesTest, StreamedElementsHaveTheirFixedSizesAndTheMatrixGoesRowByRow)
{
    Tetrahedron cell;
    for (int k = 0; k < 4; ++k)
    {
        cell.indices[k] = 10 + k;
        cell.neighbors[k] = 20 + k;
    }
    // Each element holds its own index in memory, so a stored value tells which element it came
    // from.
    for (int i = 0; i < 12; ++i)
        cell.matrix.m_Data[i] = float(i);
    ProbeSetIndex set;
    // On a little-endian machine these four words lie in memory as the bytes 1 to 16.
    set.m_Hash = Hash128(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du);
    set.m_Offset = 7;
    set.m_Size = 9;
    std::pair<Hash128, SInt32> entry{set.m_Hash, 3};
    SphericalHarmonicsL2 sh = Constant(1.0f);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        SerializeByteArray cellBytes, setBytes, entryBytes, shBytes;
        WriteToBytes(cell, cellBytes, swap);
        WriteToBytes(set, setBytes, swap);
        WriteToBytes(entry, entryBytes, swap);
        WriteToBytes(sh, shBytes, swap);
        // The sizes are plain sums without padding. A cell is 4 + 4 ints and 12 floats, 80 bytes;
        // a set is a 16-byte hash and two ints, 24; a map entry is a hash and one int, 20; the
        // harmonics are 27 floats, 108.
        EXPECT_EQ(cellBytes.size(), 80u);
        EXPECT_EQ(setBytes.size(), 24u);
        EXPECT_EQ(entryBytes.size(), 20u);
        EXPECT_EQ(shBytes.size(), 108u);
        // Memory holds the matrix column by column with three rows, so element (row, column) sits
        // at row + 3 * column. The first stored row is therefore 0, 3, 6, 9.
        const int floatOrder[12] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
        for (int i = 0; i < 12; ++i)
        {
            UInt32 bits;
            // The matrix starts at byte 32, after eight ints. The copy goes through an integer so
            // that swapped bytes are put right before they are read as a float.
            std::memcpy(&bits, cellBytes.data() + 32 + 4 * i, 4);
            if (swap)
                bits = __builtin_bswap32(bits);
            float value;
            std::memcpy(&value, &bits, 4);
            EXPECT_EQ(value, float(floatOrder[i])) << "stored float " << i;
        }
        // The hash goes byte by byte in memory order in either byte order.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(int(setBytes[size_t(i)]), i + 1);
        Tetrahedron back;
        // Reading back must restore the column order, so that the whole struct matches byte for
        // byte.
        ReadFromBytes(back, cellBytes, swap);
        EXPECT_TRUE(SameBytes(&back, &cell, sizeof(cell)));
    }
}

TEST_F(LightProbesTest, ProbeSetLookupsOrderHashesByTheirLowThenHighEightBytes)
{
    // In the first eight bytes, byte 7 is the most significant.
    Hash128 lowByte, highByte, secondHalf, unknown;
    lowByte.hashData.bytes[0] = 0xFF;
    highByte.hashData.bytes[7] = 0x01;
    secondHalf.hashData.bytes[0] = 0xFF;
    secondHalf.hashData.bytes[8] = 0x01;
    unknown.hashData.bytes[3] = 0x01;
    // With the low eight bytes read as one little-endian number, lowByte and secondHalf tie at 255
    // and the high half decides. highByte is 2 to the power 56 and comes last. A plain
    // byte-by-byte comparison would put highByte first, since its byte 0 is zero.
    EXPECT_TRUE(lowByte < secondHalf);
    EXPECT_TRUE(secondHalf < highByte);

    LightProbes* probes = NewProbes();
    LightProbeData& data = probes->GetDataForWriting();
    // Stored out of order on purpose. The offsets 10, 20 and 30 follow the expected hash order, so
    // the sorted lookup can be checked by its offsets.
    data.m_ProbeSets = {{highByte, 30, 3}, {lowByte, 10, 1}, {secondHalf, 20, 2}};
    probes->BuildProbeSetLookup();
    const ProbeSetLookup& lookup = probes->GetProbeSetLookup();
    ASSERT_EQ(lookup.size(), 3u);
    EXPECT_EQ(lookup[0].second.m_Offset, 10);
    EXPECT_EQ(lookup[1].second.m_Offset, 20);
    EXPECT_EQ(lookup[2].second.m_Offset, 30);
    EXPECT_EQ(FindProbeSetOffset(lookup, lowByte), 10);
    EXPECT_EQ(FindProbeSetOffset(lookup, secondHalf), 20);
    EXPECT_EQ(FindProbeSetOffset(lookup, highByte), 30);
    EXPECT_EQ(FindProbeSetOffset(lookup, unknown), -1);
    EXPECT_EQ(FindProbeSetOffset(ProbeSetLookup(), lowByte), -1);

    // Two sets of one hash: either offset; a rebuild starts over.
    data.m_ProbeSets = {{lowByte, 10, 1}, {lowByte, 40, 4}};
    probes->BuildProbeSetLookup();
    EXPECT_EQ(probes->GetProbeSetLookup().size(), 2u);
    const SInt32 either = FindProbeSetOffset(probes->GetProbeSetLookup(), lowByte);
    EXPECT_TRUE(either == 10 || either == 40) << either;

    // The non-tetrahedralized map: found, unknown, a value outside the sets,
    // and a map stored out of order, which is searched as it is.
    data.m_ProbeSets = {{lowByte, 10, 1}, {secondHalf, 20, 2}};
    // The map's values are indices into the two probe sets: lowByte leads to set 1, which has
    // offset 20 and size 2. Index 5 lies outside the sets and must answer like an unknown hash,
    // with offset -1 and size 0.
    data.m_NonTetrahedralizedProbeSetIndexMap.assign({{lowByte, 1}, {secondHalf, 0}, {highByte, 5}});
    EXPECT_EQ(probes->FindNonTetrahedralizedProbeSet(lowByte), std::make_pair(20, 2));
    EXPECT_EQ(probes->FindNonTetrahedralizedProbeSet(secondHalf), std::make_pair(10, 1));
    EXPECT_EQ(probes->FindNonTetrahedralizedProbeSet(unknown), std::make_pair(-1, 0));
    EXPECT_EQ(probes->FindNonTetrahedralizedProbeSet(highByte), std::make_pair(-1, 0));
    // highByte sorts after lowByte, so this map breaks the order the search relies on and an
    // existing key is missed.
    data.m_NonTetrahedralizedProbeSetIndexMap.assign({{highByte, 0}, {lowByte, 1}});
    EXPECT_EQ(probes->FindNonTetrahedralizedProbeSet(lowByte), std::make_pair(-1, 0));
    // The failed lookup must not have sorted the stored map behind the caller's back.
    EXPECT_EQ(data.m_NonTetrahedralizedProbeSetIndexMap[0].first, highByte);
}

TEST_F(LightProbesTest, CoefficientsAreBakedPlusScaledRealtimeValues)
{
    LightProbes* probes = CubeProbes();
    ASSERT_EQ(probes->GetProbeCount(), 8);
    SphericalHarmonicsL2 out;
    // No realtime array is attached yet, so the scale of 0.5 has nothing to act on and the baked
    // values come back unchanged.
    probes->GetCoefficients(2, 0.5f, out);
    ExpectSH(out, probes->GetBakedCoefficients()[2], 0.0f);

    // The realtime array attaches only with one value per probe.
    RealtimeProbeArray realtime;
    realtime.resize_initialized(8, RealtimeProbeValue{});
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 12; ++i)
            realtime.data()[p].coefficients[i] = float(100 * p + i);
    RealtimeProbeArray wrong;
    wrong.resize_initialized(7, RealtimeProbeValue{});
    probes->SetRealtimeCoefficients(&wrong);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    probes->SetRealtimeCoefficients(&realtime);
    // The probes hand back the caller's own pointer, so it is the array itself that is attached
    // and not a copy.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &realtime);
    // Once an array is attached, neither one of the wrong size nor null replaces or detaches it.
    probes->SetRealtimeCoefficients(&wrong);
    probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &realtime);

    // Realtime coefficient c of a channel goes to that channel's 0, 3, 1, 2.
    const int target[4] = {0, 3, 1, 2};
    probes->GetCoefficients(2, 0.5f, out);
    SphericalHarmonicsL2 expected = probes->GetBakedCoefficients()[2];
    // Each channel takes four consecutive realtime values. For probe 2, channel 1 and c = 1 that
    // is value 205, and half of it, 102.5, is added to coefficient 3 of the channel.
    for (int channel = 0; channel < 3; ++channel)
        for (int c = 0; c < 4; ++c)
            expected.GetCoefficient(channel, target[c]) += 0.5f * float(200 + 4 * channel + c);
    ExpectSH(out, expected, 0.0f);

    // Beyond the baked array the baked part is zero, the realtime part stays.
    probes->SetBakedCoefficients(probes->GetBakedCoefficients(), 2);
    EXPECT_EQ(probes->GetBakedCoefficientCount(), 2);
    probes->GetCoefficients(5, 1.0f, out);
    SphericalHarmonicsL2 realtimeOnly;
    realtimeOnly.SetZero();
    realtimeOnly.AddWeightedL1(realtime.data()[5].coefficients, 1.0f);
    ExpectSH(out, realtimeOnly, 0.0f);
    // Index 9 is past both the two baked entries and the eight realtime values, so nothing
    // contributes.
    probes->GetCoefficients(9, 1.0f, out);
    ExpectSH(out, Constant(0.0f), 0.0f);

    // Stored probes convert to gamma space in gamma colour space only.
    probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &realtime);
    // With the value 1 GetLightProbe must equal the raw coefficients, and with 0 it must equal
    // their converted form. The scale of 0 keeps the attached realtime array out of both.
    g_TestColorSpace = 1;
    probes->GetLightProbe(1, 0.0f, out);
    probes->GetCoefficients(1, 0.0f, expected);
    ExpectSH(out, expected, 0.0f);
    g_TestColorSpace = 0;
    probes->GetLightProbe(1, 0.0f, out);
    ConvertSHToGammaSpace(expected);
    ExpectSH(out, expected, 0.0f);
}

TEST_F(LightProbesTest, AnEmptyAssetTakesOnlyAnEmptyRealtimeArrayAndInterpolatesToZero)
{
    LightProbes* probes = NewProbes();
    EXPECT_EQ(probes->GetProbeCount(), 0);
    EXPECT_EQ(probes->GetCellCount(), 0);
    RealtimeProbeArray one;
    one.resize_initialized(1, RealtimeProbeValue{});
    // Zero probes need an array of size zero, so one value is already too many.
    probes->SetRealtimeCoefficients(&one);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    RealtimeProbeArray none;
    probes->SetRealtimeCoefficients(&none);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &none);
    // Cell, weights and output all start with values that differ from the expected answer, so each
    // of them has to be written.
    SInt32 cell = 5;
    Vector4f weights(1, 1, 1, 1);
    SphericalHarmonicsL2 out = Constant(3.0f);
    probes->GetInterpolatedLightProbe(Vector3f(0, 0, 0), 1.0f, cell, weights, out);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(weights.x + weights.y + weights.z + weights.w, 0.0f);
    ExpectSH(out, Constant(0.0f), 0.0f);
    // The bare walk on no cells only moves its start into range.
    for (SInt32 start : {-1, 0, 5})
    {
        cell = start;
        probes->GetData().FindTetrahedron(Vector3f(1, 2, 3), cell, weights);
        // The 0 is no usable index here, since there are no cells. Callers of the bare walk have
        // to check the cell count first; GetInterpolatedLightProbe does report -1.
        EXPECT_EQ(cell, 0) << start;
    }
}

// Checks the fixture that the walk tests build on: if its links were wrong, those tests would fail
// for a reason outside the walk.
TEST_F(LightProbesTest, TheCubeFixtureIsAConsistentTetrahedralization)
{
    LightProbes* probes = CubeProbes();
    const std::vector<Tetrahedron>& cells = probes->GetData().m_Tetrahedralization.m_Tetrahedra;
    ASSERT_EQ(int(cells.size()), kFixtureCubeCells);
    for (int c = 0; c < kFixtureCubeCells; ++c)
    {
        // Inner cells fill the front of the table and outer cells follow, so comparing an index
        // with the inner count is enough to tell them apart.
        EXPECT_EQ(cells[size_t(c)].IsOuter(), c >= kFixtureCubeInnerCells) << c;
        for (int k = 0; k < 4; ++k)
        {
            const int n = cells[size_t(c)].neighbors[k];
            // The index is used right below, so a negative one has to end the test. Outer cells
            // have four neighbours too, and no link leads out of the table.
            ASSERT_GE(n, 0) << c << " " << k;
            // The neighbour names this cell back across one of its faces.
            const auto& back = cells[size_t(n)].neighbors;
            EXPECT_NE(std::find(std::begin(back), std::end(back), c), std::end(back)) << c << " " << k;
        }
    }
    // Outer cells lean on their corner tetrahedra.
    for (int c = kFixtureCubeInnerCells; c < kFixtureCubeCells; ++c)
        EXPECT_LT(cells[size_t(c)].neighbors[3], 4) << c;
}

TEST_F(LightProbesTest, TheWalkFindsTheCellThatHoldsThePoint)
{
    LightProbes* probes = CubeProbes();
    const LightProbeData& data = probes->GetData();
    const std::vector<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    // (0, -0.5, -0.5) lies on the face {0, 3, 5} that cell 0 (corner 1)
    // shares with the middle cell 4.
    const Vector3f onFace(0.0f, -0.5f, -0.5f);
    // The mean of a cell's four corners has the weight 0.25 for each, well away from any face.
    const Vector3f inCorner7 = (FixtureCubeCorner(7) + FixtureCubeCorner(6) + FixtureCubeCorner(5) + FixtureCubeCorner(3)) * 0.25f;
    int outerOfCorner7 = -1;
    // Takes the first outer cell whose inward link is cell 3, so this walk has to begin by
    // stepping through the hull.
    for (int c = kFixtureCubeInnerCells; c < kFixtureCubeCells && outerOfCorner7 < 0; ++c)
        if (cells[size_t(c)].neighbors[3] == 3)
            outerOfCorner7 = c;
    ASSERT_GE(outerOfCorner7, 0);
    // A point on a shared face belongs to both cells with one weight at zero. Zero counts as
    // inside, so the cell tried first keeps the point: start 0 ends in 0 and start 4 ends in 4.
    // Starts outside the table fall back to cell 0.
    const struct
    {
        const char* name;
        Vector3f point;
        SInt32 start;
        SInt32 cell;
    } rows[] = {
        {"on a shared face, first cell tried", onFace, 0, 0},
        {"on a shared face, from the other side", onFace, 4, 4},
        {"start -1 is cell 0", onFace, -1, 0},
        {"a start beyond the table is cell 0", onFace, kFixtureCubeCells, 0},
        {"a large start is cell 0", onFace, 1000, 0},
        {"from an outer cell inwards", inCorner7, outerOfCorner7, 3},
        {"the centre from a corner", Vector3f(0, 0, 0), 0, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SInt32 cell = row.start;
        Vector4f w;
        data.FindTetrahedron(row.point, cell, w);
        EXPECT_EQ(cell, row.cell);
        ASSERT_GE(cell, 0);
        ASSERT_FALSE(cells[size_t(cell)].IsOuter());
        Vector3f corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = data.m_Positions[size_t(cells[size_t(cell)].indices[k])];
        // Solved from the corner positions alone, so an error in the stored matrices cannot hide
        // in both results.
        const std::array<double, 4> expected = TetrahedronWeights(corners, row.point);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_GE(Weight(w, k), 0.0f) << k;
            EXPECT_NEAR(Weight(w, k), expected[size_t(k)], 1e-6) << k;
        }
    }
    // On the shared face the weight of cell 0's corner 1 is zero.
    SInt32 cell = 0;
    Vector4f w;
    data.FindTetrahedron(onFace, cell, w);
    // w.x is the weight of the cell's first index. Zero is required exactly, with no tolerance,
    // because the smallest negative value would send the walk across the face.
    EXPECT_EQ(w.x, 0.0f);
}

TEST_F(LightProbesTest, PointsOutsideTheHullEndInOuterCellsWithWeightsSummingToOne)
{
    LightProbes* probes = CubeProbes();
    const LightProbeData& data = probes->GetData();
    const std::vector<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    // The points lie beyond faces, edges and corners. The last one projects onto the middle of a
    // face, where its two hull triangles meet, so either triangle is a valid answer.
    const Vector3f points[] = {Vector3f(3.0f, 0.2f, 0.1f),   Vector3f(0.3f, -2.5f, 0.4f), Vector3f(-1.5f, 0.9f, -0.3f),
                               Vector3f(2.5f, 1.5f, -0.5f),  Vector3f(0.1f, 0.2f, 6.0f),  Vector3f(-4.0f, -3.0f, -2.0f),
                               Vector3f(1.25f, 1.5f, 1.75f), Vector3f(0.0f, 0.0f, -1.5f)};
    // The starts cover the fallback to cell 0, the middle cell and two outer cells. The expected
    // weights are computed from whichever cell the walk ended in, so the test does not insist on a
    // particular one.
    for (const Vector3f& p : points)
        for (SInt32 start : {-1, 4, 9, 16})
        {
            SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z << " from " << start);
            SInt32 cell = start;
            Vector4f w;
            data.FindTetrahedron(p, cell, w);
            ASSERT_GE(cell, kFixtureCubeInnerCells);
            // An outer cell has three probes, so the fourth weight must contribute nothing to the
            // blend.
            EXPECT_EQ(w.w, 0.0f);
            EXPECT_NEAR(Sum(w), 1.0f, 1e-5f);
            Vector3f corners[3];
            for (int k = 0; k < 3; ++k)
                corners[k] = data.m_Positions[size_t(cells[size_t(cell)].indices[k])];
            const std::array<double, 3> expected = OuterCubeWeights(corners, p);
            for (int k = 0; k < 3; ++k)
            {
                // The small margin allows for rounding on points that project onto an edge between
                // two hull triangles.
                EXPECT_GE(Weight(w, k), -1e-5f) << k;
                EXPECT_NEAR(Weight(w, k), expected[size_t(k)], 1e-4) << k;
            }
        }
}

TEST_F(LightProbesTest, AnOuterCellInItsQuadraticFormSolvesForTheRayParameter)
{
    // One hull triangle in the plane z = 0 with its rays along +z: the
    // polynomial is linear in t, and t is the point's height.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    // Parallel rays keep the displaced triangle at a constant size, so height does not change the
    // weights. A cone of rays, as in the cube, would scale it.
    const std::vector<Vector3f> rays(3, Vector3f(0, 0, 1));
    const ProbeSetTetrahedralization t = MakeFixtureTetrahedralization(positions, {{0, 1, 2, -2}}, rays);
    const Vector3f corners[3] = {positions[0], positions[1], positions[2]};
    // The point (0.25, 0.5) is a quarter of position 2 plus half of position 1, which leaves a
    // quarter for position 0. The point (2, 0) lies outside the triangle and gets a negative
    // weight instead of a clamped one. Below the plane, only the fourth weight is negative, and in
    // the cube that slot's neighbour is the inner cell.
    const struct
    {
        Vector3f point;
        Vector4f weights;
    } rows[] = {
        {Vector3f(0.25f, 0.5f, 2.0f), Vector4f(0.25f, 0.5f, 0.25f, 0.0f)},
        {Vector3f(0.25f, 0.5f, 0.0f), Vector4f(0.25f, 0.5f, 0.25f, 0.0f)},
        {Vector3f(2.0f, 0.0f, 1.0f), Vector4f(-1.0f, 0.0f, 2.0f, 0.0f)},
        {Vector3f(0.25f, 0.5f, -1.0f), Vector4f(0.0f, 0.0f, 0.0f, -1.0f)},
    };
    for (const auto& row : rows)
    {
        Vector4f w;
        CalculateOuterCellWeights(corners, t.m_HullRays, row.point, t.m_Tetrahedra[0], w);
        EXPECT_NEAR(w.x, row.weights.x, 1e-6f) << row.point.z;
        EXPECT_NEAR(w.y, row.weights.y, 1e-6f) << row.point.z;
        EXPECT_NEAR(w.z, row.weights.z, 1e-6f) << row.point.z;
        // The fourth value works as a signal, 0 or -1, and is therefore compared exactly.
        EXPECT_EQ(w.w, row.weights.w) << row.point.z;
    }
}

TEST_F(LightProbesTest, BouncingAndCyclingWalksStopOnACellWithItsOwnWeights)
{
    // Cells that all copy the cube's middle tetrahedron, their neighbours
    // wired so the walk towards a point outside it never arrives.
    LightProbes* cube = CubeProbes();
    const LightProbeData& source = cube->GetData();
    const Tetrahedron middle = source.m_Tetrahedralization.m_Tetrahedra[4];
    const Vector3f outside(5.0f, 4.0f, 3.0f);
    Vector3f corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = source.m_Positions[size_t(middle.indices[k])];
    // All cells below share this geometry, so one set of expected weights holds wherever the walk
    // stops.
    const std::array<double, 4> expected = TetrahedronWeights(corners, outside);
    // All four neighbours of a cell are the same, so the route does not depend on which negative
    // weight is followed. The bounce table has four cells on purpose: a mere limit of four
    // evaluations would go 0, 1, 0, 1 and end on cell 1, so the answer 0 shows that the repeat was
    // noticed.
    const struct
    {
        const char* name;
        std::vector<std::array<int, 4>> neighbors;
        SInt32 cell;
    } rows[] = {
        // 0 → 1 → 0: the second visit of cell 0 stops the walk there.
        {"bounce", {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0},
        // 0 → 1 → 2 → 0 …: three cells evaluated, the walk ends on the last.
        {"cycle", {{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}}, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LightProbeData data;
        data.m_Positions = source.m_Positions;
        for (const auto& n : row.neighbors)
        {
            Tetrahedron t = middle;
            for (int k = 0; k < 4; ++k)
                t.neighbors[k] = n[size_t(k)];
            data.m_Tetrahedralization.m_Tetrahedra.push_back(t);
        }
        // The wiring is odd but every index is in range, so a validity check on load would not
        // catch such a walk.
        ASSERT_TRUE(data.IsTetrahedralizationValid());
        SInt32 cell = 0;
        Vector4f w;
        data.FindTetrahedron(outside, cell, w);
        EXPECT_EQ(cell, row.cell);
        // The point is outside the cell, so at least one weight must stay negative: the walk
        // returns extrapolating weights and does not clamp them.
        bool anyNegative = false;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(Weight(w, k), expected[size_t(k)], 1e-5) << k;
            anyNegative = anyNegative || Weight(w, k) < 0.0f;
        }
        EXPECT_TRUE(anyNegative);
    }
}

TEST_F(LightProbesTest, SolveQuadraticWritesItsRootsAsTheCasesGo)
{
    // The first root uses the plus sign, so it is the larger one when a is positive: 1, -3, 2
    // gives 2 then 1, while -1, 0, 4 gives -2 then 2. A double root counts as two. An a of 1e-6 is
    // treated as zero and leaves the linear root -c / b, and a b that small as well leaves no
    // root.
    const struct
    {
        float a, b, c;
        SInt32 count;
        float r0, r1;
    } rows[] = {
        {1.0f, -3.0f, 2.0f, 2, 2.0f, 1.0f}, {-1.0f, 0.0f, 4.0f, 2, -2.0f, 2.0f}, {1.0f, -2.0f, 1.0f, 2, 1.0f, 1.0f},
        {1.0f, 2.0f, 5.0f, 0, 7.0f, 7.0f},  {0.0f, 2.0f, -4.0f, 1, 2.0f, 7.0f},  {1e-6f, 2.0f, -4.0f, 1, 2.0f, 7.0f},
        {0.0f, 1e-6f, 1.0f, 0, 7.0f, 7.0f}, {0.0f, 0.0f, 0.0f, 0, 7.0f, 7.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.a << " " << row.b << " " << row.c);
        // The 7 marks outputs that were not written: with one root r1 must keep it, with none both
        // must.
        float r0 = 7.0f, r1 = 7.0f;
        EXPECT_EQ(SolveQuadratic(row.a, row.b, row.c, r0, r1), row.count);
        EXPECT_FLOAT_EQ(r0, row.r0);
        EXPECT_FLOAT_EQ(r1, row.r1);
    }
}

TEST_F(LightProbesTest, SolveCubicRealRootFindsARootInEveryBranch)
{
    const struct
    {
        // Coefficients of t³ + At² + Bt + C. The row -6, 11, -6 is (t - 1)(t - 2)(t - 3), and 3 is
        // expected.
        double A, B, C;
        double root;
    } rows[] = {
        {-6.0, 11.0, -6.0, 3.0},                         // three real roots: the largest
        {0.0, 0.0, -8.0, 2.0},                           // one real root
        {1.0, 1.0, 1.0, -1.0},                           // (t + 1)(t² + 1)
        {-3.0, 3.0, -1.0, 1.0},                          // a triple root: the cube root is zero
        {0.0, 0.0, 0.0, 0.0},    {-4.0, 5.0, -2.0, 2.0}, // (t - 1)²(t - 2): a double root beside the simple one
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.A << " " << row.B << " " << row.C);
        const double t = SolveCubicRealRoot(row.A, row.B, row.C);
        EXPECT_NEAR(t, row.root, 1e-6);
        // Both checks are needed. In the double-root row t = 1 also gives a residual of zero, so
        // the first check is what demands 2. Near the triple root an error of 0.01 in t changes
        // the residual by just 1e-6.
        EXPECT_NEAR(((t + row.A) * t + row.B) * t + row.C, 0.0, 1e-9);
    }
}

TEST_F(LightProbesTest, TheBlendWeighsTheCellsProbesAndConvertsToGammaOnceAfterwards)
{
    LightProbes* probes = CubeProbes();
    RealtimeProbeArray realtime;
    realtime.resize_initialized(8, RealtimeProbeValue{});
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 12; ++i)
            realtime.data()[p].coefficients[i] = 0.25f * float(p) - 0.125f * float(i);
    probes->SetRealtimeCoefficients(&realtime);
    const LightProbeData& data = probes->GetData();
    const Vector3f p(0.25f, -0.125f, 0.375f);
    SInt32 cell = -1;
    Vector4f w;
    SphericalHarmonicsL2 linear;
    // The linear case runs first and yields the reference that is converted further down.
    g_TestColorSpace = 1;
    probes->GetInterpolatedLightProbe(p, 2.0f, cell, w, linear);
    // The expected values below are built from cell 4 by index, so a walk that ended elsewhere
    // must stop the test.
    ASSERT_EQ(cell, 4);
    const Tetrahedron& t = data.m_Tetrahedralization.m_Tetrahedra[4];
    Vector3f corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = data.m_Positions[size_t(t.indices[k])];
    const std::array<double, 4> weights = TetrahedronWeights(corners, p);
    SphericalHarmonicsL2 expected, perProbeGamma;
    expected.SetZero();
    perProbeGamma.SetZero();
    for (int k = 0; k < 4; ++k)
    {
        SphericalHarmonicsL2 probe = probes->GetBakedCoefficients()[t.indices[k]];
        // The realtime part is scaled and added per probe, before the cell weight is applied, so
        // both parts share the same weight.
        probe.AddWeightedL1(realtime.data()[t.indices[k]].coefficients, 2.0f);
        expected.AddWeighted(probe, float(weights[size_t(k)]));
        ConvertSHToGammaSpace(probe);
        perProbeGamma.AddWeighted(probe, float(weights[size_t(k)]));
    }
    ExpectSH(linear, expected);

    g_TestColorSpace = 0;
    SphericalHarmonicsL2 gamma;
    // This call starts from the cell found by the first one and must settle there again.
    probes->GetInterpolatedLightProbe(p, 2.0f, cell, w, gamma);
    ConvertSHToGammaSpace(expected);
    ExpectSH(gamma, expected);
    // Converting each probe first would give another value.
    float difference = 0.0f;
    for (int i = 0; i < kSHFloatCount; ++i)
        difference = std::max(difference, std::fabs(perProbeGamma.sh[i] - gamma.sh[i]));
    // Guards the test itself: if both orders of converting and blending agreed at this point, the
    // comparison above could not tell them apart.
    EXPECT_GT(difference, 1e-2f);
}

TEST_F(LightProbesTest, TheManagedEntryStartsAtTheRenderersCellAndLeavesIt)
{
    LightProbes* probes = CubeProbes();
    Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
    VelkaStr error;
    auto* renderer = static_cast<Renderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    const Vector3f p(0.5f, 0.25f, -0.25f);
    SInt32 cell = -1;
    Vector4f w;
    SphericalHarmonicsL2 expected;
    probes->GetInterpolatedLightProbe(p, 1.0f, cell, w, expected);
    // No cell yet, an inner cell, an outer cell, and an index past the table. The start affects
    // the length of the walk and must not affect the result.
    for (int start : {-1, 3, 12, 99})
    {
        // The getter returns a reference, which lets the test plant a start index in the renderer.
        renderer->GetLastLightProbeTetIndex() = start;
        SphericalHarmonicsL2 out;
        probes->GetInterpolatedProbe(p, renderer, 1.0f, out);
        ExpectSH(out, expected);
        // The cell that was found must not be written back to the renderer.
        EXPECT_EQ(renderer->GetLastLightProbeTetIndex(), start);
    }
    SphericalHarmonicsL2 out;
    // Without a renderer there is no stored start, and the answer has to be the same.
    probes->GetInterpolatedProbe(p, nullptr, 1.0f, out);
    ExpectSH(out, expected);
}

TEST_F(LightProbesTest, NonFinitePositionsInterpolateToTheZeroProbe)
{
    LightProbes* probes = CubeProbes();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each position has at least one bad component. A NaN compares false with everything, so a
    // walk testing for negative weights would take it as inside and blend NaN into the output.
    for (const Vector3f& p : {Vector3f(nan, 0, 0), Vector3f(0, nan, 0), Vector3f(0, 0, -inf), Vector3f(inf, -inf, nan)})
    {
        SphericalHarmonicsL2 out = Constant(1.0f);
        probes->GetInterpolatedProbe(p, nullptr, 1.0f, out);
        ExpectSH(out, Constant(0.0f), 0.0f);
        // Starts from a valid cell, so the -1 below shows that the index was reset and not left as
        // it was.
        SInt32 cell = 4;
        Vector4f w;
        probes->GetInterpolatedLightProbe(p, 1.0f, cell, w, out);
        EXPECT_EQ(cell, -1);
        EXPECT_EQ(Sum(w), 0.0f);
        ExpectSH(out, Constant(0.0f), 0.0f);
    }
}

TEST_F(LightProbesTest, AWalkStoppingOnACellWithANonFiniteMatrixBlendsNothing)
{
    LightProbes* probes = CubeProbes();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float value : values)
        for (SInt32 start : {4, 0, -1, 12})
        {
            SCOPED_TRACE(testing::Message() << value << " from " << start);
            // The change comes after the asset was awakened, so a check done on load has no part
            // in this test. The element lies in the matrix of the middle cell, the one that holds
            // the query point.
            probes->GetDataForWriting().m_Tetrahedralization.m_Tetrahedra[4].matrix.Get(1, 2) = value;
            SInt32 cell = start;
            Vector4f w;
            SphericalHarmonicsL2 out = Constant(1.0f);
            probes->GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), 1.0f, cell, w, out);
            // The walk still reports a cell inside the table, so this case differs from a
            // non-finite position, which gives -1.
            EXPECT_GE(cell, 0);
            EXPECT_LT(cell, kFixtureCubeCells);
            // Stopping on the damaged cell blends nothing; a walk from
            // elsewhere stops beside it on finite (extrapolating) weights.
            if (start == 4)
                ExpectSH(out, Constant(0.0f), 0.0f);
            // Whatever the start, no NaN or infinity may reach the output.
            for (float f : out.sh)
                EXPECT_TRUE(std::isfinite(f));
        }
}

TEST_F(LightProbesTest, ALoadedTetrahedralizationWithIndicesOutsideItsArraysIsDroppedWithOneError)
{
    // Each row breaks one array or index just far enough: eight probes make 8 the first bad probe
    // index, 17 cells make 17 the first bad neighbour, and eight hull rays are cut to 7. The
    // intact row is the control that must load without an error.
    const struct
    {
        const char* name;
        void (*damage)(LightProbeData&);
    } rows[] = {
        {"intact", [](LightProbeData&) {}},
        {"probe index at the probe count", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[2].indices[0] = 8; }},
        {"fourth probe index far out", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[1].indices[3] = 100; }},
        {"negative hull probe", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[6].indices[1] = -3; }},
        {"neighbour at the cell count", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[6].neighbors[2] = 17; }},
        {"negative neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = -1; }},
        {"missing hull rays", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.resize(7); }},
        {"positions cut short", [](LightProbeData& d) { d.m_Positions.resize(6); }},
    };
    for (const auto& row : rows)
        for (int variant = 0; variant < 4; ++variant)
        {
            // Bit 0 of the variant selects the byte order and bit 1 the type trees, so variant 3
            // has both.
            const bool swap = (variant & 1) != 0, trees = (variant & 2) != 0;
            SCOPED_TRACE(testing::Message() << row.name << (swap ? ", swapped" : "") << (trees ? ", with type trees" : ""));
            const bool intact = std::strcmp(row.name, "intact") == 0;
            LightProbes* source = CubeProbes();
            // The source was awakened before the damage, so it keeps its cells and the bad indices
            // reach the stored bytes.
            row.damage(source->GetDataForWriting());
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            LightProbes* loaded = NewProbes();
            // Capturing starts before the read and lasts through the awakening, so the whole load
            // together may log one error.
            LogCapture log;
            if (trees)
                SafeReadFixture(*loaded, fixture);
            else
                ReadFromBytes(*loaded, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
            const std::vector<std::string> errors = log.Messages(LogType_Error);
            if (intact)
            {
                EXPECT_TRUE(errors.empty());
                EXPECT_EQ(loaded->GetCellCount(), kFixtureCubeCells);
                continue;
            }
            EXPECT_EQ(errors,
                      (std::vector<std::string>{"LightProbes 'Cube probes': the tetrahedralization refers to probes, cells or "
                                                "hull rays outside its arrays; it is dropped and probe interpolation answers zero."}));
            EXPECT_EQ(loaded->GetCellCount(), 0);
            // Probes by index still answer; interpolation answers zero.
            SphericalHarmonicsL2 out;
            // Coefficients by index do not need the cells, so dropping the tetrahedralization must
            // leave the baked values alone.
            loaded->GetCoefficients(3, 1.0f, out);
            ExpectSH(out, source->GetBakedCoefficients()[3], 0.0f);
            // Cell 2 would be a valid start in the intact table; with the cells gone it must come
            // back as -1.
            SInt32 cell = 2;
            Vector4f w;
            loaded->GetInterpolatedLightProbe(Vector3f(0.1f, 0.2f, 0.3f), 1.0f, cell, w, out);
            EXPECT_EQ(cell, -1);
            ExpectSH(out, Constant(0.0f), 0.0f);
        }
}

namespace
{
// Adds what is needed to load objects from real files: a file system, a temporary folder and a
// manager that maps paths to instance IDs.
class LightProbesFileTest : public LightProbesTest
{
protected:
    void SetUp() override
    {
        LightProbesTest::SetUp();
        // The file system is global and may already exist, so the fixture remembers whether it
        // made one and destroys no other.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, so the file system outlives the manager
        // that was created after it.
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        LightProbesTest::TearDown();
    }
    // Objects are addressed by path and local ID. The pair is first turned into an instance ID,
    // which is what the manager reads by; a caller must check the result for null.
    Object* Load(const std::string& path, SInt64 localID)
    {
        return m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID));
    }

    // A member of the fixture, so it is destroyed after TearDown, when the manager that read its
    // files is already gone.
    TemporaryFolder m_Folder{"velka-light-probes"};
    PathTablePersistentManager* m_Manager = nullptr;
    bool m_CreatedFileSystem = false;
};
} // namespace

TEST_F(LightProbesFileTest, FilesInBothByteOrdersWithAndWithoutTypeTreesLoadProbesGroupsAndDropDamagedCells)
{
    LightProbes* reference = CubeProbes();
    // A second asset whose cell names a probe beyond its positions.
    auto* damaged =
        static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    // The damaged asset serves as a source for writing and is not awakened here, so its bad index
    // stays in place. It is not in m_Made either, and the test deletes it at the end.
    Object::CalculateCachedClassID(damaged);
    FillFixtureLightProbes(*damaged);
    damaged->SetName("Damaged probes");
    // 1 << 20 is 1048576, far beyond the eight probes.
    damaged->GetDataForWriting().m_Tetrahedralization.m_Tetrahedra[3].indices[2] = 1 << 20;
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::to_string(bigEndian) + " " + std::to_string(typeTrees));
            SerializedFileDescription description;
            description.bigEndian = bigEndian;
            description.typeTrees = typeTrees;
            // The numbers 1 to 4 are the local IDs that the Load calls below use.
            AddFixtureLightProbes(description, 1);
            AddFixtureLightProbeGroup(description, 2, false);
            AddFixtureLightProbeGroup(description, 3, true);
            AddObjectToDescription(description, *damaged, 4);
            SerializeByteArray bytes;
            WriteSerializedFile(description, bytes);
            // Each combination gets a file name of its own, so no load can be answered from an
            // earlier round's file.
            const std::string path = m_Folder.PathOf("probes-" + std::to_string(file++) + ".assets");
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

            LogCapture log;
            auto* probes = dynamic_cast<LightProbes*>(Load(path, 1));
            ASSERT_NE(probes, nullptr);
            EXPECT_STREQ(probes->GetName(), "Cube probes");
            ExpectSameData(*reference, *probes);
            auto* off = dynamic_cast<LightProbeGroup*>(Load(path, 2));
            auto* on = dynamic_cast<LightProbeGroup*>(Load(path, 3));
            ASSERT_NE(off, nullptr);
            ASSERT_NE(on, nullptr);
            EXPECT_FALSE(off->GetEnabled());
            EXPECT_TRUE(on->GetEnabled());
            // Checked before the damaged asset is loaded, so the single error counted afterwards
            // can only come from that one.
            EXPECT_TRUE(log.Messages(LogType_Error).empty());

            auto* loadedDamaged = dynamic_cast<LightProbes*>(Load(path, 4));
            ASSERT_NE(loadedDamaged, nullptr);
            const std::vector<std::string> errors = log.Messages(LogType_Error);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("'Damaged probes'"), std::string::npos) << errors[0];
            EXPECT_EQ(loadedDamaged->GetCellCount(), 0);
            // The probes survive; it is the cells that are dropped.
            EXPECT_EQ(loadedDamaged->GetProbeCount(), 8);
            SphericalHarmonicsL2 out;
            loadedDamaged->GetInterpolatedProbe(Vector3f(0, 0, 0), nullptr, 1.0f, out);
            ExpectSH(out, Constant(0.0f), 0.0f);
            probes->GetInterpolatedProbe(Vector3f(0, 0, 0), nullptr, 1.0f, out);
            // The intact asset from the same file gives a clearly positive value at the same
            // point, so the zero above is due to the dropped cells.
            EXPECT_GT(out.sh[0], 1.0f);
            // Loaded objects belong to no fixture list, so each round destroys its own before the
            // next file is read.
            for (Object* o :
                 {static_cast<Object*>(probes), static_cast<Object*>(off), static_cast<Object*>(on), static_cast<Object*>(loadedDamaged)})
                DestroySingleObject(o);
        }
    DeleteObjectUnlocked(damaged);
}
