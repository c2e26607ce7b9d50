/*
 * Decides at the start of a contact whether a body passes through the platform, lands on it or
 * slides along its side. The verdict is written onto the contact itself, by keeping it disabled or
 * changing its friction and restitution, so no record is needed afterwards. The tests run in a
 * fixed order: grouping, one-way arc, then side arc, and a contact switched off by an earlier test
 * never reaches a later one.
 */
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"

#include <cmath>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PlatformEffector2D, &PlatformEffector2D::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)

namespace
{
// Arcs that are not finite become 0.
float ClampArc(float degrees, float high) { return std::isfinite(degrees) ? std::fmin(std::fmax(degrees, 0.0f), high) : 0.0f; }

// Whether another contact of the body was switched off by this platform.
bool BodyPassesThrough(const b2Body& body, const Effector2D& platform)
{
    // Walks the body's whole contact list, so a body made of several colliders is judged by all of
    // them.
    for (const b2ContactEdge* edge = body.GetContactList(); edge != nullptr; edge = edge->next)
    {
        const b2Contact* contact = edge->contact;
        if (!contact->IsKeptDisabled())
            continue;
        for (const b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
        {
            const Collider2D* collider = FixtureCollider(fixture);
            // The effector is compared by address, so a contact switched off by a different
            // platform does not count.
            if (collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == &platform)
                return true;
        }
    }
    return false;
}
} // namespace

PlatformEffector2D::PlatformEffector2D(MemLabelId label, ObjectCreationMode mode) : Effector2D(label, mode) {}

void PlatformEffector2D::InitializeClass()
{
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180;
    m_SideArc = 1;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceArc = ClampArc(m_SurfaceArc, 360.0f);
    m_SideArc = ClampArc(m_SideArc, 180.0f);
}

// It keeps no contacts, so a refresh only refilters: contacts it switched
// off stay off until they end.
void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool use)
{
    m_UseOneWayGrouping = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RefreshColliders();
}
void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = ClampArc(degrees, 360.0f);
    RefreshColliders();
}
void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampArc(degrees, 180.0f);
    RefreshColliders();
}

void PlatformEffector2D::OnContactBegin(Effector2DContact& record)
{
    b2Contact& contact = *record.contact;
    // With one-way off and both side effects retained, no later test could change the contact.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    // Grouping lets a body through as a whole: once one of its contacts with this platform is off,
    // later ones follow without an angle test. It relies on verdicts already given, so the order
    // in which contacts begin matters.
    if (m_UseOneWayGrouping && record.otherBody != nullptr && BodyPassesThrough(*record.otherBody, *this))
    {
        contact.KeepDisabled();
        return;
    }
    // The hook visits both sides of a contact, so an effector on the other side may already have
    // switched it off.
    if (contact.IsKeptDisabled())
        return;
    const b2Vec2 local = NormalInEffectorFrame(record, ContactNormal(record));
    // local.y is the cosine of the angle between the normal and the platform's up. An arc of 180
    // gives a threshold of about 0, so normals pointing down are let through; an arc of 90 gives
    // 0.707, so a normal 60 degrees from up (0.5) is too.
    if (m_UseOneWay && std::cos(m_SurfaceArc * 0.5f * kPhysics2DDegreesToRadians) > local.y)
    {
        contact.KeepDisabled();
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // Half the arc lies on either side of local left and right: an arc of 1 gives about 0.99996,
    // so only normals within half a degree of horizontal count as sides.
    const float side = std::cos(m_SideArc * 0.5f * kPhysics2DDegreesToRadians);
    if (local.x < -side || local.x > side)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
    }
    else
    {
        // Away from the sides, both values are mixed again from the two fixtures, replacing
        // whatever the contact held.
        contact.SetFriction(b2MixFriction(contact.GetFixtureA()->GetFriction(), contact.GetFixtureB()->GetFriction()));
        contact.SetRestitution(b2MixRestitution(contact.GetFixtureA()->GetRestitution(), contact.GetFixtureB()->GetRestitution()));
    }
}
