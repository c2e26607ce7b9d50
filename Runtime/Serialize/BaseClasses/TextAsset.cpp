#include "Runtime/Serialize/BaseClasses/TextAsset.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(TextAsset)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

bool TextAsset::SetScriptText(const VelkaStr& text, bool)
{
    m_Script = text;
    return true;
}

const VelkaStr& TextAsset::GetScriptClassName() const
{
    static const VelkaStr s_Empty;
    return s_Empty;
}
