/*
 * Ranks reflection probes by how much their boxes overlap a query box and turns the best ones into
 * texture slots and a blend weight. For a renderer, its usage and anchor come first; the anchor
 * may name a probe outright or change the query; one pass over the manager's parallel box and data
 * arrays then picks two candidates, and ComputeProbeBlendFactor weighs them. The script query
 * follows the same steps on the probe objects themselves but sorts the whole candidate list. Both
 * paths share the ranking rule and the weight formula, so a change to either shows in both.
 */
#include "Runtime/Lighting/ReflectionProbeSelection.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Floors the query volume and the overlaps, so flat boxes still count and the query volume can be
// a divisor. It is also the limit for a squared overlap difference: overlaps less than about
// 0.0032 apart rank as equal.
constexpr float kMinProbeVolume = 0.00001f;

// The box a probe of NaN size or offset answers (no extent at all): it
// affects no renderer, not even one around it.
bool IsEmptyProbeBox(const AABB& box)
{
    // The three extents must be exactly zero together: a flat box with one zero extent still takes
    // part. A NaN extent is not matched here; the overlap test turns it away.
    const Vector3f& e = box.GetExtent();
    return e.x == 0.0f && e.y == 0.0f && e.z == 0.0f;
}

// Extents are half sizes, hence the doubling: extents (1, 2, 3) give 2 * 4 * 6 = 48. A flat query
// would give 0 and is raised to the floor, because the blend weight divides by this value.
float ProbeQueryVolume(const AABB& box)
{
    const Vector3f& e = box.GetExtent();
    return std::max(2.0f * e.x * 2.0f * e.y * 2.0f * e.z, kMinProbeVolume);
}

// Written as what must hold, so a NaN corner counts as outside.
bool ProbeBoxInside(const AABB& inner, const AABB& outer)
{
    // Shared faces count as inside, so two identical boxes are each inside the other and the order
    // of the caller's two tests decides.
    for (int i = 0; i < 3; ++i)
    {
        const float ic = inner.GetCenter()[i], ie = inner.GetExtent()[i];
        const float oc = outer.GetCenter()[i], oe = outer.GetExtent()[i];
        if (!(ic - ie >= oc - oe && ic + ie <= oc + oe))
            return false;
    }
    return true;
}

// Works on edges, then goes back to centre and half size: on one axis [0, 2] with [1, 5] gives [0,
// 5], so centre 2.5 and extent 2.5.
AABB ProbeBoundsUnion(const AABB& a, const AABB& b)
{
    Vector3f lo, hi;
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = std::min(a.GetCenter()[i] - a.GetExtent()[i], b.GetCenter()[i] - b.GetExtent()[i]);
        hi[i] = std::max(a.GetCenter()[i] + a.GetExtent()[i], b.GetCenter()[i] + b.GetExtent()[i]);
    }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// The box comes from a separate array, so the caller must pass the box and the data of the same
// index. Importance is not carried into the slot; it matters only for ranking.
ReflectionProbeSlotData CubeProbeSlot(const AABB& box, const CubeProbeData& data)
{
    ReflectionProbeSlotData slot;
    slot.bounds = box;
    slot.texture = data.texture;
    slot.hdrDecode = data.hdrDecode;
    slot.positionAndBoxProjection = data.positionAndBoxProjection;
    return slot;
}

// The query's overlap with a probe's box, written without branches for the
// loop over every cube probe of every renderer: -1 when apart and for a
// NaN or inverted box (the caller passes over the empty box).
inline float ProbeBoxOverlap(const Vector3f& queryLo, const Vector3f& queryHi, const AABB& box)
{
    // A NaN query is not caught here, since min and max would drop its edges in favour of the
    // box's. The caller must test the query's edges first.
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    const Vector3f lo = c - e, hi = c + e;
    // The box's edge first: min and max answer their first argument when a
    // comparison with a NaN fails, so a NaN box gives NaN sizes, which meet
    // nothing. An inverted box gives a negative size.
    const float dx = std::min(hi.x, queryHi.x) - std::max(lo.x, queryLo.x);
    const float dy = std::min(hi.y, queryHi.y) - std::max(lo.y, queryLo.y);
    const float dz = std::min(hi.z, queryHi.z) - std::max(lo.z, queryLo.z);
    // Sizes of 0 pass, so boxes that merely touch do meet and get the floor volume instead of 0.
    // Example: query [0, 2] and box [1, 4] on each axis give 1 * 1 * 1 = 1.
    const bool meets = (dx >= 0.0f) & (dy >= 0.0f) & (dz >= 0.0f);
    return meets ? std::max(dx * dy * dz, kMinProbeVolume) : -1.0f;
}

// Strict comparison: full ties answer false both ways, so the selection loop keeps the probe with
// the lower index in front.
inline bool ProbeCandidateGoesFirst(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b, const Vector3f& queryCenter)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    // Near-equal overlaps fall through to the distance test. Overlaps 8.00 and 8.01 differ by
    // 0.0001 squared, so the larger wins; 8.000 and 8.002 give 0.000004, so the nearer centre
    // wins.
    const float d = a.weight - b.weight;
    if (d * d > kMinProbeVolume)
        return a.weight > b.weight;
    return SqrMagnitude(a.center - queryCenter) < SqrMagnitude(b.center - queryCenter);
}

void SortProbeCandidates(std::vector<ReflectionProbeCandidate>& candidates, const Vector3f& queryCenter)
{
    // Uses the same ranking as the two-best loop, so the script query lists probes by the rule
    // that rendering picks them by.
    std::sort(candidates.begin(), candidates.end(), [&queryCenter](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) {
        return ReflectionProbeGoesFirst(a, b, queryCenter);
    });
}
} // namespace

float CalculateBoxIntersectionVolume(const AABB& a, const AABB& b)
{
    // Multiplies the shared length of each axis: [0, 2] and [1, 3] on all three axes give 1. One
    // separated axis is enough to answer -1.
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float aLo = a.GetCenter()[i] - a.GetExtent()[i], aHi = a.GetCenter()[i] + a.GetExtent()[i];
        const float bLo = b.GetCenter()[i] - b.GetExtent()[i], bHi = b.GetCenter()[i] + b.GetExtent()[i];
        // Negated, so that a NaN edge (which min and max would drop) is apart too.
        if (!(aLo <= aHi && bLo <= bHi))
            return -1.0f;
        const float lo = std::max(aLo, bLo), hi = std::min(aHi, bHi);
        if (!(lo <= hi))
            return -1.0f;
        volume *= hi - lo;
    }
    // Touching or flat boxes would give 0, which ComputeProbeBlendFactor reads as no second probe.
    // The floor keeps a real overlap above that.
    return std::max(volume, kMinProbeVolume);
}

// The result is the weight of probe 0; probe 1, or the default reflection when there is no second
// probe, gets the rest. The probe that should dominate weighs as much as the share of the query it
// covers, and the other fills what is left.
float ComputeProbeBlendFactor(const AABB& query, float overlap0, int importance0, float overlap1, int importance1, int usage,
                              const AABB& box0, const AABB& box1)
{
    const float volume = ProbeQueryVolume(query);
    if (overlap1 > 0.0f)
    {
        // Example: a query of volume 8 with 2 of it inside the more important probe 0 gives 0.25,
        // so probe 1 supplies the other 0.75.
        if (importance1 < importance0)
            return overlap0 / volume;
        if (importance1 > importance0)
            return 1.0f - overlap1 / volume;
        // At equal importance the inner box dominates, as a local probe within a wider one. For
        // identical boxes this test answers first, so probe 0 dominates.
        if (ProbeBoxInside(box0, box1))
            return overlap0 / volume;
        if (ProbeBoxInside(box1, box0))
            return 1.0f - overlap1 / volume;
        // Neither box holds the other, so the overlaps are compared with each other and the query
        // volume drops out: overlaps 6 and 2 give 0.75.
        return overlap0 / (overlap0 + overlap1);
    }
    // Usage matters only here, with no second probe: 2 fades a lone probe into the default
    // reflection as the query leaves its box, and other values keep it at full weight. With two
    // overlapping probes, 2 weighs them just as 1 does.
    if (usage == 2)
        return std::clamp(overlap0 / volume, 0.0f, 1.0f);
    return 1.0f;
}

float CalculateProbeBlendWeight(const AABB& renderer, int importance2, const AABB& box2, const AABB& box1, float overlap1, int importance1,
                                float overlap2, int usage)
{
    // Probe 1 of this signature is probe 0 of the blend factor, and probe 2 is its probe 1.
    // Overlaps, importances and boxes must be swapped over together.
    return ComputeProbeBlendFactor(renderer, overlap1, importance1, overlap2, importance2, usage, box1, box2);
}

bool ReflectionProbeGoesFirst(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b, const Vector3f& queryCenter)
{
    return ProbeCandidateGoesFirst(a, b, queryCenter);
}

// queryBounds is both input and output: it stays as passed when there is no anchor or when a probe
// is returned, and is changed in the other cases.
ReflectionProbe* GetReflectionProbeAnchor(const Transform* anchor, AABB& queryBounds)
{
    if (anchor == nullptr)
        return nullptr;
    const Velka::GameObject* go = anchor->GetGameObjectPtr();
    if (go != nullptr)
    {
        // The exact-type lookup is what makes the cast valid. Card probes and probes with array
        // index -1 have no entry in the cube arrays, so they fall through and the anchor serves as
        // a plain position.
        auto* probe = static_cast<ReflectionProbe*>(go->QueryComponentExactTypeImplementation(ReflectionProbe::GetClassIDStatic()));
        if (probe != nullptr && probe->GetType() == kReflectionProbeTypeCube && probe->GetArrayIndex() != -1)
            return probe;
        // A terrain is looked up by its whole area, as the terrain module reports it.
        if (ITerrainManager* terrains = GetITerrainManager())
            if (Velka::Component* terrain = go->QueryComponentImplementation(CLASS_ID(Terrain)))
            {
                // Replaces the whole box, not just its centre, and returns so that the re-centring
                // below does not undo it.
                terrains->GetTerrainWorldBounds(queryBounds, *terrain);
                return nullptr;
            }
    }
    // Only the centre moves; the renderer's extents stay, so overlap volumes are still measured
    // with its own size.
    queryBounds.GetCenter() = anchor->GetPosition();
    return nullptr;
}

void GetReflectionProbeBlendData(const ReflectionProbeArrays& arrays, const AABB& queryBounds, const Transform* anchor, int usage,
                                 ReflectionProbeBlendData& out)
{
    static const ReflectionProbeBlendData kNoReflection;
    const ReflectionProbeBlendData& fallback = arrays.defaultData != nullptr ? *arrays.defaultData : kNoReflection;
    // The shorter length bounds each index used below, should the two arrays ever differ.
    const size_t count = std::min(arrays.boxes.size(), arrays.data.size());
    if (count == 0)
    {
        out = fallback;
        return;
    }
    // A copy, because the anchor may rewrite it. Ranking, weights and the box widening at the end
    // must all use this changed query.
    AABB query = queryBounds;
    const ReflectionProbe* anchorProbe = GetReflectionProbeAnchor(anchor, query);
    // An index beyond the arrays falls back to the normal search. The query is still the caller's
    // bounds then, since an anchor that returns a probe leaves them alone.
    if (anchorProbe != nullptr && size_t(anchorProbe->GetArrayIndex()) < count)
    {
        const size_t i = size_t(anchorProbe->GetArrayIndex());
        out.probes[0] = CubeProbeSlot(arrays.boxes[i], arrays.data[i]);
        out.probes[1] = fallback.probes[1];
        // Full weight on slot 0; slot 1 still gets the default reflection, so both slots hold
        // defined data.
        out.blend = 1.0f;
    }
    else
    {
        // The two best in one pass: a full sort of every overlapping probe
        // costs more than the whole query for a renderer among many probes.
        ReflectionProbeCandidate best[2] = {};
        // Counts the filled entries of best and stops at 2. Importances 1, 5, 3 in that order
        // leave [1], then [5, 1], then [5, 3].
        int found = 0;
        const Vector3f center = query.GetCenter();
        const Vector3f queryLo = center - query.GetExtent(), queryHi = center + query.GetExtent();
        // A NaN query meets nothing.
        const size_t candidates = queryLo.x <= queryHi.x && queryLo.y <= queryHi.y && queryLo.z <= queryHi.z ? count : 0;
        for (size_t i = 0; i < candidates; ++i)
        {
            const float weight = ProbeBoxOverlap(queryLo, queryHi, arrays.boxes[i]);
            // The empty-box test is needed as well: a point box inside the query has overlap sizes
            // of 0, which are raised to the floor and would pass the weight test.
            if (!(weight > 0.0f) || IsEmptyProbeBox(arrays.boxes[i]))
                continue;
            const ReflectionProbeCandidate c{int(i), weight, arrays.data[i].importance, arrays.boxes[i].GetCenter()};
            if (found == 0 || ProbeCandidateGoesFirst(c, best[0], center))
            {
                // The old best must move down before it is overwritten. On the first hit this
                // copies a zeroed entry, which found = 1 marks as unfilled.
                best[1] = best[0];
                best[0] = c;
                found = std::min(found + 1, 2);
            }
            else if (found == 1 || ProbeCandidateGoesFirst(c, best[1], center))
            {
                best[1] = c;
                found = 2;
            }
        }
        if (found == 0)
        {
            out = fallback;
            return;
        }
        const size_t i0 = size_t(best[0].index);
        out.probes[0] = CubeProbeSlot(arrays.boxes[i0], arrays.data[i0]);
        if (found == 2)
        {
            const size_t i1 = size_t(best[1].index);
            out.probes[1] = CubeProbeSlot(arrays.boxes[i1], arrays.data[i1]);
            // Usage 3 still fills slot 1 with the runner-up, but gives it no weight.
            out.blend = usage == 3 ? 1.0f
                                   : ComputeProbeBlendFactor(query, best[0].weight, best[0].importance, best[1].weight, best[1].importance,
                                                             usage, arrays.boxes[i0], arrays.boxes[i1]);
        }
        else
        {
            out.probes[1] = fallback.probes[1];
            // Overlap 0 with importance -1 means no second probe, so the empty box passed last is
            // not read.
            out.blend = ComputeProbeBlendFactor(query, best[0].weight, best[0].importance, 0.0f, -1, usage, arrays.boxes[i0], AABB());
        }
    }
    // Box projection samples as if from inside the box: it must hold the renderer.
    for (ReflectionProbeSlotData& slot : out.probes)
        if (slot.positionAndBoxProjection.w > 0.0f)
            slot.bounds = ProbeBoundsUnion(slot.bounds, query);
}

void GetReflectionProbeBlendData(const AABB& queryBounds, const Transform* anchor, int usage, ReflectionProbeBlendData& out)
{
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
    {
        out = ReflectionProbeBlendData();
        return;
    }
    // The spans and the pointer only refer to the manager's data, so this bundle must not outlive
    // the call.
    const ReflectionProbeArrays arrays{manager->GetCubeBoxes(), manager->GetCubeData(), &manager->GetDefaultReflectionData()};
    GetReflectionProbeBlendData(arrays, queryBounds, anchor, usage, out);
}

void GetRendererReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds, const ReflectionProbeBlendData& fallback,
                                    ReflectionProbeBlendData& out)
{
    const int usage = renderer.GetReflectionProbeUsage();
    // Leaves before the anchor is looked at, so a renderer with reflections off costs no probe
    // search.
    if (usage <= 0)
    {
        out = fallback;
        return;
    }
    const Transform* anchor = renderer.GetProbeAnchor();
    GetReflectionProbeBlendData(worldBounds, anchor, usage, out);
}

void GetRendererReflectionProbeShaderValues(const BaseRenderer& renderer, const AABB& worldBounds, ReflectionProbeShaderValues& out)
{
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    // A copy of the defaults, used when the renderer's usage is off. Without a manager it is a
    // default-constructed value.
    const ReflectionProbeBlendData fallback = manager != nullptr ? manager->GetDefaultReflectionData() : ReflectionProbeBlendData();
    ReflectionProbeBlendData data;
    GetRendererReflectionProbeData(renderer, worldBounds, fallback, data);
    for (int i = 0; i < 2; ++i)
    {
        out.probes[i].bounds = data.probes[i].bounds;
        out.probes[i].texture = data.probes[i].texture;
        out.probes[i].hdrDecode = data.probes[i].hdrDecode;
        out.probes[i].positionAndBoxProjection = data.probes[i].positionAndBoxProjection;
    }
    out.blend = data.blend;
}

void GetDeferredReflectionProbes(std::vector<DeferredReflectionProbe>& probes, DeferredReflectionProbe& sky)
{
    probes.clear();
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    // The list is already empty here, but sky keeps whatever the caller put in it.
    if (manager == nullptr)
        return;
    const ReflectionProbeSlotData& fallback = manager->GetDefaultReflectionData().probes[0];
    sky.texture = fallback.texture;
    sky.decode = fallback.hdrDecode;
    for (const ReflectionProbe* probe : manager->GetProbes())
    {
        if (probe == nullptr)
            continue;
        DeferredReflectionProbe out;
        const AABB box = probe->GetGlobalAABB();
        out.importance = probe->GetImportance();
        out.center = box.GetCenter();
        out.extents = box.GetExtent();
        out.blendDistance = probe->GetBlendDistance();
        out.boxProjection = probe->GetBoxProjection();
        out.position = probe->GetPosition();
        const Texture* texture = probe->GetTexture();
        out.texture = texture != nullptr ? texture->GetTextureID() : 0;
        out.decode = probe->GetHDRDecodeValues();
        probes.push_back(out);
    }
}

TextureID GetReflectionTextureOrBlackCube(int textureInstanceID, float intensity, Vector4f& decodeValues)
{
    // The lookup result may be an object of another class, so the class is tested before the cast;
    // a mismatch is treated like a missing texture.
    Object* object = textureInstanceID != 0 ? InstanceIDToObjectUnchecked(textureInstanceID) : nullptr;
    Texture* texture = object != nullptr && object->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(object) : nullptr;
    decodeValues = GetProbeTextureDecodeValues(texture, intensity);
    return texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackCubeTextureID();
}

void GetClosestReflectionProbes(std::span<ReflectionProbe* const> probes, const AABB& queryBounds, const Transform* anchor, int usage,
                                std::vector<ReflectionProbeWeight>& out)
{
    // Must stay ahead of clear(), or usage 0 would wipe the caller's list.
    if (usage == 0)
        return;
    out.clear();
    AABB query = queryBounds;
    if (ReflectionProbe* anchorProbe = GetReflectionProbeAnchor(anchor, query))
    {
        // The anchor's probe is the whole answer, without a test that it is in probes or overlaps
        // the query.
        out.emplace_back(anchorProbe, 1.0f);
        return;
    }
    std::vector<ReflectionProbeCandidate> candidates;
    std::vector<AABB> boxes;
    for (size_t i = 0; i < probes.size(); ++i)
    {
        if (probes[i] == nullptr)
            continue;
        const AABB box = probes[i]->GetGlobalAABB();
        const float weight = IsEmptyProbeBox(box) ? -1.0f : CalculateBoxIntersectionVolume(query, box);
        if (!(weight > 0.0f))
            continue;
        candidates.push_back({int(i), weight, probes[i]->GetImportance(), box.GetCenter()});
        boxes.push_back(box);
    }
    if (candidates.empty())
        return;
    // Boxes follow their candidates through the sort by probe index.
    std::vector<AABB> boxByProbe(probes.size());
    // Must run before the sort, while boxes[c] still belongs to candidates[c]; afterwards only the
    // stored probe index links the two.
    for (size_t c = 0; c < candidates.size(); ++c)
        boxByProbe[size_t(candidates[c].index)] = boxes[c];
    SortProbeCandidates(candidates, query.GetCenter());
    float first = 1.0f;
    if (usage != 3)
    {
        const ReflectionProbeCandidate& a = candidates[0];
        const bool two = candidates.size() > 1;
        first =
            ComputeProbeBlendFactor(query, a.weight, a.importance, two ? candidates[1].weight : 0.0f, two ? candidates[1].importance : -1,
                                    usage, boxByProbe[size_t(a.index)], two ? boxByProbe[size_t(candidates[1].index)] : AABB());
    }
    for (size_t c = 0; c < candidates.size(); ++c)
    {
        // Only the two front entries can have weight: with first = 0.75 the list reads 0.75, 0.25,
        // 0, and under usage 3 it reads 1, 0, 0. A lone probe under usage 2 may stay below 1; the
        // remainder belongs to the default reflection, which is not listed.
        const float weight = c == 0 ? first : c == 1 && usage != 3 ? 1.0f - first : 0.0f;
        out.emplace_back(probes[size_t(candidates[c].index)], weight);
    }
}

void GetClosestReflectionProbes(const AABB& queryBounds, const Transform* anchor, int usage, std::vector<ReflectionProbeWeight>& out)
{
    const ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
    {
        // Keeps the usage 0 rule without a manager too: the list is emptied only for a query that
        // would have filled it.
        if (usage != 0)
            out.clear();
        return;
    }
    GetClosestReflectionProbes(manager->GetProbes(), queryBounds, anchor, usage, out);
}
