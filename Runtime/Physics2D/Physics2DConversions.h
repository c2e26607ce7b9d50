#pragma once
// Conversions between the engine's 2D vectors and the solver's.
// Threading: pure, any thread.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

inline b2Vec2 ToSolver(const Vector2f& v) { return b2Vec2(v.x, v.y); }
inline Vector2f FromSolver(const b2Vec2& v) { return Vector2f(v.x, v.y); }
