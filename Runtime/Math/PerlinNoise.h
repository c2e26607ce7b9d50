#pragma once
// Two-dimensional improved gradient noise over the reference permutation.
// Pure functions over a constant table: any thread, no allocation.

// The raw noise, roughly within [-1, 1]; symmetric about both axes and
// periodic with period 256 in x and y.
float PerlinNoise2D(float x, float y);

// The value scripts see: (v + 0.69) / 1.483, roughly within [0, 1].
float PerlinNoise2DForScripts(float x, float y);

// Entry i of the reference permutation (0 <= i < 512: the table twice).
int GetPerlinPermutation(int i);
