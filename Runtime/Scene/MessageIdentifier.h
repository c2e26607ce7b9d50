#pragma once
// Engine messages: one static MessageIdentifier per message (MessageList.h),
// the data a sender passes with it, and the process-wide registry list the
// identifiers enter in declaration order.
// Threading: main thread only. The registry is filled before numbering
// (GameObject::InitializeMessageIdentifiers) and read-only afterwards.
// Ownership: identifiers are static; the registry list only points at them.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
struct MonoObject;

struct MessageIdentifier
{
    enum Options
    {
        kMessageToScripts = 1,   // script behaviours receive it through their catch-all handler
        kMessageNotNumbered = 2, // keeps ID -1 and must never be sent
        kMessageEnabledOnly = 4, // scripts receive it only while enabled
    };

    constexpr MessageIdentifier(const char* text, int dataType, const char* scriptArgumentType, int flags)
        : m_Text(text), m_ScriptArgumentType(scriptArgumentType), m_MessageNumber(-1), m_DataType(dataType), m_Flags(flags)
    {
    }

    const char* m_Text;
    const char* m_ScriptArgumentType;
    int m_MessageNumber;
    int m_DataType;
    int m_Flags;
};

// Data types of MessageData::m_Type besides class IDs (1, 2, 43, 53, 56, 226:
// a pointer to an object of that class).
enum MessageDataType : int
{
    kMessageDataNone = 0,
    kMessageDataInt = 100000,
    kMessageDataBool = 100001,
    kMessageDataFloat = 100002,
    kMessageDataScriptObject = 100003,
    kMessageDataCollision = 100004,
    kMessageDataVelocity = 100005,
    kMessageDataRootMotion = 100006,
    kMessageDataCollision2D = 100007,
    kMessageDataMixerFloat = 100008,
    kMessageDataMixerFlag = 100009,
};

// Built on the sender's stack; receivers may write into what m_Data points to.
struct MessageData
{
    int32_t m_Type = kMessageDataNone;
    intptr_t m_Data = 0; // an integer, boolean, float bits or a pointer, by m_Type
    MonoObject* m_ScriptObject = nullptr;

    void SetInt(int value, int type = kMessageDataInt)
    {
        m_Type = type;
        m_Data = value;
    }
    void SetPointer(const void* pointer, int type)
    {
        m_Type = type;
        m_Data = reinterpret_cast<intptr_t>(pointer);
    }
    int GetInt() const { return int(m_Data); }
    template<class T>
    T* GetPointer() const
    {
        return reinterpret_cast<T*>(m_Data);
    }
};
static_assert(sizeof(MessageData::m_Data) == sizeof(void*), "message data carries pointers");

#define VELKA_MESSAGE(identifier, name, dataType, scriptArgumentType, flags) extern MessageIdentifier identifier;
#include "Runtime/Scene/MessageList.h"
#undef VELKA_MESSAGE

inline constexpr int kDeclaredMessageCount = 69;

using MessageIdentifierList = dynamic_array<MessageIdentifier*>;

// The registry list: the order-0 start-up entry fills it with the declared
// identifiers and its cleanup frees it. Others (a module's own messages) are
// added before numbering; an identifier already listed is not added twice.
void InitializeMessageIdentifierRegistry();
void CleanupMessageIdentifierRegistry();
void AddMessageIdentifierToRegistry(MessageIdentifier& identifier);
// Null before the start-up entry ran and after its cleanup.
const MessageIdentifierList* GetMessageIdentifierRegistry();
