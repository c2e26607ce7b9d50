// The layer's cloth: see PxCloth.h for what is real and what is recorded.
#include "External/PhysX/PxCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <utility>

namespace physx
{
namespace
{
bool FiniteVec(const PxVec3& v) { return v.isFinite(); }

// A stride of 0 means tightly packed data, so the caller's element size is used in its place. The
// index is widened to size_t before the multiplication so that large meshes don't wrap at 32 bits.
const unsigned char* At(const PxBoundedData& d, PxU32 i, PxU32 fallbackStride)
{
    return static_cast<const unsigned char*>(d.data) + size_t(i) * (d.stride != 0 ? d.stride : fallbackStride);
}

// Pushes p out of the sphere (c, r); answers whether it moved.
bool PushOut(PxVec3& p, const PxVec3& c, PxReal r)
{
    const PxVec3 d = p - c;
    const PxReal l2 = d.magnitudeSquared();
    if (l2 >= r * r)
        return false;
    const PxReal l = std::sqrt(l2);
    // The point is scaled out to the surface along its own direction: with r = 2, an offset of (1,
    // 0, 0) becomes (2, 0, 0). A point practically at the centre has no usable direction and goes
    // straight up by r, which avoids a division by zero.
    p = l > 1e-9f ? c + d * (r / l) : c + PxVec3(0.0f, r, 0.0f);
    return true;
}

// The sphere of a capsule nearest p (centre on the segment, radius
// interpolated between the ends).
void CapsuleSphere(const PxClothCollisionSphere& a, const PxClothCollisionSphere& b, const PxVec3& p, PxVec3& centre, PxReal& radius)
{
    const PxVec3 ab = b.pos - a.pos;
    const PxReal len2 = ab.magnitudeSquared();
    // t is p's projection on the segment, 0 at a and 1 at b, and the clamp turns points beyond an
    // end into that end's sphere. Two spheres at the same place give t = 0 instead of dividing by
    // zero. With radii 1 and 3, t = 0.5 gives a radius of 2.
    PxReal t = len2 > 0.0f ? (p - a.pos).dot(ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    centre = a.pos + ab * t;
    radius = a.radius + (b.radius - a.radius) * t;
}
} // namespace

void PxClothFabric::release() { delete this; }

// Counts the distinct phases that occur among the constraints, not the constraints themselves: a
// fabric with vertical and bending constraints only answers 2.
PxU32 PxClothFabric::getNbPhases() const
{
    bool seen[PxClothFabricPhaseType::eCOUNT] = {};
    for (const Constraint& c : mConstraints)
        seen[c.phase] = true;
    return PxU32(std::count(std::begin(seen), std::end(seen), true));
}

PxU32 PxClothFabric::getNbConstraints(PxClothFabricPhaseType::Enum phase) const
{
    return PxU32(std::count_if(mConstraints.begin(), mConstraints.end(), [&](const Constraint& c) { return c.phase == phase; }));
}

// Builds the constraints from the mesh in three stages: copy and check the input, turn edges into
// stretch and bending constraints, then measure tethers from the fixed particles. Answers null for
// no points, too many points for 16-bit indices, or an index outside the points.
PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDir, bool useGeodesicTether)
{
    const PxU32 n = desc.points.count;
    const bool small = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    if (n == 0 || desc.points.data == nullptr || (small && n > PX_CLOTH_MAX_16BIT_PARTICLES))
        return nullptr;
    std::vector<PxVec3> points(n);
    // Particles without a given inverse mass count as free with a value of 1. An inverse mass of
    // exactly 0 marks a fixed particle, which the tether search below uses as an anchor.
    std::vector<PxReal> inv(n, 1.0f);
    for (PxU32 i = 0; i < n; ++i)
        std::memcpy(&points[i], At(desc.points, i, sizeof(PxVec3)), sizeof(PxVec3));
    if (desc.invMasses.data != nullptr)
        for (PxU32 i = 0; i < std::min(n, desc.invMasses.count); ++i)
            std::memcpy(&inv[i], At(desc.invMasses, i, sizeof(PxReal)), sizeof(PxReal));
    std::vector<PxU32> tris;
    tris.reserve(size_t(desc.triangles.count) * 3);
    for (PxU32 t = 0; t < desc.triangles.count && desc.triangles.data != nullptr; ++t)
    {
        const unsigned char* p = At(desc.triangles, t, small ? 6u : 12u);
        PxU32 idx[3];
        for (int k = 0; k < 3; ++k)
        {
            if (small)
            {
                PxU16 v;
                // Indices are copied out bytewise because a caller's stride may leave them
                // unaligned.
                std::memcpy(&v, p + k * 2, 2);
                idx[k] = v;
            }
            else
                std::memcpy(&idx[k], p + k * 4, 4);
            if (idx[k] >= n)
                return nullptr;
        }
        // Degenerate triangles add nothing.
        if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2])
            continue;
        tris.insert(tris.end(), idx, idx + 3);
    }

    // Allocated only once every index has passed its check, so the null returns above have nothing
    // to free.
    auto* fabric = new PxClothFabric();
    fabric->mParticles = n;
    const PxVec3 down = gravityDir.magnitudeSquared() > 0.0f ? gravityDir.getNormalized() : PxVec3(0.0f, -1.0f, 0.0f);
    // Each edge once, with the vertices opposite it.
    std::map<std::pair<PxU32, PxU32>, std::vector<PxU32>> edges;
    for (size_t t = 0; t + 2 < tris.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            PxU32 a = tris[t + size_t(k)], b = tris[t + size_t((k + 1) % 3)];
            const PxU32 opposite = tris[t + size_t((k + 2) % 3)];
            // The smaller index goes first in the key, so neighbouring triangles that walk the
            // edge as (3, 7) and (7, 3) share one entry. An edge between two triangles collects
            // two opposite vertices, a border edge one.
            edges[{std::min(a, b), std::max(a, b)}].push_back(opposite);
        }
    std::vector<std::vector<std::pair<PxU32, PxReal>>> neighbours(n);
    for (const auto& [edge, opposite] : edges)
    {
        const PxVec3 d = points[edge.second] - points[edge.first];
        const PxReal rest = d.magnitude();
        // The absolute cosine between the edge and gravity, so the edge's direction doesn't
        // matter. An edge along (1, 1, 0) with gravity down y gives about 0.707 and counts as
        // horizontal; a zero-length edge gives 0 and does too.
        const PxReal along = rest > 0.0f ? std::fabs(d.dot(down)) / rest : 0.0f;
        const auto phase = along > 0.75f ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL;
        fabric->mConstraints.push_back({edge.first, edge.second, rest, phase});
        neighbours[edge.first].push_back({edge.second, rest});
        neighbours[edge.second].push_back({edge.first, rest});
        // Bending is resisted by holding the distance between vertices on either side of a shared
        // edge. Triangles (0, 1, 2) and (2, 1, 3) share edge 1-2 and give one constraint between 0
        // and 3. A border edge has no pair and adds none.
        for (size_t i = 0; i + 1 < opposite.size(); ++i)
            for (size_t j = i + 1; j < opposite.size(); ++j)
                if (opposite[i] != opposite[j])
                    fabric->mConstraints.push_back({opposite[i], opposite[j], (points[opposite[j]] - points[opposite[i]]).magnitude(),
                                                    PxClothFabricPhaseType::eBENDING});
    }
    // Tethers: each free particle to its nearest fixed one, along the
    // mesh (geodesic) or straight.
    std::vector<PxU32> anchors(n);
    std::vector<PxReal> lengths(n, PX_MAX_F32);
    bool anyFixed = false;
    using Item = std::pair<PxReal, PxU32>;
    // std::greater makes this a smallest-first queue, as the shortest-path search needs. All fixed
    // particles are put in at distance 0, so one search finds the nearest anchor for the whole
    // mesh.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (PxU32 i = 0; i < n; ++i)
    {
        // Being one's own anchor means having no tether. Fixed particles stay that way, and so do
        // free ones that the geodesic search can't reach, whose length also stays at PX_MAX_F32.
        anchors[i] = i;
        if (inv[i] == 0.0f)
        {
            anyFixed = true;
            lengths[i] = 0.0f;
            queue.push({0.0f, i});
        }
    }
    if (anyFixed)
    {
        if (useGeodesicTether)
            while (!queue.empty())
            {
                const auto [dist, i] = queue.top();
                queue.pop();
                // A shortened distance is pushed as a new entry and the old one stays queued, so
                // entries longer than the recorded length are out of date and skipped.
                if (dist > lengths[i])
                    continue;
                for (const auto& [j, w] : neighbours[i])
                    if (dist + w < lengths[j])
                    {
                        lengths[j] = dist + w;
                        // The anchor is passed on along the path. With particle 0 fixed and edges
                        // 0-1 of length 1 and 1-2 of length 1.5, particle 2 ends with length 2.5
                        // and anchor 0, not 1.
                        anchors[j] = anchors[i];
                        queue.push({lengths[j], j});
                    }
            }
        else
            for (PxU32 i = 0; i < n; ++i)
                for (PxU32 j = 0; j < n; ++j)
                    if (inv[j] == 0.0f && (points[i] - points[j]).magnitude() < lengths[i])
                    {
                        // Fixed particles keep themselves as anchors because no distance is below
                        // their 0. The strict comparison lets the lower index win a tie.
                        lengths[i] = (points[i] - points[j]).magnitude();
                        anchors[i] = j;
                    }
        // Without a fixed particle both arrays stay empty, which SolveConstraints takes as having
        // no tethers.
        fabric->mTetherAnchors = anchors;
        fabric->mTetherLengths = lengths;
    }
    return fabric;
}

void PxClothParticleData::unlock()
{
    if (mOwner != nullptr)
        mOwner->mLocked = false;
}

// The particle array must hold as many entries as the fabric has particles, since constraints and
// tethers index the cloth's particles directly. The fabric is kept by pointer and read in every
// solver iteration, so it must stay alive while the cloth is simulated.
PxCloth* PxCloth::create(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles, PxU32 flags)
{
    if (particles == nullptr || fabric.getNbParticles() == 0)
        return nullptr;
    auto* cloth = new PxCloth();
    cloth->mFabric = &fabric;
    cloth->mPose = cloth->mTarget = globalPose;
    cloth->mCurrent.assign(particles, particles + fabric.getNbParticles());
    // Speed is stored only as the difference between current and previous positions, so equal
    // copies start the cloth at rest.
    cloth->mPrevious = cloth->mCurrent;
    cloth->mFlags = flags;
    cloth->mData.mOwner = cloth;
    return cloth;
}

void PxCloth::release() { delete this; }

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT)
        mStretch[type] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? mStretch[type] : PxClothStretchConfig();
}

void PxCloth::setSolverFrequency(PxReal frequency)
{
    // A NaN fails the comparison, so it is ignored like values below 1 and the earlier frequency
    // stays.
    if (frequency >= 1.0f && std::isfinite(frequency))
        mSolverFrequency = frequency;
}

void PxCloth::setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights, const PxVec3* weights)
{
    mVirtualIndices.clear();
    // The weights are replaced before the indices are read because each entry's fourth index is
    // checked against the new table. Null weights empty the table, and then no entry passes.
    mVirtualWeights.assign(weights != nullptr ? weights : static_cast<const PxVec3*>(nullptr),
                           weights != nullptr ? weights + numWeights : static_cast<const PxVec3*>(nullptr));
    if (indices == nullptr)
        return;
    for (PxU32 i = 0; i < numParticles; ++i)
    {
        const PxU32* v = indices + size_t(i) * 4;
        // Entries naming no particle or no weight are dropped.
        if (v[0] < mCurrent.size() && v[1] < mCurrent.size() && v[2] < mCurrent.size() && v[3] < mVirtualWeights.size())
            mVirtualIndices.insert(mVirtualIndices.end(), v, v + 4);
    }
}

void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    if (FiniteVec(acceleration))
        mExternalAcceleration = acceleration;
}

// The pose is only noted here; the next simulate takes it over and lets the particles lag behind
// according to the inertia scale. A second call before that step replaces the first.
void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!pose.p.isFinite())
        return;
    mTarget = pose;
    mHasTarget = true;
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!pose.p.isFinite())
        return;
    // Particles keep their local positions, so the whole cloth jumps with the pose and gains no
    // motion. Clearing the pending target stops the next simulate from applying inertia to the
    // jump.
    mPose = mTarget = pose;
    mHasTarget = false;
}

// Each array given must hold one entry per particle. Replacing just one of them changes the speeds
// too, because the next step reads the difference between the two as motion.
void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    if (current != nullptr)
        mCurrent.assign(current, current + mCurrent.size());
    if (previous != nullptr)
        mPrevious.assign(previous, previous + mPrevious.size());
}

// Gives direct access to the particle arrays. Until unlock is called, further locks answer null
// and simulate does nothing, so positions don't change under the caller.
PxClothParticleData* PxCloth::lockParticleData(PxU32)
{
    if (mLocked)
        return nullptr;
    mLocked = true;
    mData.particles = mCurrent.data();
    mData.previousParticles = mPrevious.data();
    return &mData;
}

// The array must hold one entry per particle, as Collide indexes it by particle; null removes the
// constraints.
void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
        mMotion.clear();
    else
        mMotion.assign(constraints, constraints + mCurrent.size());
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* out) const
{
    if (mMotion.empty() || out == nullptr)
        return false;
    std::copy(mMotion.begin(), mMotion.end(), out);
    return true;
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        mSeparation.clear();
    else
        mSeparation.assign(constraints, constraints + mCurrent.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    mSpheres.assign(spheres, spheres + (spheres != nullptr ? count : 0));
    // Capsules naming spheres that are gone go with them.
    std::vector<PxU32> kept;
    // Capsules are stored as pairs of sphere indices. Going from four spheres to two keeps capsule
    // (0, 1) and drops (1, 3), which Collide would otherwise look up past the end of the spheres.
    for (size_t i = 0; i + 1 < mCapsules.size(); i += 2)
        if (mCapsules[i] < mSpheres.size() && mCapsules[i + 1] < mSpheres.size())
            kept.insert(kept.end(), {mCapsules[i], mCapsules[i + 1]});
    mCapsules = kept;
}

void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (first < mSpheres.size() && second < mSpheres.size())
        mCapsules.insert(mCapsules.end(), {first, second});
}

void PxCloth::removeCollisionCapsule(PxU32 index)
{
    // The index counts capsules, and each takes two entries: capsule 2 is entries 4 and 5. Later
    // capsules move down by one index.
    if (index < getNbCollisionCapsules())
        mCapsules.erase(mCapsules.begin() + std::ptrdiff_t(index) * 2, mCapsules.begin() + std::ptrdiff_t(index) * 2 + 2);
}

void PxCloth::wakeUp()
{
    mSleeping = false;
    // The timer is reset as well; otherwise the first slow step would send the cloth straight back
    // to sleep.
    mSleepTime = 0.0f;
}

PxBounds3 PxCloth::getWorldBounds(PxReal inflation) const
{
    PxBounds3 b;
    if (mCurrent.empty())
    {
        b.minimum = b.maximum = mPose.p;
        return b;
    }
    b.minimum = b.maximum = mPose.transform(mCurrent[0].pos);
    for (const PxClothParticle& p : mCurrent)
    {
        const PxVec3 w = mPose.transform(p.pos);
        b.minimum = PxVec3(std::min(b.minimum.x, w.x), std::min(b.minimum.y, w.y), std::min(b.minimum.z, w.z));
        b.maximum = PxVec3(std::max(b.maximum.x, w.x), std::max(b.maximum.y, w.y), std::max(b.maximum.z, w.z));
    }
    const PxVec3 c = (b.minimum + b.maximum) * 0.5f;
    // The inflation is a factor about the centre, not a margin: an extent from 0 to 4 with 1.5
    // becomes -1 to 5, and 1 leaves the bounds as they are.
    const PxVec3 e = (b.maximum - b.minimum) * (0.5f * inflation);
    b.minimum = c - e;
    b.maximum = c + e;
    return b;
}

// One pass over the constraints, each correcting positions in place so that later ones see the
// earlier results. Constraint order therefore affects the outcome, and stiffness adds up over the
// iterations of a step. Tethers come last.
void PxCloth::SolveConstraints(PxReal h)
{
    (void)h;
    for (const PxClothFabric::Constraint& c : mFabric->getConstraints())
    {
        const PxReal k = std::clamp(mStretch[c.phase].stiffness * mStretch[c.phase].stiffnessMultiplier, 0.0f, 1.0f);
        if (k <= 0.0f)
            continue;
        PxClothParticle& a = mCurrent[c.a];
        PxClothParticle& b = mCurrent[c.b];
        const PxReal w = a.invWeight + b.invWeight;
        // Two fixed ends can't be moved, and the zero sum would be divided by below.
        if (w <= 0.0f)
            continue;
        const PxVec3 d = b.pos - a.pos;
        const PxReal len = d.magnitude();
        if (len < 1e-9f)
            continue;
        PxReal target = c.rest;
        // A stretch limit lets the constraint give up to that ratio.
        const PxReal limit = mStretch[c.phase].stretchLimit;
        // With rest 1 and limit 1.2, a length of 1.1 is left alone, 1.5 is pulled back to 1.2, and
        // a compressed 0.8 is pushed out to 1. A limit of 1 or less aims for the rest length in
        // every case.
        if (limit > 1.0f && len > c.rest && len < c.rest * limit)
            continue;
        if (limit > 1.0f && len >= c.rest * limit)
            target = c.rest * limit;
        // The error is shared by inverse weight. With length 1.5, target 1, k = 1 and both weights
        // 1, each end moves 0.25 towards the other; if a is fixed, b moves the full 0.5.
        const PxVec3 corr = d * ((len - target) / len * k / w);
        a.pos += corr * a.invWeight;
        b.pos += corr * -b.invWeight;
    }
    const auto& anchors = mFabric->getTetherAnchors();
    const auto& lengths = mFabric->getTetherLengths();
    if (mTether.stiffness > 0.0f && !anchors.empty())
        for (size_t i = 0; i < mCurrent.size(); ++i)
        {
            if (anchors[i] == i || mCurrent[i].invWeight == 0.0f || lengths[i] == PX_MAX_F32)
                continue;
            const PxVec3 d = mCurrent[i].pos - mCurrent[anchors[i]].pos;
            const PxReal len = d.magnitude();
            const PxReal limit = lengths[i] * std::max(mTether.stretchLimit, 1.0f);
            // A tether acts only when overstretched and moves just the particle, not its anchor.
            // With length 2, stretch limit 1.1 and stiffness 1, a particle at distance 3 is pulled
            // back by 0.8 to 2.2.
            if (len > limit && len > 0.0f)
                mCurrent[i].pos += d * (-(len - limit) / len * std::min(mTether.stiffness, 1.0f));
        }
}

// Applies the position limits in order: motion spheres keep particles in, separation spheres keep
// them out, and collision shapes come last so that their result stands when the limits disagree.
// Fixed particles are left where they are.
void PxCloth::Collide()
{
    const size_t n = mCurrent.size();
    if (!mMotion.empty())
        for (size_t i = 0; i < n; ++i)
        {
            if (mCurrent[i].invWeight == 0.0f)
                continue;
            const PxClothParticleMotionConstraint& m = mMotion[i];
            const PxVec3 d = mCurrent[i].pos - m.pos;
            const PxReal r = std::max(m.radius, 0.0f);
            const PxReal l2 = d.magnitudeSquared();
            // A radius of 0 or less pins the particle to the constraint's centre, and the separate
            // case keeps the division away from a zero distance.
            if (l2 > r * r)
                mCurrent[i].pos = r > 0.0f ? m.pos + d * (r / std::sqrt(l2)) : m.pos;
        }
    if (!mSeparation.empty())
        for (size_t i = 0; i < n; ++i)
            if (mCurrent[i].invWeight != 0.0f)
                PushOut(mCurrent[i].pos, mSeparation[i].pos, mSeparation[i].radius);
    if (mSpheres.empty())
        return;
    auto collide = [&](PxVec3& p) {
        bool moved = false;
        // PushOut stands before the || so that it still runs once something has moved the point.
        for (const PxClothCollisionSphere& s : mSpheres)
            moved = PushOut(p, s.pos, s.radius) || moved;
        for (size_t c = 0; c + 1 < mCapsules.size(); c += 2)
        {
            PxVec3 centre;
            PxReal radius;
            CapsuleSphere(mSpheres[mCapsules[c]], mSpheres[mCapsules[c + 1]], p, centre, radius);
            moved = PushOut(p, centre, radius) || moved;
        }
        return moved;
    };
    for (size_t i = 0; i < n; ++i)
        if (mCurrent[i].invWeight != 0.0f)
            collide(mCurrent[i].pos);
    // A virtual particle pushed out moves its three particles by their weights.
    for (size_t v = 0; v + 3 < mVirtualIndices.size(); v += 4)
    {
        const PxVec3& w = mVirtualWeights[mVirtualIndices[v + 3]];
        PxClothParticle* p[3] = {&mCurrent[mVirtualIndices[v]], &mCurrent[mVirtualIndices[v + 1]], &mCurrent[mVirtualIndices[v + 2]]};
        const PxVec3 point = p[0]->pos * w.x + p[1]->pos * w.y + p[2]->pos * w.z;
        PxVec3 moved = point;
        if (!collide(moved))
            continue;
        const PxVec3 delta = moved - point;
        // Dividing by the sum of squared weights makes the weighted point move by exactly delta
        // when all three particles are free. Weights (0.5, 0.5, 0) give a norm of 0.5, so the
        // first two particles each move by the whole delta. A fixed particle's share is lost.
        const PxReal norm = w.x * w.x + w.y * w.y + w.z * w.z;
        if (norm <= 0.0f)
            continue;
        const PxReal ws[3] = {w.x, w.y, w.z};
        for (int k = 0; k < 3; ++k)
            if (p[k]->invWeight != 0.0f)
                p[k]->pos += delta * (ws[k] / norm);
    }
}

// Advances the cloth in local space by position-based steps: carry over the pose change, then per
// iteration integrate, solve the constraints and collide, and finally test for sleep. The negated
// comparison also turns away a NaN dt.
void PxCloth::simulate(PxReal dt, const PxVec3& gravity)
{
    if (!(dt > 0.0f) || !std::isfinite(dt) || mSleeping || mLocked || mCurrent.empty())
        return;
    // The frame's motion: particles keep inertiaScale of their world place.
    if (mHasTarget)
    {
        const PxTransform from = mPose;
        mPose = mTarget;
        mHasTarget = false;
        for (size_t i = 0; i < mCurrent.size(); ++i)
        {
            if (mCurrent[i].invWeight == 0.0f)
                continue;
            for (PxClothParticle* p : {&mCurrent[i], &mPrevious[i]})
            {
                const PxVec3 kept = mPose.transformInv(from.transform(p->pos));
                // With scale 0 the particle follows the pose rigidly, with 1 it stays where it was
                // in the world. If the pose moves 2 along x, a particle at local 0 has kept = -2;
                // scale 0.25 puts it at -0.5. Previous positions are shifted the same way, so the
                // jump isn't read as speed.
                p->pos = p->pos + (kept - p->pos) * mInertiaScale;
            }
        }
    }
    // At a frequency of 240, a dt of 1/60 gives 4 iterations. The count is rounded and h derived
    // from it, so the iterations fill dt exactly.
    const PxU32 iterations = std::max<PxU32>(1, PxU32(std::lround(mSolverFrequency * dt)));
    const PxReal h = dt / PxReal(iterations);
    // Particles are stored relative to the pose, so the world acceleration is rotated into its
    // frame. The gravity switch doesn't affect the external acceleration.
    const PxVec3 acceleration = mPose.q.rotateInv((mGravity ? gravity : PxVec3(0.0f)) + mExternalAcceleration);
    // Damping per iteration from the per-1/60 s coefficient.
    const PxReal exponent = h * 60.0f;
    // A damping of 0.2 leaves 0.8 of the motion after 1/60 s. With h = 1/240 the exponent is 0.25,
    // so each iteration keeps about 0.946 and four of them give 0.8 again, whatever the solver
    // frequency.
    const PxVec3 keep(std::pow(1.0f - std::clamp(mDamping.x, 0.0f, 1.0f), exponent),
                      std::pow(1.0f - std::clamp(mDamping.y, 0.0f, 1.0f), exponent),
                      std::pow(1.0f - std::clamp(mDamping.z, 0.0f, 1.0f), exponent));
    PxReal fastest = 0.0f;
    for (PxU32 it = 0; it < iterations; ++it)
    {
        for (size_t i = 0; i < mCurrent.size(); ++i)
        {
            PxClothParticle& p = mCurrent[i];
            PxClothParticle& q = mPrevious[i];
            if (p.invWeight == 0.0f)
            {
                // Keeps the stored motion of a fixed particle at zero, so it can't hold the cloth
                // awake in the sleep test.
                q.pos = p.pos;
                continue;
            }
            // v is the distance covered in one iteration, not a speed, so it is added without h
            // while the acceleration takes h squared. Corrections made by the solver and
            // collisions enter the next v through the changed positions.
            const PxVec3 v = (p.pos - q.pos).multiply(keep);
            q.pos = p.pos;
            p.pos += v + acceleration * (h * h);
        }
        SolveConstraints(h);
        Collide();
    }
    // Measured from the last iteration only, after its corrections, as distance over h in the
    // cloth's own frame.
    for (size_t i = 0; i < mCurrent.size(); ++i)
        fastest = std::max(fastest, (mCurrent[i].pos - mPrevious[i].pos).magnitude() / h);
    // A sleep velocity of 0 turns sleeping off. The slow time must add up to 0.4 s without a
    // break, about 24 steps at 1/60 s, since one faster step sets it back to 0.
    if (mSleepVelocity > 0.0f && fastest < mSleepVelocity)
    {
        mSleepTime += dt;
        if (mSleepTime >= 0.4f)
            mSleeping = true;
    }
    else
        mSleepTime = 0.0f;
}
} // namespace physx
