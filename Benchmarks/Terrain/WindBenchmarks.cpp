// The wind's two hot paths, each beside a plain loop in this file doing the
// same work: SpeedTreeWind::Advance of 1,000 easing winds against flat
// records advanced by the same formulas, and SumWindZones over 64 zones
// (half directional, half spherical) for 10,000 boxes against a loop over
// the zones' pointers reading the same transforms. Run pinned, in Release:
//   taskset -c 6,7 VelkaTerrainWindBenchmarks
// and compare the figures of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Drives two pairs of timings, each pair fed identical input so that the difference between its
// figures comes from the implementation alone. The wind pair primes its objects at time 0, then
// steps a simulated 60 Hz clock, feeding new targets every 64th frame before that frame's advance.
// That order matters, since PlainSet stamps a transition with the time of the last advance. The
// zone pair shares one scene, built on first use before either timed loop starts, and asks for
// both modes' sums at each box. Results go to DoNotOptimize so the loops can't be dropped.
constexpr int kWinds = 1000;
constexpr int kZones = 64;
constexpr int kBoxes = 10000;

// Curves that rise with the strength, so every sample is interpolated.
SpeedTreeWindParameters BenchParameters()
{
    SpeedTreeWindParameters p;
    SParams& s = p.m_sParams;
    for (int i = 0; i < kWindCurveSamples; ++i)
    {
        // The first sample is 0.1 and each next one 0.1 higher. With ten samples, a strength of
        // 0.5 falls midway between 0.5 and 0.6 and gives 0.55.
        const float v = 0.1f * float(i + 1);
        for (auto& curve : s.m_afOscillation)
            curve[i] = v;
        s.m_afGlobalDistance[i] = s.m_afGlobalDirectionAdherence[i] = s.m_afFrondRippleDistance[i] = v;
        for (SBranchWindLevel* level : {&s.BranchLevel1, &s.BranchLevel2})
            level->m_afDistance[i] = level->m_afDirectionAdherence[i] = level->m_afWhip[i] = v;
        for (SWindGroup* group : {&s.LeafGroup1, &s.LeafGroup2})
            group->m_afRippleDistance[i] = group->m_afTumbleFlip[i] = group->m_afTumbleTwist[i] = group->m_afTumbleDirectionAdherence[i] =
                group->m_afTwitchThrow[i] = v;
    }
    // A length of 3 and a lifted anchor give PlainAdvance a real anchor vector to normalise, and
    // the option makes it multiply the level 1 adherence by that length instead of by 1.
    p.m_fMaxBranchLevel1Length = 3.0f;
    p.BranchWindAnchor1 = 1.0f;
    p.m_abOptions[BRANCH_DIRECTIONAL_1] = true;
    return p;
}

Vector4f BenchInput(int i)
{
    // The direction is a unit vector in the XZ plane that turns 0.01 radians per index. The fourth
    // component is the strength, which cycles through seven values from 0.2 to about 0.71, so it
    // stays inside the curves' 0 to 1 range.
    const float a = 0.01f * float(i);
    return Vector4f(std::cos(a), 0.0f, std::sin(a), 0.2f + 0.6f * float(i % 7) / 7.0f);
}

// ---- the plain form of the wind's advance ----
struct PlainWind
{
    SpeedTreeWindParameters p;
    float strength = 0, startStrength = 0, targetStrength = 0;
    Vector3f direction{1, 0, 0}, startDirection{1, 0, 0}, targetDirection{1, 0, 0}, middle{1, 0, 0};
    // A last of -1 marks a wind that has not been advanced yet. Equal start and end times mean no
    // transition is running, which is also the initial state.
    double last = -1, sStart = 0, sEnd = 0, dStart = 0, dEnd = 0;
    float increments[10] = {}, clocks[10] = {};
    // The slots are written by fixed index in PlainAdvance. Some, such as 18, 19 and 27, are not
    // written there and keep their zero.
    float table[60] = {};
};

inline Vector3f Unit(const Vector3f& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back as zero instead of being divided by its length, which would spread
    // NaN through the direction and the table.
    return l == 0.0f ? Vector3f(0, 0, 0) : v / l;
}

inline float Sample(const float* c, float e)
{
    // Ten samples span 0 to 1, so e scales to a position from 0 to 9. The caller must clamp e
    // first, because a negative value could index before the array.
    const float x = e * 9.0f;
    int i0 = int(x);
    int i1 = i0 + 1;
    float f = x - float(i0);
    // At e = 1 the position is exactly 9 and the upper neighbour would be index 10, so both
    // indices are pinned to the last sample.
    if (i1 > 9)
    {
        i0 = i1 = 9;
        f = 0.0f;
    }
    return c[i1] * f + c[i0] * (1.0f - f);
}

void PlainSet(PlainWind& w, const Vector4f& in)
{
    const Vector3f d(in.x, in.y, in.z);
    // A transition starts only when the target really changes. Feeding the same direction again
    // leaves a running ease untouched instead of restarting it.
    if (d.x != w.targetDirection.x || d.y != w.targetDirection.y || d.z != w.targetDirection.z)
    {
        w.startDirection = w.direction;
        w.dStart = w.last;
        w.targetDirection = d;
        // The turn goes through a normalised halfway direction. Opposite directions cancel, and
        // Unit then gives a zero middle.
        w.middle = Unit((w.startDirection + d) * 0.5f);
        // u measures how far apart the directions are: 0 for the same, 0.5 for a right angle, 1
        // for opposite.
        const double u = 1.0 - (double(w.startDirection.x * d.x + w.startDirection.y * d.y + w.startDirection.z * d.z) + 1.0) / 2.0;
        const double r = w.p.m_sParams.m_fDirectionResponse;
        // The turn takes between half the response time and all of it. A right angle gives r/4 +
        // r/2, or 0.75 r.
        w.dEnd = w.last + r / 2.0 * (1.0 - u) + r * u;
    }
    if (in.w != w.targetStrength)
    {
        w.sStart = w.last;
        w.startStrength = w.strength;
        // The difference is taken from the current eased strength, not from the old target, so
        // interrupting an ease causes no jump. A change of 0.5 lasts 0.75 of the response time, by
        // the same blend as the direction.
        const double dd = std::fabs(double(in.w) - double(w.strength));
        const double pr = w.p.m_sParams.m_fStrengthResponse;
        w.sEnd = w.last + pr / 2.0 * (1.0 - dd) + pr * dd;
        w.targetStrength = in.w;
    }
}

void PlainAdvance(PlainWind& w, double time)
{
    // The first advance has no earlier time to measure from, so it steps by zero and the clocks
    // stay where they are.
    const double dt = w.last == -1.0 ? 0.0 : time - w.last;
    w.last = time;
    // Equal endpoints would divide by zero, so they count as a finished transition. Otherwise the
    // progress is clamped to 0 to 1, which holds the target once the end time has passed.
    double s = w.dEnd == w.dStart ? 1.0 : std::clamp((time - w.dStart) / (w.dEnd - w.dStart), 0.0, 1.0);
    // Half smoothstep, half linear: s = 0.25 gives 0.078 + 0.125 = 0.203. Below 0.5 the direction
    // blends from start to middle, here with weights 0.594 and 0.406, and from there on from
    // middle to target. At 1 the target is copied, so no rounding remains.
    const float u = float(((3.0 - 2.0 * s) * s * s) / 2.0 + s / 2.0);
    if (u >= 1.0f)
        w.direction = w.targetDirection;
    else if (u < 0.5f)
        w.direction = Unit(w.middle * (2.0f * u) + w.startDirection * (1.0f - 2.0f * u));
    else
        w.direction = Unit(w.targetDirection * (2.0f * (u - 0.5f)) + w.middle * (1.0f - 2.0f * (u - 0.5f)));
    // Strength eases by the smoothstep alone, so a quarter of the way through it has covered about
    // 0.156 of the change.
    s = w.sEnd == w.sStart ? 1.0 : std::clamp((time - w.sStart) / (w.sEnd - w.sStart), 0.0, 1.0);
    const float c = float((3.0 - 2.0 * s) * s * s);
    w.strength = c >= 1.0f ? w.targetStrength : w.startStrength * (1.0f - c) + w.targetStrength * c;
    // Only the value used for curve lookups is clamped; the stored strength is left as it is for
    // later easing.
    const float e = std::min(std::max(w.strength, 0.0f), 1.0f);
    const SParams& p = w.p.m_sParams;
    for (int k = 0; k < 10; ++k)
    {
        // The curve gives a rate and the clock adds up rate times elapsed time. A change of
        // strength therefore alters the speed of an oscillation without making its phase jump.
        w.increments[k] = float(double(Sample(p.m_afOscillation[k], e)) * dt);
        w.clocks[k] += w.increments[k];
    }
    float* t = w.table;
    const Vector3f& d = w.direction;
    t[0] = d.x, t[1] = d.y, t[2] = d.z, t[3] = e;
    t[4] = w.clocks[0], t[5] = Sample(p.m_afGlobalDistance, e), t[6] = p.m_fGlobalHeight == 0 ? 1.0f : 1.0f / p.m_fGlobalHeight,
    t[7] = p.m_fGlobalHeightExponent;
    t[8] = w.clocks[1], t[9] = Sample(p.BranchLevel1.m_afDistance, e), t[10] = w.clocks[2], t[11] = Sample(p.BranchLevel2.m_afDistance, e);
    t[12] = p.BranchLevel1.m_fTwitch, t[13] = p.BranchLevel1.m_fTwitchFreqScale, t[14] = p.BranchLevel2.m_fTwitch,
    t[15] = p.BranchLevel2.m_fTwitchFreqScale;
    t[16] = Sample(p.BranchLevel1.m_afWhip, e), t[17] = Sample(p.BranchLevel2.m_afWhip, e);
    const Vector3f a = Unit(Vector3f(d.x, d.y + p.m_fAnchorOffset, d.z));
    const Vector3f b = a * (w.p.m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale) +
                       Vector3f(w.p.BranchWindAnchor0, w.p.BranchWindAnchor1, w.p.BranchWindAnchor2);
    // The table holds the anchor as a unit vector plus its length, and a zero-length anchor is
    // written as four zeros to avoid the division.
    const float bl = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (bl == 0.0f)
        t[20] = t[21] = t[22] = t[23] = 0.0f;
    else
        t[20] = b.x / bl, t[21] = b.y / bl, t[22] = b.z / bl, t[23] = bl;
    t[24] = Sample(p.m_afGlobalDirectionAdherence, e);
    t[25] =
        Sample(p.BranchLevel1.m_afDirectionAdherence, e) * (w.p.m_abOptions[BRANCH_DIRECTIONAL_1] ? w.p.m_fMaxBranchLevel1Length : 1.0f);
    t[26] =
        Sample(p.BranchLevel2.m_afDirectionAdherence, e) * (w.p.m_abOptions[BRANCH_DIRECTIONAL_2] ? w.p.m_fMaxBranchLevel1Length : 1.0f);
    t[28] = p.BranchLevel1.m_fTurbulence, t[29] = p.BranchLevel2.m_fTurbulence;
    const SWindGroup* groups[2] = {&p.LeafGroup1, &p.LeafGroup2};
    for (int g = 0; g < 2; ++g)
    {
        const SWindGroup& lg = *groups[g];
        // Each leaf group fills a block of 12 floats, the first from 32 and the second from 44.
        // The groups use clocks 3 to 5 and 6 to 8, leaving clock 9 for the frond ripple.
        float* r = t + 32 + 12 * g;
        r[0] = w.clocks[3 + 3 * g], r[1] = Sample(lg.m_afRippleDistance, e), r[2] = lg.m_fLeewardScalar;
        r[4] = w.clocks[4 + 3 * g], r[5] = Sample(lg.m_afTumbleFlip, e), r[6] = Sample(lg.m_afTumbleTwist, e),
        r[7] = Sample(lg.m_afTumbleDirectionAdherence, e);
        // This is the curve that drives the group's third clock. Its reciprocal scales the
        // sharpness, so a rate of 0.5 with sharpness 1 gives 20, while a vanishing rate gives 0
        // instead of a huge quotient.
        const float rate = Sample(p.m_afOscillation[5 + 3 * g], e);
        r[8] = Sample(lg.m_afTwitchThrow, e), r[9] = rate < 1.1920929e-7f ? 0.0f : (1.0f / rate) * lg.m_fTwitchSharpness * 10.0f,
        r[10] = w.clocks[5 + 3 * g];
    }
    t[56] = w.clocks[9], t[57] = Sample(p.m_afFrondRippleDistance, e), t[58] = p.m_fFrondRippleTile, t[59] = p.m_fFrondRippleLightingScalar;
}

void BM_SpeedTreeWindAdvance(benchmark::State& state)
{
    std::vector<SpeedTreeWind> winds(kWinds);
    for (int i = 0; i < kWinds; ++i)
    {
        winds[i].GetParameters() = BenchParameters();
        winds[i].Advance(true, 0.0);
    }
    double time = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        // A new input every 64 frames keeps the winds easing.
        const bool feed = (frame++ & 63) == 0;
        for (int i = 0; i < kWinds; ++i)
        {
            // frame has already been incremented, so wind i gets input i + 1 on the first feed and
            // i + 65 on the next. The plain loop must keep the same indexing to do equal work.
            if (feed)
                winds[i].SetStrengthAndDirection(BenchInput(i + frame));
            winds[i].Advance(true, time);
        }
        benchmark::DoNotOptimize(winds.data());
    }
}
BENCHMARK(BM_SpeedTreeWindAdvance)->Unit(benchmark::kMicrosecond);

void BM_SpeedTreeWindAdvancePlainLoop(benchmark::State& state)
{
    std::vector<PlainWind> winds(kWinds);
    for (PlainWind& w : winds)
    {
        w.p = BenchParameters();
        // This sets last to 0 before any PlainSet, so the first transition starts at a real time
        // rather than at the -1 marker.
        PlainAdvance(w, 0.0);
    }
    double time = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        const bool feed = (frame++ & 63) == 0;
        for (int i = 0; i < kWinds; ++i)
        {
            if (feed)
                PlainSet(winds[i], BenchInput(i + frame));
            PlainAdvance(winds[i], time);
        }
        benchmark::DoNotOptimize(winds.data());
    }
}
BENCHMARK(BM_SpeedTreeWindAdvancePlainLoop)->Unit(benchmark::kMicrosecond);

// ---- the zone sums ----
const bool s_WindZoneClass = AddSceneBenchmarkClass(CLASS_ID(WindZone), &WindZone::PRODUCE, int(sizeof(WindZone)));

struct ZoneScene
{
    std::vector<WindZone*> zones;
    std::vector<AABB> boxes;
    ZoneScene()
    {
        StartSceneBenchmarks();
        for (int i = 0; i < kZones; ++i)
        {
            Velka::GameObject* go = CreateGameObject("zone", "Transform", "WindZone", nullptr);
            Transform* transform = go->QueryComponentTransform();
            auto* zone = go->QueryComponent<WindZone>();
            // Modes alternate with the index. As a row holds eight zones, they also alternate by
            // column.
            zone->SetMode(i & 1);
            zone->SetRadius(30.0f + float(i % 5) * 10.0f);
            zone->SetWindMain(0.5f + 0.1f * float(i % 9));
            // An 8 by 8 grid 40 units apart, so zone 10 stands at (80, 0, 40). The boxes below
            // cover 0 to 316.8 on both axes and so reach past the whole grid.
            transform->SetPosition(Vector3f(float(i % 8) * 40.0f, 0.0f, float(i / 8) * 40.0f));
            transform->SetLocalEulerAngles(Vector3f(0.0f, float(i) * 17.0f, 0.0f));
            zones.push_back(zone);
        }
        for (int i = 0; i < kBoxes; ++i)
            boxes.emplace_back(Vector3f(float(i % 100) * 3.2f, 1.0f, float(i / 100) * 3.2f), Vector3f(1.5f, 4.0f, 1.5f));
    }
};

ZoneScene& Scene()
{
    // Construction waits for the first call, by which time the static class registration above has
    // run.
    static ZoneScene scene;
    return scene;
}

void BM_SumWindZones(benchmark::State& state)
{
    ZoneScene& scene = Scene();
    for (auto _ : state)
    {
        Vector3f total(0, 0, 0);
        for (const AABB& box : scene.boxes)
        {
            total += SumWindZones(box, kWindZoneModeDirectional);
            total += SumWindZones(box, kWindZoneModeSpherical);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SumWindZones)->Unit(benchmark::kMillisecond);

// The same sums over the zones' pointers, the arithmetic written inline.
Vector3f PlainSum(const std::vector<WindZone*>& zones, const AABB& box, int mode)
{
    Vector3f sum(0, 0, 0);
    const Vector3f& c = box.GetCenter();
    // The wind is sampled half an extent above the centre, at height 1 + 4 * 0.5 = 3 for these
    // boxes.
    const Vector3f p(c.x, c.y + box.GetExtent().y * 0.5f, c.z);
    for (const WindZone* zone : zones)
    {
        if (zone->GetMode() != mode)
            continue;
        const Transform* t = zone->GetGameObjectPtr()->QueryComponentTransform();
        if (mode == kWindZoneModeDirectional)
        {
            // A directional zone ignores the box entirely and adds its forward axis times its main
            // strength.
            sum += Unit(t->TransformDirection(Vector3f(0, 0, 1))) * zone->GetWindMain();
            continue;
        }
        const Vector3f position = t->GetPosition();
        const float r = zone->GetRadius();
        // The falloff only decides whether the zone reaches the box; it does not scale the result.
        // The negated test also skips a NaN, as from a zero radius at zero distance.
        if (!(1.0f - CalculateSqrDistance(position, box) / (r * r) > 0.0f))
            continue;
        const Vector3f v = p - position;
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zone exactly at the sampled point has no direction to push in, so it adds nothing.
        if (l != 0.0f)
            sum += (v / l) * zone->GetWindMain();
    }
    return sum;
}

void BM_SumWindZonesPlainLoop(benchmark::State& state)
{
    ZoneScene& scene = Scene();
    for (auto _ : state)
    {
        Vector3f total(0, 0, 0);
        for (const AABB& box : scene.boxes)
        {
            total += PlainSum(scene.zones, box, kWindZoneModeDirectional);
            total += PlainSum(scene.zones, box, kWindZoneModeSpherical);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SumWindZonesPlainLoop)->Unit(benchmark::kMillisecond);
} // namespace
