/*
 * Checks the particle storage, which keeps each property in an array of its own and must keep
 * those arrays at one common length. Records made from a small id go in by adding or copying, and
 * the tests then kill, swap, merge or resize and look for the ids in their new slots. Axis,
 * rotational speed and emit accumulators are optional arrays, so most checks switch some of them
 * on first. Lifetimes are stored as an age in percent and an inverse start lifetime, which makes a
 * start lifetime of zero a case of its own. One test lays the arrays into a caller's block, and
 * another checks that collision events give their memory back.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Nearly every field is derived from the id, so a value that lands in the wrong slot shows. The id
// should be a whole number from 0 to 255, as it is also stored in a colour byte. The default
// lifetimes, 2 left of 4, mean an age of 50 percent.
ScriptParticle MakeRecord(float id, float remaining = 2.0f, float start = 4.0f)
{
    ScriptParticle p{};
    p.position = Vector3f(id, id + 1, id + 2);
    p.velocity = Vector3f(-id, 0, 1);
    p.animatedVelocity = Vector3f(0, id, 0);
    p.axisOfRotation = Vector3f(1, 0, 0);
    p.rotation = id * 10;
    p.rotationalSpeed = id * 0.5f;
    p.size = id + 0.25f;
    p.color = ColorRGBA32(uint8_t(id), 2, 3, 4);
    p.randomSeed = uint32_t(id) * 1000u + 7u;
    p.lifetime = remaining;
    p.startLifetime = start;
    p.emitAccumulator[0] = 0.25f;
    p.emitAccumulator[1] = 0.75f;
    return p;
}

// A storage of n particles through AddParticle, particle i carrying id i.
ParticleSystemParticles Filled(size_t n, bool axes = false, int accumulators = 0)
{
    // The optional arrays are switched on before the first particle is added, so they grow along
    // with the others.
    ParticleSystemParticles s;
    if (axes)
        s.SetUsesAxisOfRotation();
    s.SetNumEmitAccumulators(accumulators);
    for (size_t i = 0; i < n; ++i)
        EXPECT_TRUE(s.AddParticle(MakeRecord(float(i))));
    return s;
}

// The rule every operation on the storage has to keep: required arrays have the particle count as
// their length, an optional array has it when in use and is empty otherwise. Only the accumulators
// in use are checked, since arrays beyond that number may remain.
void ExpectConsistentLengths(const ParticleSystemParticles& s)
{
    const size_t n = s.array_size();
    EXPECT_EQ(s.velocity.size(), n);
    EXPECT_EQ(s.animatedVelocity.size(), n);
    EXPECT_EQ(s.rotation.size(), n);
    EXPECT_EQ(s.size.size(), n);
    EXPECT_EQ(s.color.size(), n);
    EXPECT_EQ(s.randomSeed.size(), n);
    EXPECT_EQ(s.agePercent.size(), n);
    EXPECT_EQ(s.invStartLifetime.size(), n);
    EXPECT_EQ(s.axisOfRotation.size(), s.GetUsesAxisOfRotation() ? n : 0u);
    EXPECT_EQ(s.rotationalSpeed.size(), s.GetUsesRotationalSpeed() ? n : 0u);
    for (int k = 0; k < s.GetNumEmitAccumulators(); ++k)
        EXPECT_EQ(s.emitAccumulator[k].size(), n) << k;
}
}

TEST(ParticleStorage, ScriptRecordsRoundTrip)
{
    ParticleSystemParticles s;
    s.SetUsesAxisOfRotation();
    s.SetUsesRotationalSpeed();
    s.SetNumEmitAccumulators(2);
    // The last two numbers are the remaining and the start lifetime. The age is 100 * (1 -
    // remaining / start), so 2 of 4 gives 50 and a full lifetime gives 0.
    const ScriptParticle in[] = {MakeRecord(1, 2, 4), MakeRecord(2, 0.5f, 0.5f), MakeRecord(3, 3, 3), MakeRecord(4, 1, 0)};
    ASSERT_TRUE(s.Resize(4));
    s.CopyFromScriptParticles(in, 4);
    EXPECT_FLOAT_EQ(s.agePercent[0], 50.0f);
    EXPECT_FLOAT_EQ(s.invStartLifetime[0], 0.25f);
    EXPECT_FLOAT_EQ(s.agePercent[1], 0.0f);
    EXPECT_FLOAT_EQ(s.agePercent[2], 0.0f);
    // A start lifetime of 0: age 0 and an infinite inverse, no NaN.
    EXPECT_EQ(s.agePercent[3], 0.0f);
    EXPECT_TRUE(std::isinf(s.invStartLifetime[3]));

    ScriptParticle out[4];
    // Cleared first, so that whatever is found afterwards came from the copy.
    for (ScriptParticle& p : out)
        p = ScriptParticle{};
    s.CopyToScriptParticles(out, 4);
    for (int i = 0; i < 3; ++i)
    {
        // Lifetimes are rebuilt from the age and the inverse, hence the tolerance. The other
        // fields are compared exactly.
        EXPECT_NEAR(out[i].lifetime, in[i].lifetime, 1e-6f) << i;
        EXPECT_NEAR(out[i].startLifetime, in[i].startLifetime, 1e-6f) << i;
        EXPECT_EQ(out[i].position, in[i].position);
        EXPECT_EQ(out[i].velocity, in[i].velocity);
        EXPECT_EQ(out[i].animatedVelocity, in[i].animatedVelocity);
        EXPECT_EQ(out[i].axisOfRotation, in[i].axisOfRotation);
        EXPECT_EQ(out[i].rotation, in[i].rotation);
        EXPECT_EQ(out[i].rotationalSpeed, in[i].rotationalSpeed);
        EXPECT_EQ(out[i].size, in[i].size);
        EXPECT_EQ(out[i].color, in[i].color);
        EXPECT_EQ(out[i].randomSeed, in[i].randomSeed);
        EXPECT_EQ(out[i].emitAccumulator[0], 0.25f);
        EXPECT_EQ(out[i].emitAccumulator[1], 0.75f);
    }
    // The fourth record does not survive the round trip. Its start lifetime comes back as 1 /
    // infinity = 0, and the remaining 1 is lost with it.
    EXPECT_EQ(out[3].lifetime, 0.0f);
    EXPECT_EQ(out[3].startLifetime, 0.0f);

    // Without rotational speeds the record's field is left as it was.
    ParticleSystemParticles plain;
    plain.SetUsesAxisOfRotation();
    plain.SetNumEmitAccumulators(2);
    ASSERT_TRUE(plain.Resize(1));
    plain.CopyFromScriptParticles(in, 1);
    ScriptParticle kept = MakeRecord(9);
    plain.CopyToScriptParticles(&kept, 1);
    // The value is 9 * 0.5 from the record that was passed in. The source particle had 0.5, so a
    // copy would show.
    EXPECT_EQ(kept.rotationalSpeed, 4.5f);
}

TEST(ParticleStorage, AddParticleStartsFromTheRecord)
{
    ParticleSystemParticles s;
    s.SetNumEmitAccumulators(1);
    ASSERT_TRUE(s.AddParticle(MakeRecord(5, 1, 4)));
    ASSERT_TRUE(s.AddParticle(MakeRecord(6, 1, 0)));
    ASSERT_EQ(s.array_size(), 2u);
    ExpectConsistentLengths(s);
    EXPECT_EQ(s.animatedVelocity[0], Vector3f(0, 0, 0)) << "animated velocity starts at zero";
    // One second left of four is an age of 75 percent.
    EXPECT_FLOAT_EQ(s.agePercent[0], 75.0f);
    EXPECT_FLOAT_EQ(s.invStartLifetime[0], 0.25f);
    // The record holds 0.25 here, but a newly added particle starts accumulating from zero.
    // CopyFromScriptParticles, in contrast, keeps the record's value.
    EXPECT_EQ(s.emitAccumulator[0][0], 0.0f);
    EXPECT_EQ(s.agePercent[1], 0.0f);
    EXPECT_TRUE(std::isinf(s.invStartLifetime[1]));
}

// Killing is done by moving the last particle into the gap, so the order is not kept. Of ids 0, 1,
// 2, 3, killing slot 1 leaves 0, 3, 2. The other cases kill the last slot, where nothing has to
// move, and the only particle. Code that kills while looping has to visit the same slot again.
TEST(ParticleStorage, KillMovesTheLastParticleIn)
{
    const struct
    {
        size_t count, kill;
        std::vector<float> ids;
    } cases[] = {
        {4, 1, {0, 3, 2}},
        {4, 3, {0, 1, 2}},
        {1, 0, {}},
    };
    for (const auto& c : cases)
    {
        ParticleSystemParticles s = Filled(c.count, true, 2);
        // Switched on after filling, so the kill also has to shorten an array that appeared late.
        s.SetUsesRotationalSpeed();
        s.KillParticle(c.kill);
        ASSERT_EQ(s.array_size(), c.ids.size());
        ExpectConsistentLengths(s);
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            EXPECT_EQ(s.position[i].x, c.ids[i]) << c.count << " kill " << c.kill << " at " << i;
            EXPECT_EQ(s.rotation[i], c.ids[i] * 10);
            EXPECT_EQ(s.randomSeed[i], uint32_t(c.ids[i]) * 1000u + 7u);
        }
    }
}

TEST(ParticleStorage, OptionalArraysAppearAtTheCount)
{
    ParticleSystemParticles s = Filled(3);
    EXPECT_TRUE(s.axisOfRotation.empty());
    // An array switched on while particles exist is filled for all of them at once: axes point
    // along +y, speeds are zero.
    s.SetUsesAxisOfRotation();
    ASSERT_EQ(s.axisOfRotation.size(), 3u);
    for (const Vector3f& axis : s.axisOfRotation)
        EXPECT_EQ(axis, Vector3f(0, 1, 0));
    s.SetUsesRotationalSpeed();
    ASSERT_EQ(s.rotationalSpeed.size(), 3u);
    for (float speed : s.rotationalSpeed)
        EXPECT_EQ(speed, 0.0f);

    s.SetNumEmitAccumulators(1);
    for (size_t i = 0; i < 3; ++i)
        s.emitAccumulator[0][i] = 0.5f + float(i);
    // Raising the number adds only the missing array and leaves the first one's contents alone.
    s.SetNumEmitAccumulators(2);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s.emitAccumulator[0][i], 0.5f + float(i)) << "the first accumulator keeps its values";
        EXPECT_EQ(s.emitAccumulator[1][i], 0.0f);
    }
    // Lowering the number changes only how many accumulators are in use. Their arrays stay at the
    // particle count.
    s.SetNumEmitAccumulators(1);
    EXPECT_EQ(s.GetNumEmitAccumulators(), 1);
    EXPECT_EQ(s.emitAccumulator[1].size(), 3u) << "a smaller number keeps the arrays";
    s.SetNumEmitAccumulators(5);
    EXPECT_EQ(s.GetNumEmitAccumulators(), 2) << "two accumulators at most";

    ASSERT_TRUE(s.Resize(7));
    ExpectConsistentLengths(s);
    // Reserve must reach the optional arrays too, and it raises capacity without changing the
    // count.
    ASSERT_TRUE(s.Reserve(100));
    EXPECT_GE(s.axisOfRotation.capacity(), 100u);
    EXPECT_GE(s.emitAccumulator[1].capacity(), 100u);
    EXPECT_EQ(s.array_size(), 7u);
}

TEST(ParticleStorage, SwapExchangesEveryArray)
{
    ParticleSystemParticles s = Filled(3, true, 1);
    s.SetUsesRotationalSpeed();
    // The filled particles share the same speed, axis and accumulator, so these slots get distinct
    // values to make the swap visible.
    s.rotationalSpeed[0] = 1;
    s.rotationalSpeed[2] = 3;
    s.axisOfRotation[2] = Vector3f(0, 0, 1);
    s.emitAccumulator[0][2] = 0.5f;
    s.SwapParticles(0, 2);
    EXPECT_EQ(s.position[0].x, 2.0f);
    EXPECT_EQ(s.position[2].x, 0.0f);
    EXPECT_EQ(s.rotationalSpeed[0], 3.0f);
    EXPECT_EQ(s.axisOfRotation[0], Vector3f(0, 0, 1));
    EXPECT_EQ(s.emitAccumulator[0][0], 0.5f);
    EXPECT_EQ(s.color[0].r, 2);
}

TEST(ParticleStorage, MergeAppendsTheSecondaryStorage)
{
    ParticleSystemParticles main = Filled(2, true, 1);
    // Both storages have the same optional arrays in use, so each array of one has its counterpart
    // in the other.
    ParticleSystemParticles secondary = Filled(0, true, 1);
    ASSERT_TRUE(MergeParticleStorage(main, secondary));
    EXPECT_EQ(main.array_size(), 2u) << "an empty secondary storage changes nothing";

    for (float id : {10.0f, 11.0f, 12.0f})
        ASSERT_TRUE(secondary.AddParticle(MakeRecord(id)));
    // Markers for the optional arrays. Secondary slot 1 lands in slot 2 + 1 = 3 of the main
    // storage, and slot 2 lands in slot 4.
    secondary.axisOfRotation[1] = Vector3f(0, 0, 1);
    secondary.emitAccumulator[0][2] = 0.9f;
    ASSERT_TRUE(MergeParticleStorage(main, secondary));
    ASSERT_EQ(main.array_size(), 5u);
    ExpectConsistentLengths(main);
    // The merge empties the secondary storage but leaves it consistent, ready to take new
    // particles.
    EXPECT_EQ(secondary.array_size(), 0u);
    ExpectConsistentLengths(secondary);
    const float ids[] = {0, 1, 10, 11, 12};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(main.position[i].x, ids[i]) << i;
        EXPECT_FLOAT_EQ(main.agePercent[i], 50.0f) << i;
    }
    EXPECT_EQ(main.axisOfRotation[3], Vector3f(0, 0, 1));
    EXPECT_EQ(main.emitAccumulator[0][4], 0.9f);
}

TEST(ParticleStorage, BorrowedArraysPointIntoOneBlock)
{
    ParticleSystemParticles s;
    s.SetUsesAxisOfRotation();
    s.SetNumEmitAccumulators(1);
    // position, velocity, animated velocity, rotation, size, colour, seed,
    // age, inverse lifetime, axis, one accumulator.
    const size_t perParticle = 12 + 12 + 12 + 4 + 4 + 4 + 4 + 4 + 4 + 12 + 4;
    // The sum is 76 bytes per particle, so five particles need 380 bytes without padding between
    // the arrays.
    ASSERT_EQ(s.BorrowedBlockSize(5), 5 * perParticle);
    std::vector<unsigned char> block(s.BorrowedBlockSize(5));
    s.BorrowArrays(block.data(), 5);
    EXPECT_EQ(s.array_size(), 5u);
    ExpectConsistentLengths(s);
    // The storage only points into the block and does not own it, so the block must stay alive
    // while the arrays are in use.
    EXPECT_FALSE(s.position.owns_data());
    EXPECT_EQ(static_cast<void*>(s.position.data()), static_cast<void*>(block.data()));
    // The arrays follow one another, each holding all five particles. The axes start after 60
    // bytes per particle, at byte 300, and the accumulator after 72, at byte 360, which leaves its
    // 20 bytes up to the end.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(s.axisOfRotation.data()), block.data() + 5 * (perParticle - 16));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(s.emitAccumulator[0].data()), block.data() + 5 * (perParticle - 4));
}

TEST(ParticleStorage, CollisionEventsAreFreedWhenSwitchedOff)
{
    ParticleSystemParticles s;
    s.SetUsesCollisionEvents(true);
    s.collisionEvents[0].push_back(ParticleCollisionEvent{});
    s.collisionEvents[1].push_back(ParticleCollisionEvent{});
    EXPECT_TRUE(s.GetUsesCollisionEvents());
    s.SetUsesCollisionEvents(false);
    EXPECT_FALSE(s.GetUsesCollisionEvents());
    for (const auto& events : s.collisionEvents)
    {
        EXPECT_TRUE(events.empty());
        // Clearing alone would keep the allocation. Switching the events off has to release it as
        // well, in both lists.
        EXPECT_EQ(events.capacity(), 0u);
    }
}
