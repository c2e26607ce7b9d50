// The 2D world's line, ray, overlap and shape-cast queries. Each query is a
// short-lived solver callback on the stack with its filter and result list;
// none of them changes the world (the shape casts' temporary contacts live in
// an allocator of their own and wake nobody).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DConversions.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Takes the place of an infinite distance, since the solver needs finite end points. Fractions
// measured along this length are multiplied by the same constant afterwards, so both uses must
// keep sharing it.
constexpr float kInfiniteQueryLength = 100000.0f;
// Compared with a squared length, so the shortest segment still cast as a ray is about 1.2e-7
// units long.
constexpr float kMinSegmentLengthSquared = 1.4210855e-14f;
// The gap between two shapes, after their radii are taken off, up to which they count as touching.
// Being above zero, it keeps shapes that rest exactly against each other from being lost to
// rounding.
constexpr float kOverlapTolerance = 2.5e-5f;
constexpr float kPointModeRadius = 1e-5f;
// A cast circle's radius and both sides of a cast box must exceed this, or the cast reports
// nothing.
constexpr float kMinCastExtent = 1e-4f;

// A zero vector stays zero.
Vector2f UnitOrZero(const Vector2f& v)
{
    // A NaN component makes the length NaN, which fails the comparison as well, so such a
    // direction becomes the zero vector and does not spread into an end point.
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector2f(0, 0);
}

// Depth is the z of the transform's position. A collider without a transform counts as lying at 0,
// for filtering and sorting alike.
float DepthOf(const Collider2D& collider)
{
    const Transform* transform = collider.GetGameObject().QueryComponentTransform();
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// What every query's callback checks first.
struct QueryFilter
{
    // Settings are read once here, so one query applies the same rules to each fixture it meets.
    // Without a settings object both flags are on.
    QueryFilter(int mask, float lowest, float highest) : layerMask(uint32_t(mask))
    {
        // An unbounded side becomes the largest finite float, which still admits each finite
        // depth.
        if (lowest == -std::numeric_limits<float>::infinity())
            lowest = -FLT_MAX;
        if (highest == std::numeric_limits<float>::infinity())
            highest = FLT_MAX;
        // The bounds may come in either order, and GetRayIntersectionAll relies on it: a ray from
        // z 10 down to z -5 arrives as lowest 10, highest -5 and becomes the range -5 to 10.
        if (!(highest > lowest))
            std::swap(lowest, highest);
        minDepth = lowest;
        maxDepth = highest;
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        hitTriggers = settings == nullptr || settings->GetQueriesHitTriggers();
        startInColliders = settings == nullptr || settings->GetQueriesStartInColliders();
    }

    // The fixture's collider when the query may see it, else null.
    Collider2D* Admit(const b2Fixture* fixture) const
    {
        if (fixture->IsSensor() && !hitTriggers)
            return nullptr;
        Collider2D* collider = FixtureCollider(fixture);
        if (collider == nullptr)
            return nullptr;
        const Velka::GameObject* go = collider->GetGameObjectPtr();
        // Layer n answers to bit n of the mask, so layer 8 is seen when 0x100 is set. The modulo
        // keeps the shift below 32, from where on the language leaves it undefined.
        if (go == nullptr || (layerMask & (1u << (uint32_t(go->GetLayer()) % 32u))) == 0)
            return nullptr;
        const float z = DepthOf(*collider);
        // Both bounds are inclusive, so equal bounds select exactly one depth.
        if (z < minDepth || z > maxDepth)
            return nullptr;
        return collider;
    }

    uint32_t layerMask;
    float minDepth;
    float maxDepth;
    bool hitTriggers;
    bool startInColliders;
};

// Equal keys fall back to the instance ID, so that two runs of one scene
// give the same first hit.
bool HitBefore(const RaycastHit2D& a, const RaycastHit2D& b)
{
    if (a.fraction != b.fraction)
        return a.fraction < b.fraction;
    return a.collider->GetInstanceID() < b.collider->GetInstanceID();
}

// Puts the smallest fraction first, which is what lets callers with room for one or a few hits
// simply take the front of the list.
void SortHits(std::vector<RaycastHit2D>& hits) { std::stable_sort(hits.begin(), hits.end(), HitBefore); }

// Sorts by ascending z, with the instance ID deciding between equals. The depths are fetched once
// into a keyed copy, so the comparisons need not go back to the transforms, and the sorted
// pointers then overwrite the old list.
void SortByDepth(std::vector<Collider2D*>& colliders)
{
    if (colliders.size() < 2)
        return;
    std::vector<std::pair<float, Collider2D*>> keyed;
    keyed.reserve(colliders.size());
    for (Collider2D* collider : colliders)
        keyed.emplace_back(DepthOf(*collider), collider);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->GetInstanceID() < b.second->GetInstanceID();
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        colliders[i] = keyed[i].second;
}

// A collider may own several fixtures, and the broad phase works per child, so the same collider
// can be reported more than once. The search is linear and keeps the order of arrival; sorting
// comes later.
void AddUnique(std::vector<Collider2D*>& colliders, Collider2D* collider)
{
    if (std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
        colliders.push_back(collider);
}

// The result points into the vector, so it holds only until the next push_back. Null means that
// the collider has no hit yet.
RaycastHit2D* FindHitOf(std::vector<RaycastHit2D>& hits, const Collider2D* collider)
{
    for (RaycastHit2D& hit : hits)
        if (hit.collider == collider)
            return &hit;
    return nullptr;
}

// Whether a query shape comes within the overlap tolerance of a shape's
// child, skins included.
bool ShapesTouch(const b2Shape& query, const b2Transform& queryTransform, const b2Shape& shape, const b2Transform& transform, int32_t child)
{
    // b2Distance compares two convex proxies, so one call covers one child. Child 0 stands for the
    // whole query shape because the queries here build only circles and single polygons.
    b2DistanceInput input;
    input.proxyA.Set(&query, 0);
    input.proxyB.Set(&shape, child);
    input.transformA = queryTransform;
    input.transformB = transform;
    // With radii on, the distance is the gap between the skins, and 0 when they overlap. Two
    // circles of radius 1 with centres 3 apart give 1; with centres 1.5 apart they give 0 and
    // touch.
    input.useRadii = true;
    b2SimplexCache cache;
    // A count of zero says that there is no earlier simplex to start from, so the rest of the
    // cache may stay unset.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance <= kOverlapTolerance;
}

// Any child will do: a chain touches when one of its edges does.
bool ShapesTouch(const b2Shape& query, const b2Transform& queryTransform, const b2Shape& shape, const b2Transform& transform)
{
    for (int32_t child = 0; child < shape.GetChildCount(); ++child)
        if (ShapesTouch(query, queryTransform, shape, transform, child))
            return true;
    return false;
}

// Finds the colliders that contain a point. The broad phase offers the fixtures whose boxes reach
// the point, and the exact shape test in ReportFixture settles each one. The filter and the result
// list are held by reference and must outlive the query.
class OverlapPointQuery final : public b2QueryCallback
{
public:
    OverlapPointQuery(const QueryFilter& filter, const Vector2f& point, std::vector<Collider2D*>& colliders)
        : m_Filter(filter), m_Point(ToSolver(point)), m_Colliders(colliders)
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = m_Filter.Admit(fixture);
        if (collider != nullptr && fixture->TestPoint(m_Point))
            AddUnique(m_Colliders, collider);
        // True asks the world for the next fixture; false would end the query early and leave the
        // list incomplete.
        return true;
    }

    int Run(const b2World& world)
    {
        m_Colliders.clear();
        // A NaN or infinite point is answered with an empty list before the broad phase sees it.
        if (!m_Point.IsValid())
            return 0;
        // Equal corners make a box of zero size, which is enough to meet each broad-phase box that
        // holds the point.
        b2AABB box;
        box.lowerBound = m_Point;
        box.upperBound = m_Point;
        world.QueryAABB(this, box);
        SortByDepth(m_Colliders);
        return int(m_Colliders.size());
    }

private:
    const QueryFilter& m_Filter;
    b2Vec2 m_Point;
    std::vector<Collider2D*>& m_Colliders;
};

// Reports the fixtures whose shapes come within the tolerance of a query shape.
class OverlapShapeQuery final : public b2QueryCallback
{
public:
    // The shape must already be in world coordinates, since it is tested under the identity
    // transform. It is held by reference and has to live as long as the query.
    OverlapShapeQuery(const QueryFilter& filter, const b2Shape& shape, std::vector<Collider2D*>& colliders)
        : m_Filter(filter), m_Shape(shape), m_Colliders(colliders)
    {
        m_Identity.SetIdentity();
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = m_Filter.Admit(fixture);
        if (collider != nullptr && ShapesTouch(m_Shape, m_Identity, *fixture->GetShape(), fixture->GetBody()->GetTransform()))
            AddUnique(m_Colliders, collider);
        return true;
    }

    int Run(const b2World& world)
    {
        m_Colliders.clear();
        b2AABB box;
        // The shape's box takes in its radius, so the broad phase also offers fixtures that only
        // the skin reaches.
        m_Shape.ComputeAABB(&box, m_Identity, 0);
        if (!box.IsValid())
            return 0;
        world.QueryAABB(this, box);
        SortByDepth(m_Colliders);
        return int(m_Colliders.size());
    }

private:
    const QueryFilter& m_Filter;
    const b2Shape& m_Shape;
    std::vector<Collider2D*>& m_Colliders;
    b2Transform m_Identity;
};

// Gathers at most one hit per collider along a segment: first the colliders that already hold the
// start, then those the ray meets. In this order a ray report for a collider that is already
// listed finds the held hit, and replaces it only with a smaller fraction.
class RaycastQuery final : public b2RayCastCallback
{
public:
    RaycastQuery(const QueryFilter& filter, const Vector2f& start, const Vector2f& end, std::vector<RaycastHit2D>& hits)
        : m_Filter(filter), m_Start(start), m_End(end), m_Hits(hits)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = m_Filter.Admit(fixture);
        // Minus one tells the world to pass over this fixture and leave the ray's length alone;
        // zero would stop the whole cast.
        if (collider == nullptr)
            return -1.0f;
        RaycastHit2D hit;
        // A ray has no extent, so the centre of the cast and the point of contact are the same.
        hit.centroid = hit.point = FromSolver(point);
        hit.normal = FromSolver(normal);
        hit.fraction = fraction;
        hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
        hit.collider = collider;
        if (RaycastHit2D* held = FindHitOf(m_Hits, collider))
        {
            // Fixtures report in tree order, not in order along the ray, so a later report may be
            // the nearer one. With 0.6 held, 0.3 replaces it and 0.8 is dropped.
            if (held->fraction > fraction)
                *held = hit;
        }
        else
        {
            m_Hits.push_back(hit);
        }
        // Never clipped: every fixture along the whole segment reports.
        return 1.0f;
    }

    int Run(const b2World& world, bool startInColliders, std::vector<Collider2D*>& scratch)
    {
        m_Hits.clear();
        if (!IsFinite(m_Start) || !IsFinite(m_End))
            return 0;
        // When start and end coincide there is no direction to cast along. Start overlaps are
        // still gathered, and only the ray is skipped.
        const bool valid = SqrMagnitude(m_End - m_Start) > kMinSegmentLengthSquared;
        // Either source is enough: the argument can switch start overlaps on against the setting,
        // but cannot switch them off.
        if (startInColliders || m_Filter.startInColliders)
        {
            // Run clears and refills the scratch list, so the caller must not keep anything in it.
            OverlapPointQuery inside(m_Filter, m_Start, scratch);
            inside.Run(world);
            // Inside a collider there is no surface to give a normal, so the hit gets one that
            // points back along the ray: a cast from (0, 0) to (5, 0) reports (-1, 0). Without a
            // direction it is zero.
            const Vector2f normal = valid ? UnitOrZero(m_Start - m_End) : Vector2f(0, 0);
            for (Collider2D* collider : scratch)
            {
                RaycastHit2D hit;
                hit.centroid = hit.point = m_Start;
                hit.normal = normal;
                hit.collider = collider;
                m_Hits.push_back(hit);
            }
        }
        // This early return leaves the hits in the depth order of the point query, as the sort by
        // fraction is not reached.
        if (!valid)
            return int(m_Hits.size());
        world.RayCast(this, ToSolver(m_Start), ToSolver(m_End));
        SortHits(m_Hits);
        return int(m_Hits.size());
    }

private:
    const QueryFilter& m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    std::vector<RaycastHit2D>& m_Hits;
};

// A circle or box swept along a segment, against the candidates of the
// swept box; exact times from the time-of-impact routine.
class ShapeCastQuery final : public b2QueryCallback
{
public:
    // Prepares what the candidates share: the pose at the start, the swept box and a sweep at
    // constant angle. As the shape only slides in a straight line, the union of its boxes at both
    // ends holds each position in between.
    ShapeCastQuery(const QueryFilter& filter, b2Shape& shape, const Vector2f& origin, const Vector2f& end, float angle,
                   std::vector<RaycastHit2D>& hits)
        : m_Filter(filter), m_Shape(shape), m_Origin(origin), m_End(end), m_Angle(angle), m_Hits(hits)
    {
        // b2Contact::Create works on fixtures, so the bare shape is put into one that is not part
        // of the world. The shape still belongs to the caller.
        m_Fixture.m_shape = &m_Shape;
        m_Start = b2Transform(ToSolver(origin), b2Rot(angle));
        b2AABB atStart;
        b2AABB atEnd;
        m_Shape.ComputeAABB(&atStart, m_Start, 0);
        m_Shape.ComputeAABB(&atEnd, b2Transform(ToSolver(end), b2Rot(angle)), 0);
        m_SweptBox = atStart;
        m_SweptBox.Combine(atEnd);
        // A zero local centre makes the sweep's centre the shape's own origin, so c0 and c are
        // just the two ends of the cast.
        m_Sweep.localCenter.SetZero();
        m_Sweep.c0 = ToSolver(origin);
        m_Sweep.c = ToSolver(end);
        m_Sweep.a0 = m_Sweep.a = angle;
        m_Sweep.alpha0 = 0.0f;
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        // Only collects here; the time-of-impact work starts once the world has finished its
        // query.
        if (Collider2D* collider = m_Filter.Admit(fixture))
        {
            Candidate candidate;
            candidate.fixture = fixture;
            candidate.collider = collider;
            m_Candidates.push_back(candidate);
        }
        return true;
    }

    int Run(const b2World& world, bool startInColliders)
    {
        m_Hits.clear();
        m_Candidates.clear();
        if (!m_SweptBox.IsValid())
            return 0;
        world.QueryAABB(this, m_SweptBox);
        const bool startIn = startInColliders || m_Filter.startInColliders;
        size_t kept = 0;
        // Compacts the list in place. The write index cannot pass the read index, so no unread
        // candidate is lost: when the second of three is dropped, the third moves to index 1 and
        // the list shrinks to two.
        for (Candidate& candidate : m_Candidates)
            if (Measure(candidate, startIn))
                m_Candidates[kept++] = candidate;
        m_Candidates.resize(kept);
        if (m_Candidates.empty())
            return 0;
        // Sorting before hits are built means that the first hit made for a collider is its
        // earliest, and that m_Hits comes out in order without a sort of its own.
        std::stable_sort(m_Candidates.begin(), m_Candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.fraction != b.fraction)
                return a.fraction < b.fraction;
            return a.collider->GetInstanceID() < b.collider->GetInstanceID();
        });
        for (const Candidate& candidate : m_Candidates)
        {
            Collider2D* collider = candidate.collider;
            RaycastHit2D* held = FindHitOf(m_Hits, collider);
            if (held != nullptr)
            {
                // Candidates come in fraction order, so a held hit is never later.
                if (held->fraction > candidate.fraction)
                    ComputeHit(candidate, *held);
                continue;
            }
            RaycastHit2D hit;
            // A candidate without a contact point adds no hit, so a later fixture of the same
            // collider can still supply one.
            if (ComputeHit(candidate, hit))
                m_Hits.push_back(hit);
        }
        return int(m_Hits.size());
    }

private:
    // One admitted fixture with its earliest child. Measure fills in the rest and ComputeHit reads
    // it; both transforms are the poses at the moment of impact, so the sweep is not needed again.
    struct Candidate
    {
        b2Fixture* fixture = nullptr;
        Collider2D* collider = nullptr;
        int32_t childIndex = -1;
        float fraction = 0;
        float distance = 0;
        b2Transform castTransform;
        b2Transform targetTransform;
    };

    // The candidate's earliest child; false when none counts.
    bool Measure(Candidate& candidate, bool startIn)
    {
        const b2Body* body = candidate.fixture->GetBody();
        const b2Shape* shape = candidate.fixture->GetShape();
        b2TOIInput input;
        input.proxyA.Set(&m_Shape, 0);
        input.sweepA = m_Sweep;
        input.sweepB.localCenter = body->GetLocalCenter();
        // Start and end are given the same centre and the same angle, so the target stands still
        // for the whole cast, whatever its velocity.
        input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
        input.sweepB.a0 = input.sweepB.a = body->GetAngle();
        input.sweepB.alpha0 = 0.0f;
        input.tMax = 1.0f;
        bool counted = false;
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            float fraction;
            input.proxyB.Set(shape, child);
            // Start contact is decided by distance and tolerance before the time of impact is
            // asked, so a shape that merely rests against the child also gets fraction 0.
            if (startIn && ShapesTouch(m_Shape, m_Start, *shape, body->GetTransform(), child))
            {
                fraction = 0.0f;
            }
            else
            {
                b2TOIOutput toi;
                b2TimeOfImpact(&toi, &input);
                // A touching state is an impact on the way. An overlapped state means the shapes
                // already intersect, which counts only when start overlaps are wanted. Any other
                // outcome passes the child over.
                if (!(toi.state == b2TOIOutput::e_touching || (toi.state == b2TOIOutput::e_overlapped && startIn)))
                    continue;
                fraction = toi.t;
            }
            // From (0, 0) to (10, 0) a fraction of 0.25 puts the shape at (2.5, 0) and gives a
            // distance of 2.5.
            const Vector2f position = m_Origin * (1.0f - fraction) + m_End * fraction;
            candidate.childIndex = child;
            candidate.fraction = fraction;
            candidate.distance = Magnitude(position - m_Origin);
            candidate.castTransform = b2Transform(ToSolver(position), b2Rot(m_Angle));
            candidate.targetTransform = body->GetTransform();
            // Later children are searched only up to the best time so far: after an impact at 0.4,
            // a child that would be met at 0.7 comes back separated. This is why each counted
            // child may overwrite the last without a comparison.
            input.tMax = fraction;
            counted = true;
        }
        return counted;
    }

    // False when the manifold has no point; nothing is written then.
    bool ComputeHit(const Candidate& candidate, RaycastHit2D& hit)
    {
        // The contact exists only to run the solver's manifold code on the two poses. Null means
        // that the solver has no contact type for this pair of shapes.
        b2Contact* contact = b2Contact::Create(&m_Fixture, 0, candidate.fixture, candidate.childIndex, &m_Allocator);
        if (contact == nullptr)
            return false;
        // Create may swap the two fixtures to suit the contact type, so the transforms have to
        // follow the order it chose and not the order of the arguments.
        const bool castIsA = contact->GetFixtureA() == &m_Fixture;
        const b2Transform& xfA = castIsA ? candidate.castTransform : candidate.targetTransform;
        const b2Transform& xfB = castIsA ? candidate.targetTransform : candidate.castTransform;
        b2Manifold* manifold = contact->GetManifold();
        contact->Evaluate(manifold, xfA, xfB);
        const bool found = manifold->pointCount > 0;
        if (found)
        {
            b2WorldManifold world;
            // The manifold is in local coordinates. This step turns it into world points and a
            // normal from A to B, and needs both radii to place the points between the surfaces.
            world.Initialize(manifold, xfA, contact->GetFixtureA()->GetShape()->m_radius, xfB,
                             contact->GetFixtureB()->GetShape()->m_radius);
            hit.centroid = FromSolver(candidate.castTransform.p);
            // Two shapes that meet face to face can have two points; the hit carries only the
            // first.
            hit.point = FromSolver(world.points[0]);
            // The hit's normal points from the target towards the cast shape. If a shape moving
            // right into a wall is A, the solver's (1, 0) is therefore reported as (-1, 0).
            hit.normal = castIsA ? -FromSolver(world.normal) : FromSolver(world.normal);
            hit.distance = candidate.distance;
            hit.fraction = candidate.fraction;
            hit.collider = candidate.collider;
        }
        // Without points the contact wakes nobody as it goes: queries leave the world as it was.
        manifold->pointCount = 0;
        // The contact must go back to the same allocator that Create took it from.
        b2Contact::Destroy(contact, &m_Allocator);
        return found;
    }

    const QueryFilter& m_Filter;
    b2Shape& m_Shape;
    b2Fixture m_Fixture;
    Vector2f m_Origin;
    Vector2f m_End;
    float m_Angle;
    b2Transform m_Start;
    b2AABB m_SweptBox;
    b2Sweep m_Sweep;
    b2BlockAllocator m_Allocator;
    std::vector<RaycastHit2D>& m_Hits;
    std::vector<Candidate> m_Candidates;
};

// Copies from the front of the ordered list: with five found and a capacity of two, the first two
// are copied and 2 is returned. The capacity must not be negative, which the callers check.
int CopyHits(const std::vector<RaycastHit2D>& found, RaycastHit2D* hits, int capacity)
{
    const int count = std::min(capacity, int(found.size()));
    std::copy_n(found.begin(), count, hits);
    return count;
}

// After an infinite cast the fraction relates to the substitute length, so it is turned back into
// units: a hit 25 units away has 0.00025 and leaves with 25. Finite casts keep their fractions.
void ScaleInfiniteFractions(std::vector<RaycastHit2D>& hits, float distance)
{
    if (distance == std::numeric_limits<float>::infinity())
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteQueryLength;
}

float QueryLength(float distance) { return distance == std::numeric_limits<float>::infinity() ? kInfiniteQueryLength : distance; }

// The box between two corners, its vertices in the order min-min, max-min,
// max-max, min-max, without the hull step that would turn a flat area into
// another shape.
void SetAreaBox(b2PolygonShape& shape, const Vector2f& a, const Vector2f& b)
{
    // The corners may come in any order: (4, 1) and (0, 3) give low (0, 1), high (4, 3), centre
    // (2, 2) and half sizes 2 and 1.
    const Vector2f low(std::min(a.x, b.x), std::min(a.y, b.y));
    const Vector2f high(std::max(a.x, b.x), std::max(a.y, b.y));
    const Vector2f centre = (low + high) * 0.5f;
    shape.SetAsBox((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f);
    for (int32_t i = 0; i < shape.m_count; ++i)
        shape.m_vertices[i] += ToSolver(centre);
    // SetAsBox builds the box around the origin, so the centroid has to move along with the
    // vertices.
    shape.m_centroid = ToSolver(centre);
    shape.m_radius = b2_runtimeSettings.polygonRadius;
}

// An infinite distance is allowed, because QueryLength replaces it; a NaN would spread into the
// end point.
bool CastArgumentsFinite(const Vector2f& origin, const Vector2f& direction, float distance)
{
    return IsFinite(origin) && IsFinite(direction) && !std::isnan(distance);
}
} // namespace

int Physics2DManager::LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                                  bool startInColliders, std::vector<RaycastHit2D>& hits)
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
    {
        // Cleared here too, so that a caller's list does not keep the hits of an earlier query
        // when there is no world.
        hits.clear();
        return 0;
    }
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    RaycastQuery query(filter, start, end, hits);
    // The manager's collider list serves as scratch space, so a linecast overwrites what an
    // overlap query left there.
    return query.Run(*world, startInColliders, m_QueryColliders);
}

int Physics2DManager::Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                               bool startInColliders, RaycastHit2D* hits, int capacity)
{
    if (capacity <= 0)
        return 0;
    // The complete query runs even for a single hit, since the nearest one is known only after
    // sorting. The list belongs to the manager and is reused by the next such call.
    LinecastAll(start, end, layerMask, minDepth, maxDepth, startInColliders, m_QueryHits);
    return CopyHits(m_QueryHits, hits, capacity);
}

int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
                                 float maxDepth, bool startInColliders, std::vector<RaycastHit2D>& hits)
{
    const Vector2f unit = UnitOrZero(direction);
    Vector2f end = origin + unit * QueryLength(distance);
    // A huge finite distance can overflow the end point or its squared length, and the cast then
    // uses the substitute length. A zero direction leaves the end on the origin, so only start
    // overlaps can be reported.
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + unit * kInfiniteQueryLength;
    LinecastAll(origin, end, layerMask, minDepth, maxDepth, startInColliders, hits);
    ScaleInfiniteFractions(hits, distance);
    return int(hits.size());
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
                              float maxDepth, bool startInColliders, RaycastHit2D* hits, int capacity)
{
    if (capacity <= 0)
        return 0;
    RaycastAll(origin, direction, distance, layerMask, minDepth, maxDepth, startInColliders, m_QueryHits);
    return CopyHits(m_QueryHits, hits, capacity);
}

int Physics2DManager::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                                            std::vector<RaycastHit2D>& hits)
{
    hits.clear();
    const float length3D = Magnitude(direction);
    // The negated comparison turns away a NaN length together with a zero one.
    if (!(length3D > 0.0f) || !IsFinite(origin))
        return 0;
    const Vector3f unit = direction / length3D;
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float inverse = infinite ? 1.0f : 1.0f / distance;
    const Vector3f end = origin + unit * QueryLength(distance);
    // A ray parallel to the plane meets nothing.
    if (std::fabs(origin.z - end.z) <= 1e-6f)
        return 0;
    // A separate list is needed because GetRayIntersection passes m_QueryHits as hits, and hits is
    // filled while the candidates are being read.
    std::vector<RaycastHit2D> found;
    // The ray's projection onto the xy plane gathers the candidates, with its z span as the depth
    // range. Start overlaps are demanded because a ray along z projects to a single point, where
    // they are all that can be found.
    LinecastAll(Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), layerMask, origin.z, end.z, true, found);
    if (found.empty())
        return 0;
    // Colliders are ordered as the ray passes their depths, so a ray going down meets z 5 before z
    // 2. The linecast's fractions would only give the order in the projection.
    const bool forward = end.z > origin.z;
    std::stable_sort(found.begin(), found.end(), [forward](const RaycastHit2D& a, const RaycastHit2D& b) {
        const float za = DepthOf(*a.collider);
        const float zb = DepthOf(*b.collider);
        if (za != zb)
            return forward ? za < zb : za > zb;
        return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    const Ray ray(origin, unit);
    for (RaycastHit2D& hit : found)
    {
        // The collider lies flat in the plane at its depth, hence the z normal and the negated
        // depth. A ray from z -10 straight up to a collider at z 0 meets it at t = 10.
        const Plane plane(Vector3f(0, 0, 1), -DepthOf(*hit.collider));
        float t;
        if (!IntersectRayPlane(ray, plane, t))
            continue;
        const Vector2f point(origin.x + unit.x * t, origin.y + unit.y * t);
        // The projection may cross a collider that the ray passes above or below, so the point
        // where the ray pierces the collider's own plane must lie inside it.
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.distance = hit.fraction = t * inverse;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                                         RaycastHit2D* hits, int capacity)
{
    if (capacity <= 0)
        return 0;
    GetRayIntersectionAll(origin, direction, distance, layerMask, m_QueryHits);
    return CopyHits(m_QueryHits, hits, capacity);
}

bool Physics2DManager::GetFirstRayIntersection(const void* ray, float distance, int layerMask, void* hit)
{
    // The pointers are untyped, so the caller must pass a Ray and room for one RaycastHit2D, which
    // is written only when the result is true.
    const Ray& r = *static_cast<const Ray*>(ray);
    return GetRayIntersection(r.m_Origin, r.m_Direction, distance, layerMask, static_cast<RaycastHit2D*>(hit), 1) == 1;
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                                      std::vector<Collider2D*>& colliders)
{
    const b2World* world = GetPhysics2DWorld();
    colliders.clear();
    if (world == nullptr)
        return 0;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    OverlapPointQuery query(filter, point, colliders);
    return query.Run(*world);
}

Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth)
{
    // The front is the collider with the lowest z, or the lowest instance ID among equals. The
    // manager's list is overwritten by each such call.
    return OverlapPointAll(point, layerMask, minDepth, maxDepth, m_QueryColliders) > 0 ? m_QueryColliders.front() : nullptr;
}

int Physics2DManager::OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                                       std::vector<Collider2D*>& colliders)
{
    if (!(radius >= kPointModeRadius))
    {
        // Also a NaN radius: nothing but the centre itself to test.
        if (std::isnan(radius))
        {
            colliders.clear();
            return 0;
        }
        // Smaller radii, zero and negative ones included, end in this exact point test, which has
        // no overlap tolerance.
        return OverlapPointAll(centre, layerMask, minDepth, maxDepth, colliders);
    }
    const b2World* world = GetPhysics2DWorld();
    colliders.clear();
    if (world == nullptr || !IsFinite(centre) || !std::isfinite(radius))
        return 0;
    b2CircleShape circle;
    circle.m_p = ToSolver(centre);
    circle.m_radius = radius;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    OverlapShapeQuery query(filter, circle, colliders);
    return query.Run(*world);
}

Collider2D* Physics2DManager::OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth)
{
    return OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, m_QueryColliders) > 0 ? m_QueryColliders.front() : nullptr;
}

int Physics2DManager::OverlapAreaAll(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth,
                                     std::vector<Collider2D*>& colliders)
{
    const b2World* world = GetPhysics2DWorld();
    colliders.clear();
    if (world == nullptr || !IsFinite(a) || !IsFinite(b))
        return 0;
    b2PolygonShape area;
    SetAreaBox(area, a, b);
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    OverlapShapeQuery query(filter, area, colliders);
    return query.Run(*world);
}

Collider2D* Physics2DManager::OverlapArea(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth)
{
    return OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, m_QueryColliders) > 0 ? m_QueryColliders.front() : nullptr;
}

int Physics2DManager::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
                                    float minDepth, float maxDepth, std::vector<RaycastHit2D>& hits)
{
    hits.clear();
    const b2World* world = GetPhysics2DWorld();
    // Written as a negated comparison so that a NaN radius is refused too.
    if (world == nullptr || !(radius > kMinCastExtent) || !std::isfinite(radius) || !CastArgumentsFinite(origin, direction, distance))
        return 0;
    const Vector2f end = origin + UnitOrZero(direction) * QueryLength(distance);
    // An end point that overflows gives no hits here; there is no second try with a shorter length
    // as in RaycastAll.
    if (!IsFinite(end))
        return 0;
    b2CircleShape circle;
    // With the circle centred on its own origin, the cast transform's position is the circle's
    // centre, which ComputeHit reports as the centroid.
    circle.m_p.SetZero();
    circle.m_radius = radius;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    ShapeCastQuery query(filter, circle, origin, end, 0.0f, hits);
    // False leaves start overlaps to the setting that the filter has read.
    query.Run(*world, false);
    ScaleInfiniteFractions(hits, distance);
    return int(hits.size());
}

int Physics2DManager::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
                                 float minDepth, float maxDepth, RaycastHit2D* hits, int capacity)
{
    if (capacity <= 0)
        return 0;
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, m_QueryHits);
    return CopyHits(m_QueryHits, hits, capacity);
}

int Physics2DManager::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                                 int layerMask, float minDepth, float maxDepth, std::vector<RaycastHit2D>& hits)
{
    hits.clear();
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr || !(size.x > kMinCastExtent) || !(size.y > kMinCastExtent) || !IsFinite(size) || !std::isfinite(angle) ||
        !CastArgumentsFinite(origin, direction, distance))
        return 0;
    const Vector2f end = origin + UnitOrZero(direction) * QueryLength(distance);
    if (!IsFinite(end))
        return 0;
    b2PolygonShape box;
    // SetAsBox takes half extents, so a size of (2, 1) is passed as 1 and 0.5.
    box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    box.m_radius = b2_runtimeSettings.polygonRadius;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    // The angle comes in degrees and the solver works in radians: 90 becomes about 1.571. It stays
    // fixed along the cast.
    ShapeCastQuery query(filter, box, origin, end, angle * kPhysics2DDegreesToRadians, hits);
    query.Run(*world, false);
    ScaleInfiniteFractions(hits, distance);
    return int(hits.size());
}

int Physics2DManager::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                              int layerMask, float minDepth, float maxDepth, RaycastHit2D* hits, int capacity)
{
    if (capacity <= 0)
        return 0;
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, m_QueryHits);
    return CopyHits(m_QueryHits, hits, capacity);
}
