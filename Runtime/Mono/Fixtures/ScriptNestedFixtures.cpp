/*
 * Writes a behaviour whose script fields form a tree, by walking that tree recursively during the
 * transfer. TransferFields handles one level and calls itself again through NestedValue for a
 * nested class and through TransferClassArray for an array of classes. The Stored... helpers build
 * the nodes, and MakeNestedScriptFieldFile hands the finished tree to the shared file builder.
 * Data and type tree come from the same walk except in class arrays, where they use separate parts
 * of the node.
 */
#include "Runtime/Mono/Fixtures/ScriptNestedFixtures.h"

#include <type_traits>

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"

namespace
{
// Declared ahead because nested values and class arrays call it while it calls them.
template<class TransferFunction>
void TransferFields(TransferFunction& transfer, const std::vector<StoredNestedField>& fields);

// A nested class's stored form is its fields in a node named after the field.
struct NestedValue
{
    // Borrowed from the field tree, which must outlive the transfer.
    const std::vector<StoredNestedField>* fields;
    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferFields(transfer, *fields);
    }
};

// A type tree needs the shape of one element even when the array is empty, while the data needs
// the real elements. The first branch therefore reads field.fields and the other field.elements,
// and nothing checks that they agree. Two elements with one number each are written as the count 2
// followed by the two numbers, with no names or marks between them.
template<class TransferFunction>
void TransferClassArray(TransferFunction& transfer, const StoredNestedField& field)
{
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        // One "Generic Mono" element laid out as the class is.
        transfer.BeginTransfer(field.name.c_str(), field.className.c_str(), nullptr, kBehaviourFieldFlags);
        // The size is only a placeholder, since a type tree describes the layout and not the
        // length.
        SInt32 size = 0;
        transfer.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        transfer.BeginTransfer("data", "Generic Mono", nullptr, kNoTransferFlags);
        TransferFields(transfer, field.fields);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else
    {
        SInt32 count = SInt32(field.elements.size());
        transfer.TransferBasicData(count);
        for (const std::vector<StoredNestedField>& element : field.elements)
            TransferFields(transfer, element);
    }
}

// Fields are written in vector order. A Value node takes its name from field.value, while the
// other kinds use the node's own name and className.
template<class TransferFunction>
void TransferFields(TransferFunction& transfer, const std::vector<StoredNestedField>& fields)
{
    for (const StoredNestedField& field : fields)
    {
        switch (field.kind)
        {
        case StoredNestedField::Kind::Value: TransferStoredScriptValue(transfer, field.value); break;
        case StoredNestedField::Kind::Nested:
        {
            NestedValue nested{&field.fields};
            transfer.TransferWithTypeString(nested, field.name.c_str(), field.className.c_str(), kBehaviourFieldFlags);
            break;
        }
        case StoredNestedField::Kind::ClassArray: TransferClassArray(transfer, field); break;
        }
    }
}

// The shared builder must set fields before the transfer, which dereferences it without a check.
// className also becomes the stored m_Name, and the behaviour has no game object because the
// head's default is used.
class NestedBehaviourStandIn : public FixtureClass<NestedBehaviourStandIn>
{
public:
    NestedBehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<NestedBehaviourStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptBehaviourHead(transfer, className);
        TransferFields(transfer, *fields);
    }

    const char* className = "";
    const std::vector<StoredNestedField>* fields = nullptr;
};
} // namespace

// The kind stays Value by default, and the node's own name stays empty because the value carries
// one.
StoredNestedField StoredValue(const StoredScriptField& value)
{
    StoredNestedField field;
    field.value = value;
    return field;
}

StoredNestedField StoredNested(const char* name, const char* className, std::vector<StoredNestedField> fields)
{
    StoredNestedField field;
    field.kind = StoredNestedField::Kind::Nested;
    field.name = name;
    field.className = className;
    field.fields = std::move(fields);
    return field;
}

// The layout and the elements are separate arguments, so a caller who wants a consistent file must
// give each element the same fields in the same order as the layout.
StoredNestedField StoredClassArray(const char* name, const char* className, std::vector<StoredNestedField> layout,
                                   std::vector<std::vector<StoredNestedField>> elements)
{
    StoredNestedField field;
    field.kind = StoredNestedField::Kind::ClassArray;
    field.name = name;
    field.className = className;
    field.fields = std::move(layout);
    field.elements = std::move(elements);
    return field;
}

ScriptFieldFile MakeNestedScriptFieldFile(bool bigEndian, bool typeTrees, const char* nameSpace, const char* className,
                                          const std::vector<StoredNestedField>& fields)
{
    return MakeStandInScriptFieldFile<NestedBehaviourStandIn>(bigEndian, typeTrees, nameSpace, className, fields);
}
