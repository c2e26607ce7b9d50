#pragma once
// Visible node indices of one scene list. The storage is allocated once by
// its owner (the culling results, kMemTempAlloc) with room for every node of
// the list; filters rewrite it in place and never grow it.
// Threading: a culling job writes only its own range; the main thread reads
// after waiting for the job fence. Ownership: the owner frees `indices`.
struct IndexList
{
    int* indices = nullptr;
    int size = 0;
    int reservedSize = 0;

    IndexList() = default;
    IndexList(int* storage, int count, int reserved) : indices(storage), size(count), reservedSize(reserved) {}

    int& operator[](int i) { return indices[i]; }
    int operator[](int i) const { return indices[i]; }
};
