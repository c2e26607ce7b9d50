/*
 * Judges a pair of fixtures by their filter data alone.
 */
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();

    // Groups -3 and -3 give false, 3 and 3 true; 0 and 0 go on to the masks.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;

    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}
