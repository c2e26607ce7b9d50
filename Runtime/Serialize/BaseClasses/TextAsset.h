#pragma once
// TextAsset (class 49): a block of text or arbitrary bytes with the path it
// came from; the base of script assets and shaders. The bytes are kept
// exactly as given, whatever their encoding: nothing here converts or
// strips them, so it needs nothing of the scripting runtime.
// Threading: as for Object (main thread, or the loading thread that reads it).
// Errors: none; every byte string is a valid text.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

class TextAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Stores the bytes whole; keepAsIs is kept for callers that pass it and
    // changes nothing, since no byte is ever dropped. Returns true.
    virtual bool SetScriptText(const VelkaStr& text, bool keepAsIs = false);
    // Empty for a plain text asset (one shared string); a script asset
    // answers its class name.
    virtual const VelkaStr& GetScriptClassName() const;

    // Shaders store their source through this.
    void SetScriptTextUnchecked(const VelkaStr& text) { m_Script = text; }
    const VelkaStr& GetScriptText() const { return m_Script; }
    const VelkaStr& GetPathName() const { return m_PathName; }
    void SetPathName(const VelkaStr& path) { m_PathName = path; }

protected:
    VelkaStr m_PathName;
    VelkaStr m_Script;
};

// Stored meta flags of the two fields.
inline constexpr UInt32 kTextAssetScriptMetaFlags = 0x4000001;
inline constexpr UInt32 kTextAssetPathMetaFlags = 0x1;

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", TransferMetaFlags(kTextAssetScriptMetaFlags));
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", TransferMetaFlags(kTextAssetPathMetaFlags));
    transfer.Align();
}

void RegisterClass_TextAsset();
