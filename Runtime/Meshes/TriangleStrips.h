#pragma once
// Triangle strips and lists. A strip's triangle k is (i_k, i_k+1, i_k+2) for
// even k and (i_k+1, i_k, i_k+2) for odd k, so both directions keep the
// winding; positions that repeat an index are degenerate and skipped.
// Stripify joins a whole list into one strip (greedy over a sorted triangle
// adjacency, strips bridged by degenerate triangles).
// Threading: pure functions, any thread. Errors: Stripify answers false with
// an empty output (the caller keeps the list form); nothing is logged.
#include <cstdint>
#include <vector>

int CountTrianglesInStrip(const uint16_t* strip, int count);
int CountTrianglesInStrip(const uint32_t* strip, int count);

// Writes 3 x CountTrianglesInStrip indices.
void DestripifyIndices(const uint16_t* strip, int count, uint16_t* out);
void DestripifyIndices(const uint16_t* strip, int count, uint32_t* out);
void DestripifyIndices(const uint32_t* strip, int count, uint32_t* out);

// Appends after what the output already holds.
void Destripify(const uint16_t* strip, int count, std::vector<uint16_t>& out);
void Destripify(const uint16_t* strip, int count, std::vector<uint32_t>& out);
void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& out);

// count indices of a triangle list into one strip (capacity = length). False
// for no input, an edge shared by three or more triangles, an edge that
// cannot be linked, or no memory.
bool Stripify(const uint32_t* indices, int count, std::vector<uint32_t>& out);
