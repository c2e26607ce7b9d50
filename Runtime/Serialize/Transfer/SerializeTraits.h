#pragma once
// How each value type is visited: its type name and its transfer. Compound
// types use their own Transfer template; basic types and the standard
// containers are described here once for every transfer kind.
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Transfer/TransferBase.h"

template<class T>
struct SerializeTraits
{
    static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    // Elements whose stored type name may legitimately differ (references to
    // other classes) skip the type check in the tolerant reader.
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

#define VELKA_BASIC_SERIALIZE_TRAITS(CType, Name)                                \
    template<>                                                                   \
    struct SerializeTraits<CType>                                                \
    {                                                                            \
        static const char* GetTypeString(const void* = nullptr) { return Name; } \
        static constexpr bool IsBasicType() { return true; }                     \
        static constexpr bool IsContainer() { return false; }                    \
        static constexpr bool NoTypeCheck() { return false; }                    \
        template<class TransferFunction>                                         \
        static void Transfer(CType& data, TransferFunction& transfer)            \
        {                                                                        \
            transfer.TransferBasicData(data);                                    \
        }                                                                        \
    };

VELKA_BASIC_SERIALIZE_TRAITS(bool, "bool")
VELKA_BASIC_SERIALIZE_TRAITS(char, "char")
VELKA_BASIC_SERIALIZE_TRAITS(SInt8, "SInt8")
VELKA_BASIC_SERIALIZE_TRAITS(UInt8, "UInt8")
VELKA_BASIC_SERIALIZE_TRAITS(SInt16, "SInt16")
VELKA_BASIC_SERIALIZE_TRAITS(UInt16, "UInt16")
VELKA_BASIC_SERIALIZE_TRAITS(SInt32, "int")
VELKA_BASIC_SERIALIZE_TRAITS(UInt32, "unsigned int")
VELKA_BASIC_SERIALIZE_TRAITS(SInt64, "SInt64")
VELKA_BASIC_SERIALIZE_TRAITS(UInt64, "UInt64")
VELKA_BASIC_SERIALIZE_TRAITS(float, "float")
VELKA_BASIC_SERIALIZE_TRAITS(double, "double")
#undef VELKA_BASIC_SERIALIZE_TRAITS

template<class T>
class PPtr;

// References: "PPtr<Class>"; the stored class name may differ (a field of a
// base class type), so array elements skip the type check.
template<class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return PPtr<T>::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return true; }
    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Growable arrays: "vector" holding the array "Array".
template<class T, class A>
struct SerializeTraits<std::vector<T, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(std::vector<T, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

// Strings: "string" holding an "Array" of "char"; always followed by alignment.
template<class Traits, class A>
struct SerializeTraits<std::basic_string<char, Traits, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(std::basic_string<char, Traits, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

template<class F, class S>
struct SerializeTraits<std::pair<F, S>>
{
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(std::pair<F, S>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

template<class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(std::map<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

// The element type a container's transfer visits (maps: a non-const pair).
template<class C>
struct ContainerElement
{
    using type = typename C::value_type;
};
template<class K, class V, class C, class A>
struct ContainerElement<std::map<K, V, C, A>>
{
    using type = std::pair<K, V>;
};

// Contiguous containers of basic values move in one block.
template<class C>
inline constexpr bool kIsBulkContainer = SerializeTraits<typename ContainerElement<C>::type>::IsBasicType() && requires(C& c)
{
    c.data();
    c.resize(size_t(0));
};
