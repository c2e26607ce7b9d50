#pragma once
// Constants the math sources share, as single-precision literals so every
// caller rounds alike.

inline constexpr float kPI = 3.1415927f;
