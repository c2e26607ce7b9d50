#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"

void TreeDatabase::CheckConsistency()
{
    const int prototypeCount = int(m_TreePrototypes.size());
    std::set<int> reported;
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance& tree = m_Instances[i];
        tree.position.x = std::clamp(tree.position.x, 0.0f, 1.0f);
        tree.position.y = std::clamp(tree.position.y, 0.0f, 1.0f);
        tree.position.z = std::clamp(tree.position.z, 0.0f, 1.0f);
        if (tree.index < 0 || tree.index >= prototypeCount)
        {
            if (reported.insert(tree.index).second)
                ErrorStringObject(Format("Tree removed: invalid prototype %d", tree.index).c_str(),
                                  m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0);
            continue;
        }
        m_Instances[kept++] = tree;
    }
    m_Instances.resize(kept);
}
