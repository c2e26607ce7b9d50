/*
 * Keeps saved transforms in a fixed array whose live entry is m_Depth - 1; holding the depth
 * between 1 and kStackDepth keeps that index valid for GetMatrix.
 */
#include "Runtime/Math/MatrixStack.h"

#include "Runtime/Core/Logging/LogAssert.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0] = Matrix4x4f::identity;
}

void MatrixStack::Push(const Matrix4x4f& m)
{
    if (m_Depth >= kStackDepth)
    {
        DebugStringToFile("Matrix stack full depth reached", 0, "", 31, kError);
        return;
    }
    m_Matrices[m_Depth - 1] = m;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        DebugStringToFile("Matrix stack empty", 0, "", 42, kError);
        return;
    }
    --m_Depth;
}
