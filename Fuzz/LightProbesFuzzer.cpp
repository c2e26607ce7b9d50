// Reads fuzzed stored light probes through the native and the
// byte-swapping streamed readers and the read-by-name reader, wakes them
// (which drops a tetrahedralization whose indices leave its arrays), then
// interpolates at points from the input and around it from several start
// cells, reads every probe's coefficients and searches the probe sets,
// where the sanitizers see any index the load let through. Aborts when a
// walk returns a cell outside the table.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), three floats
// of a point (native order), then the stored bytes.
// Built with VELKA_LIGHT_PROBES_SEEDS it is instead the seed writer:
//   VelkaLightProbesSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Fuzz/FuzzedObjectRead.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_LightProbes}); }

LightProbes* NewProbes()
{
    auto* probes = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
    probes->Reset();
    return probes;
}

constexpr size_t kPointBytes = 3 * sizeof(float);
} // namespace

#ifdef VELKA_LIGHT_PROBES_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        auto add = [&](uint8_t mode, const Vector3f& point, const SerializeByteArray& bytes) {
            SerializeByteArray seed;
            seed.push_back(mode);
            const float xyz[3] = {point.x, point.y, point.z};
            const uint8_t* p = reinterpret_cast<const uint8_t*>(xyz);
            seed.insert(seed.end(), p, p + kPointBytes);
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            corpus.Write(corpus.Next("light-probes-"), seed);
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const Vector3f points[] = {Vector3f(0.25f, -0.125f, 0.5f), Vector3f(3.0f, 0.5f, -0.25f), Vector3f(nan, 0.0f, 1.0f)};
        for (int damage = 0; damage < 2; ++damage)
        {
            LightProbes* probes = NewProbes();
            FillFixtureLightProbes(*probes);
            probes->SetName("Cube probes");
            if (damage == 1)
                probes->GetDataForWriting().m_Tetrahedralization.m_Tetrahedra[7].neighbors[1] = 40;
            for (uint8_t mode : {0, 1, 2})
            {
                SerializedFixture fixture;
                MakeFixture(*probes, fixture, mode == 1);
                for (const Vector3f& point : points)
                    add(mode, point, fixture.data);
            }
            DestroySingleObject(probes);
        }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree currentTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        LightProbes* probes = NewProbes();
        BuildTypeTree(*probes, currentTree, kDontRequireAllMetaFlags);
        DestroySingleObject(probes);
    }
};


float Interpolate(const LightProbes& probes, const Vector3f& p)
{
    float sum = 0.0f;
    const SInt32 cells = probes.GetCellCount();
    for (SInt32 start : {SInt32(-1), SInt32(0), cells / 2, cells - 1, cells})
    {
        SInt32 cell = start;
        Vector4f weights;
        SphericalHarmonicsL2 out;
        probes.GetInterpolatedLightProbe(p, 1.0f, cell, weights, out);
        if (cell < -1 || cell >= std::max(cells, SInt32(1)))
            abort(); // the walk left the cell table
        sum += out.sh[0] + weights.x;
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1 + kPointBytes)
        return 0;
    float xyz[3];
    std::memcpy(xyz, data + 1, kPointBytes);
    const Vector3f point(xyz[0], xyz[1], xyz[2]);
    LightProbes* probes = NewProbes();
    FuzzReadEveryWay(*probes, state->currentTree, data[0], SerializeByteArray(data + 1 + kPointBytes, data + size));
    probes->AwakeFromLoad(kDefaultAwakeFromLoad);
    volatile float sink = 0.0f;
    for (const Vector3f& p : {point, point * -1.0f, point * 1000.0f, Vector3f(0, 0, 0), Vector3f(point.z, point.x, point.y)})
        sink = sink + Interpolate(*probes, p);
    SphericalHarmonicsL2 sh;
    for (int i = -1; i <= probes->GetProbeCount(); ++i)
    {
        probes->GetLightProbe(i, 0.5f, sh);
        sink = sink + sh.sh[26];
    }
    probes->BuildProbeSetLookup();
    for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
    {
        sink = sink + float(FindProbeSetOffset(probes->GetProbeSetLookup(), set.m_Hash));
        sink = sink + float(probes->FindNonTetrahedralizedProbeSet(set.m_Hash).first);
    }
    (void)sink;
    DestroySingleObject(probes);
    return 0;
}
#endif
