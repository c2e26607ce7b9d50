/*
 * Tests two halves of the GI debug view: the calculation that fits a texture panel to the screen,
 * and the cycling that selects one renderer at a time. The cycling tests install a mapping of
 * renderers to systems, move the selection by skips or by times handed to the timer, and read back
 * index, renderer and system. They share one global view, which the fixture creates after the base
 * mapping and removes before it. Switching cycle mode resets the selection, giving the tests a
 * known start.
 */
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Tests/GIMappingTest.h"

namespace
{
// The first case is width-bound: a margin of 5 on both sides leaves 1024 - 10 = 1014 columns, and
// a 256 x 128 texture then needs 1014 / 2 = 507 rows. The outer rectangle adds one pixel on each
// side, so it is 2 larger both ways.
TEST(GIDebugPanel, FillsTheScreenKeepingTheTextureAspect)
{
    struct Case
    {
        float screenW, screenH;
        int texW, texH;
        GIDebugRect inner, outer;
    } cases[] = {
        {1024, 768, 256, 128, {5, 5, 1014, 507}, {4, 4, 1016, 509}},
        // Height-bound: 758 rows, half as wide.
        {1024, 768, 128, 256, {5, 5, 379, 758}, {4, 4, 381, 760}},
        {800, 600, 64, 64, {5, 5, 590, 590}, {4, 4, 592, 592}},
        // Width-bound on a fractional screen: 631 columns give 210 rows.
        {640.6f, 480.4f, 3, 1, {5, 5, 630, 210}, {4, 4, 632, 212}},
    };
    for (const Case& c : cases)
    {
        const GIDebugPanelLayout layout = CalculateGIDebugPanelLayout(c.screenW, c.screenH, c.texW, c.texH);
        EXPECT_EQ(layout.inner, c.inner) << c.screenW << " x " << c.screenH << ", " << c.texW << " x " << c.texH;
        EXPECT_EQ(layout.outer, c.outer) << c.screenW << " x " << c.screenH << ", " << c.texW << " x " << c.texH;
    }
    EXPECT_EQ(CalculateGIDebugPanelLayout(1024, 768, 0, 16).inner, GIDebugRect());
}

class GIDebugCycling : public gitest::GIMappingTest
{
protected:
    void SetUp() override
    {
        GIMappingTest::SetUp();
        GIDebugVisualisation::Initialize();
        m_View = GIDebugVisualisation::Get();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_View
        // without checking it.
        ASSERT_NE(m_View, nullptr);
    }
    void TearDown() override
    {
        GIDebugVisualisation::Cleanup();
        GIMappingTest::TearDown();
    }
    // Renderers 101 … 104 in systems 1, 1, 2, 3 (or all in the first).
    void FourRenderers(bool oneSystem = false)
    {
        SetMapping({{101, 0}, {102, 0}, {103, oneSystem ? 0 : 1}, {104, oneSystem ? 0 : 2}}, oneSystem ? 1 : 3);
    }

    GIDebugVisualisation* m_View = nullptr;
};

TEST_F(GIDebugCycling, SkippingInstancesAndSystems)
{
    FourRenderers();
    // Instance steps wrap modulo 4: 2 + 5 = 7 lands on 3. System steps stop at the first renderer
    // met in the next system, so going back from index 3 they reach index 2, then index 1, which
    // is the last renderer of system 1 and not its first.
    struct Case
    {
        const char* name;
        int startIndex;
        bool bySystem;
        int count;
        int index;
    } cases[] = {
        {"instances -1 wraps to the last", 0, false, -1, 3}, {"instances +1", 0, false, 1, 1},
        {"instances +5 wraps past the end", 2, false, 5, 3}, {"instances 0 reselects", 2, false, 0, 2},
        {"systems +1 skips the same system", 0, true, 1, 2}, {"systems +2", 0, true, 2, 3},
        {"systems -1 from the first", 0, true, -1, 3},       {"systems -2 from the last", 3, true, -2, 1},
        {"systems +1 wraps from the last", 3, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        // On and off again: back at index 0.
        m_View->SetCycleMode(true, 0);
        m_View->SetCycleMode(false, 0);
        m_View->CycleSkipInstances(c.startIndex);
        ASSERT_EQ(m_View->GetCurrentIndex(), c.startIndex) << c.name;
        if (c.bySystem)
            m_View->CycleSkipSystems(c.count);
        else
            m_View->CycleSkipInstances(c.count);
        EXPECT_EQ(m_View->GetCurrentIndex(), c.index) << c.name;
        EXPECT_EQ(m_View->GetSelectedRenderer(), 101 + c.index) << c.name;
        const int systems[4] = {1, 1, 2, 3};
        EXPECT_EQ(m_View->GetSelectedSystem(), gitest::SystemHash(systems[c.index])) << c.name;
    }
}

TEST_F(GIDebugCycling, OneSystemOrNoRenderersDoNotMove)
{
    FourRenderers(true);
    m_View->CycleSkipInstances(1);
    m_View->CycleSkipSystems(1);
    EXPECT_EQ(m_View->GetCurrentIndex(), 1);
    m_View->CycleSkipSystems(-3);
    EXPECT_EQ(m_View->GetCurrentIndex(), 1);
    EXPECT_EQ(m_View->GetSelectedRenderer(), 102);

    SetMapping({}, 0);
    m_View->SetCycleMode(true, 0);
    m_View->CycleSkipInstances(1);
    m_View->CycleSkipSystems(1);
    m_View->UpdateCycle(100);
    EXPECT_EQ(m_View->GetSelectedRenderer(), 0);
    EXPECT_EQ(m_View->GetSelectedSystem(), Hash128());
}

TEST_F(GIDebugCycling, TheTimerAdvancesOneRendererPerIntervalUnlessPaused)
{
    FourRenderers();
    m_View->CycleSkipInstances(2);
    ASSERT_FLOAT_EQ(m_View->GetCycleInterval(), 2.0f);
    // Turning cycling on starts at the first renderer.
    m_View->SetCycleMode(true, 10.0);
    EXPECT_EQ(m_View->GetSelectedRenderer(), 101);
    // The interval must be exceeded, not just reached: 12.0 is exactly 2 after the start and
    // stays, 12.1 moves on. Pausing does not restart the wait, so 31.5 advances at once, yet by a
    // single renderer although many intervals have passed since 14.2. The step at 33.6 wraps from
    // 104 to 101.
    struct Step
    {
        double now;
        bool paused;
        int renderer;
    } steps[] = {{11.0, false, 101}, {12.0, false, 101}, {12.1, false, 102}, {13.9, false, 102}, {14.2, false, 103},
                 {30.0, true, 103},  {31.0, true, 103},  {31.5, false, 104}, {33.6, false, 101}};
    for (const Step& s : steps)
    {
        m_View->SetCyclePaused(s.paused);
        m_View->UpdateCycle(s.now);
        EXPECT_EQ(m_View->GetSelectedRenderer(), s.renderer) << "at " << s.now;
    }
    // Turning it off forgets the selection.
    m_View->SetCycleMode(false, 40.0);
    EXPECT_FALSE(m_View->GetCycleMode());
    EXPECT_EQ(m_View->GetSelectedRenderer(), 0);
    EXPECT_EQ(m_View->GetCurrentIndex(), 0);
    m_View->UpdateCycle(100.0);
    EXPECT_EQ(m_View->GetSelectedRenderer(), 0);
}

TEST_F(GIDebugCycling, AChunkedTerrainIsListedOnce)
{
    // Renderer 101, then terrain 200 in the chunk systems 2 and 3 (the
    // terrain's own record in each), then renderer 102.
    EnlightenTerrainChunksInformation group;
    group.firstSystemId = 1;
    group.numChunksInX = 2;
    group.numChunksInY = 1;
    SetMapping({{101, 0}, {200, 1}, {200, 2}, {102, 3}}, 4, {group});
    // The group covers system indices 1 and 2, so the two records of 200 fold into one entry that
    // keeps the first chunk's system, SystemHash(2). The other renderers keep their mapping order
    // around it.
    const std::vector<GIDebugVisualisation::Entry> entries = GIDebugVisualisation::BuildRendererList();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].rendererInstanceID, 101);
    EXPECT_EQ(entries[1].rendererInstanceID, 200);
    EXPECT_EQ(entries[1].system, gitest::SystemHash(2));
    EXPECT_EQ(entries[2].rendererInstanceID, 102);
    EXPECT_EQ(entries[2].system, gitest::SystemHash(4));
}
} // namespace
