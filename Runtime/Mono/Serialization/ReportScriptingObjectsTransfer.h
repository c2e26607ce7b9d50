#pragma once
// A transfer kind that writes nothing and reads nothing: it hands every
// managed object it meets to a callback. Over a script instance
// (TransferScriptingFields below) those are the objects its serialized
// fields hold: references to engine objects (their wrappers) and instances
// of nested serializable classes, each reported before its own fields, with
// the elements of arrays and lists of either; null entries are not reported.
// Native Transfer functions run through it as through any writer; their
// plain data, references by instance ID and typeless data are passed over.
// Threading: one operation on one thread, with the runtime attached.
// Ownership: the callback's user data stays the caller's. Errors: none; a
// missing instance, class or scripting set-up reports nothing.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

struct MonoScriptCache;

class ReportScriptingObjectsTransfer : public TransferBase
{
public:
    using ReportFunction = void (*)(MonoObject* object, void* userData);

    ReportScriptingObjectsTransfer(ReportFunction report, void* userData) : m_Report(report), m_ReportUserData(userData) {}

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return false; }

    void ReportScriptingObject(MonoObject* object)
    {
        if (object != nullptr && m_Report != nullptr)
            m_Report(object, m_ReportUserData);
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType())
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T&)
    {
    }
    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<typename ContainerElement<C>::type>::IsBasicType())
            for (auto& element : data)
                Transfer(element, "data");
    }
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        for (auto& entry : data)
        {
            auto key = entry.first;
            Transfer(key, "first");
            Transfer(entry.second, "second");
        }
    }
    void TransferPPtr(int&) {}
    void TransferTypeless(unsigned*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(unsigned, void*, TransferMetaFlags = kNoTransferFlags) {}

private:
    ReportFunction m_Report;
    void* m_ReportUserData;
};

// Reports the managed objects held by the serialized fields of instance (of
// klass), depth first in field order, base classes' fields first. The cache
// is not needed: the walk reads the fields as they are.
void TransferScriptingFields(ReportScriptingObjectsTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
