// Reads fuzzed stored SpeedTree wind assets through the native and the
// byte-swapping streamed readers and the read-by-name reader, then feeds the
// wind and advances it over a few frames, so that any parameter the load let
// through (NaN, infinities, huge responses) reaches the easing, the curve
// sampling and the shader table under the sanitizers. Aborts when a curve
// sample is taken outside its ten samples' range of values.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), then the
// stored bytes. Built with VELKA_SPEED_TREE_WIND_ASSET_SEEDS it is instead
// the seed writer:
//   VelkaSpeedTreeWindAssetSeeds <dir>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Terrain/Wind/Fixtures/WindFixtures.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_SpeedTreeWindAsset}); }
} // namespace

#ifdef VELKA_SPEED_TREE_WIND_ASSET_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (uint32_t mask : {0u, 0x0AAAAAAAu, 0x0FFFFFFFu})
        {
            StoredWindAsset<SpeedTreeWind> stored;
            stored.name = "wind";
            stored.wind.GetParameters() = MakeDistinctWindParameters(mask);
            WriteFixtureSeeds(corpus, "speedtree-wind-", stored);
        }
        // The defaults, as a fresh asset writes them.
        StoredWindAsset<SpeedTreeWind> defaults;
        WriteFixtureSeeds(corpus, "speedtree-wind-default-", defaults);
    });
}
#else
namespace
{
SpeedTreeWindAsset* NewAsset()
{
    auto* asset = static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
    asset->Reset();
    return asset;
}

struct FuzzState
{
    TypeTree tree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        SpeedTreeWindAsset* asset = NewAsset();
        BuildTypeTree(*asset, tree, kDontRequireAllMetaFlags);
        DestroySingleObject(asset);
    }
};

void CheckSample(const WindCurve& curve, float e)
{
    const float v = SpeedTreeWind::SampleCurve(curve, e);
    float lo = curve[0], hi = curve[0];
    for (float c : curve)
    {
        if (!std::isfinite(c))
            return;
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
    }
    // A blend of two neighbours, within a rounding of the range (and of the
    // smallest step, for subnormal samples).
    const float slack = (std::fabs(lo) + std::fabs(hi)) * 1e-5f + 4.0f * std::numeric_limits<float>::denorm_min();
    if (std::isfinite(v) && (v < lo - slack || v > hi + slack))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    SpeedTreeWindAsset* asset = NewAsset();
    FuzzReadEveryWay(*asset, state->tree, data, size);
    SpeedTreeWind wind = asset->GetWind();
    const SParams& p = wind.GetParameters().m_sParams;
    double time = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        wind.SetStrengthAndDirection(frame % 2 == 0 ? Vector4f(0, 0, 1, 0.75f) : Vector4f(-1, 0, 0, 1.5f));
        time += frame == 2 ? 100.0 : 0.25;
        wind.Advance(true, time);
    }
    for (float e : {0.0f, 0.3f, 0.5f, 1.0f, 7.0f, -1.0f, NAN})
        for (const auto& curve : p.m_afOscillation)
            CheckSample(curve, e);
    volatile float sink = wind.GetShaderTable()[59] + wind.GetClocks()[9];
    (void)sink;
    DestroySingleObject(asset);
    return 0;
}
#endif
