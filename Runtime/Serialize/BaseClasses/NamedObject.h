#pragma once
// NamedObject: the base of every asset class; adds a name, serialized as
// "m_Name". Main thread, as for Object.
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/Transfer/TransferNameString.h"

class NamedObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // An equal text changes nothing; otherwise the text is stored with the
    // object's own memory label (common strings are pointed at directly).
    void SetName(const char* name) override;

protected:
    PooledString m_Name;
};

// Derived classes call it as Super::Transfer.
template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferNameString(m_Name, "m_Name", transfer, kHideInEditorMask);
}

void RegisterClass_NamedObject();
