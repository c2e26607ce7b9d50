#pragma once
// The base of the script-component test fixtures: each test starts on the
// test game loaded once per process (ScriptComponentTest::SetUp) and notes
// the game objects it makes in m_Made; the one shared TearDown destroys them
// and drops the delayed calls they left, so the next test starts clean.
// Main thread only.
#include <gtest/gtest.h>

#include <vector>

class ScriptComponentFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A time manager in the context, made (and left for later tests) where
    // none is there yet.
    static void EnsureTimeManager();

    // Instance IDs of the objects to destroy after the test (by ID: a test
    // may have destroyed them already).
    std::vector<int> m_Made;
};
