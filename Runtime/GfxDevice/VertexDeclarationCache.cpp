/*
 * Finds or creates declarations with one ordered search, whose resulting position serves as the
 * hit test and, on a miss, as the insertion hint.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsLayout& layout)
{
    Map::iterator at = m_Map.lower_bound(layout);
    if (at != m_Map.end() && !LayoutLess()(layout, at->first))
        return at->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Map.emplace_hint(at, layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (Map::value_type& entry : m_Map)
        DestroyVertexDeclaration(entry.second);
    m_Map.clear();
}
