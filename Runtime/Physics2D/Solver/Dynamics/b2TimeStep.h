#pragma once
// Per-step records shared by the world, the island solver, the contact solver
// and the joints. Plain values; main thread only.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

// Milliseconds of the last step, by stage.
struct b2Profile
{
    float step;
    float collide;
    float solve;
    float solveInit;
    float solveVelocity;
    float solvePosition;
    float broadphase;
    float solveTOI;
};

struct b2TimeStep
{
    float dt;
    float inv_dt;  // 0 when dt <= 0
    float dtRatio; // dt times the inverse of the previous positive dt
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

// The island solver's working copy of a body's centre and angle.
struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

// What the joints receive from the island solver.
struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
