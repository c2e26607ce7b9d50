#pragma once
// The stored forms of the math value types: each writes its type name and
// its fields x, y, z, w through any transfer function. Wrap a value in one of
// these to transfer it as a field (curves, transforms), or store arrays of
// StoredVector3 where a list of vectors is a field. Plain values: any thread.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct Vector2fField
{
    Vector2f& v;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};

struct Vector3fField
{
    Vector3f& v;
    static constexpr const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

struct QuaternionfField
{
    Quaternionf& q;
    static constexpr const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(q.x, "x");
        transfer.Transfer(q.y, "y");
        transfer.Transfer(q.z, "z");
        transfer.Transfer(q.w, "w");
    }
};

// A stored "Vector3f" by value, zero by default: the element of the vector
// arrays of meshes, lines and trails.
struct StoredVector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    static constexpr const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
