#pragma once
// Save stack of one device transform matrix: push keeps the current matrix,
// pop hands the saved one back. One thread uses a stack (the scripting calls
// on the main thread); no lock. Overflow and underflow are logged as errors
// and change nothing.
#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum
    {
        kStackDepth = 16
    };

    MatrixStack() { Reset(); }

    // Depth 1 with the identity on top.
    void Reset();
    // Stores m in the current top entry, then opens a new top entry (which
    // holds whatever that slot last held); refused at depth 16.
    void Push(const Matrix4x4f& m);
    // Refused at depth 1.
    void Pop();
    Matrix4x4f& GetMatrix() { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};
