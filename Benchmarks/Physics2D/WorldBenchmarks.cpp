// A world of dynamic boxes and circles falling into a walled container,
// stepped 300 times at 1/60 s with 8 velocity and 3 position iterations.
// Beside each step the same-run reference runs a plain O(n^2) loop over the
// same fixtures' fat boxes; its pair set must equal the world's contacts
// after every step, or the run aborts. Figures are per step, in ms:
// step, broadphase (fixture sync and pair search), collide, and pairloop.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int kWorldSteps = 300;
constexpr float kWorldDt = 1.0f / 60.0f;
constexpr int32_t kWorldRows = 10;

using ProxyPairs = std::vector<std::pair<int32_t, int32_t>>;

struct Container
{
    std::unique_ptr<b2World> world;
    std::vector<b2Fixture*> fixtures; // every fixture, walls included

    explicit Container(int32_t count)
    {
        world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
        // Ten rows whatever the count: every body falls the same height into
        // a pile of the same depth, so per-body work stays alike and the
        // growth with the count is the broad-phase's own.
        const int32_t perRow = std::max<int32_t>(1, count / kWorldRows);
        const float width = 0.6f * static_cast<float>(perRow);
        const struct
        {
            float x, y, hx, hy;
        } walls[] = {
            {0.0f, -0.5f, width + 1.0f, 0.5f},
            {-width - 0.5f, 2.0f * width, 0.5f, 2.0f * width},
            {width + 0.5f, 2.0f * width, 0.5f, 2.0f * width},
        };
        for (const auto& w : walls)
        {
            b2BodyDef def;
            def.position.Set(w.x, w.y);
            b2Body* body = world->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(w.hx, w.hy);
            b2FixtureDef fd;
            fd.shape = &box;
            fixtures.push_back(body->CreateFixture(&fd));
        }

        uint32_t seed = static_cast<uint32_t>(count) * 2654435761u;
        const auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int32_t i = 0; i < count; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            const float col = static_cast<float>(i % perRow);
            const float row = static_cast<float>(i / perRow);
            def.position.Set(-width + 0.6f + 1.2f * col + 0.2f * (next() - 0.5f), 1.0f + 1.2f * row);
            def.angle = next();
            b2Body* body = world->CreateBody(&def);
            b2FixtureDef fd;
            fd.density = 1.0f;
            fd.friction = 0.6f;
            b2PolygonShape box;
            b2CircleShape circle;
            if (i % 2)
            {
                box.SetAsBox(0.25f + 0.2f * next(), 0.25f + 0.2f * next());
                fd.shape = &box;
            }
            else
            {
                circle.m_radius = 0.25f + 0.2f * next();
                fd.shape = &circle;
            }
            fixtures.push_back(body->CreateFixture(&fd));
        }
    }

    // The plain loop over every pair of fat boxes, with the pair rules of the
    // contact manager (not one body, not two static bodies).
    ProxyPairs PairLoop() const
    {
        const b2BroadPhase& bp = world->m_contactManager.m_broadPhase;
        const size_t n = fixtures.size();
        std::vector<b2AABB> fat(n);
        std::vector<int32_t> ids(n);
        std::vector<char> fixed(n);
        for (size_t i = 0; i < n; ++i)
        {
            ids[i] = fixtures[i]->GetProxy(0)->proxyId;
            fat[i] = bp.GetFatAABB(ids[i]);
            fixed[i] = fixtures[i]->GetBody()->GetType() == b2_staticBody;
        }
        ProxyPairs pairs;
        for (size_t a = 0; a < n; ++a)
        {
            for (size_t b = a + 1; b < n; ++b)
            {
                if (!b2TestOverlap(fat[a], fat[b]))
                    continue;
                if (fixed[a] && fixed[b])
                    continue;
                pairs.emplace_back(std::min(ids[a], ids[b]), std::max(ids[a], ids[b]));
            }
        }
        return pairs;
    }

    ProxyPairs ContactPairs() const
    {
        ProxyPairs pairs;
        for (b2Contact* c = world->GetContactList(); c; c = c->GetNext())
        {
            const int32_t ia = c->GetFixtureA()->GetProxy(0)->proxyId, ib = c->GetFixtureB()->GetProxy(0)->proxyId;
            pairs.emplace_back(std::min(ia, ib), std::max(ia, ib));
        }
        return pairs;
    }
};

void BM_WorldStep(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    double stepMs = 0.0, broadphaseMs = 0.0, collideMs = 0.0, pairLoopMs = 0.0;
    int64_t steps = 0;
    size_t contacts = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Container scene(count);
        state.ResumeTiming();
        double iterationSeconds = 0.0;
        for (int step = 0; step < kWorldSteps; ++step)
        {
            const auto t0 = std::chrono::steady_clock::now();
            scene.world->Step(kWorldDt, 8, 3);
            const auto t1 = std::chrono::steady_clock::now();
            ProxyPairs loop = scene.PairLoop();
            const auto t2 = std::chrono::steady_clock::now();
            iterationSeconds += std::chrono::duration<double>(t1 - t0).count();

            const b2Profile& p = scene.world->GetProfile();
            stepMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            broadphaseMs += p.broadphase;
            collideMs += p.collide;
            pairLoopMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
            ++steps;

            ProxyPairs tree = scene.ContactPairs();
            std::sort(loop.begin(), loop.end());
            std::sort(tree.begin(), tree.end());
            if (loop != tree)
            {
                std::fprintf(stderr, "world contacts and pair loop disagree at step %d: %zu vs %zu pairs\n", step, tree.size(),
                             loop.size());
                std::abort();
            }
            contacts += tree.size();
        }
        state.SetIterationTime(iterationSeconds);
    }
    const double n = static_cast<double>(steps);
    state.counters["step_ms"] = stepMs / n;
    state.counters["broadphase_ms"] = broadphaseMs / n;
    state.counters["collide_ms"] = collideMs / n;
    state.counters["pairloop_ms"] = pairLoopMs / n;
    state.counters["broadphase_share"] = broadphaseMs / stepMs;
    state.counters["collide_share"] = collideMs / stepMs;
    state.counters["pairloop_over_broadphase"] = pairLoopMs / broadphaseMs;
    // What the step would cost with the pair loop in place of the tree's pair work.
    state.counters["step_speedup"] = (stepMs - broadphaseMs + pairLoopMs) / stepMs;
    state.counters["contacts"] = static_cast<double>(contacts) / n;
}
} // namespace

BENCHMARK(BM_WorldStep)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
