#pragma once
// Which class receives which engine message: a bit per (class, message)
// built once at start-up, the per-class handler tables, and the numbering of
// the message names. GameObject owns the one instance (GameObject.h).
// Threading: main thread only; written during start-up, read-only after.
// Errors: conflicting message declarations and handlers registered with a
// different parameter type are logged at start-up; the first declaration
// wins and the mismatched handler is left out of the bit set. Class and
// message IDs are range-checked before they index anything.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scene/MessageIdentifier.h"

using MessageCallback = void (*)(Object* receiver, int messageID, MessageData& data);
using CanHandleMessageCallback = bool (*)(Object* receiver, int messageID, MessageData& data);

struct ClassMessageHandlers
{
    std::vector<MessageCallback> m_Handlers; // by message ID; null: none
    std::vector<int> m_DataTypes;            // parallel; 0 accepts any data
    MessageCallback m_CatchAll = nullptr;    // every kMessageToScripts message
    CanHandleMessageCallback m_CanHandleCatchAll = nullptr;

    bool IsEmpty() const { return m_Handlers.empty() && m_CatchAll == nullptr; }
};

class MessageHandler
{
public:
    // Numbers the registry's identifiers: IDs by byte order of the names,
    // shared by identifiers of the same name; kMessageNotNumbered keeps -1.
    void InitializeMessageIdentifiers(const MessageIdentifierList& registry);

    // Into the registration table; a later registration of the same class and
    // message replaces the earlier. Negative class or message IDs are ignored.
    void RegisterMessageCallback(int classID, int messageID, MessageCallback callback, int dataType);
    void RegisterAllMessagesCallback(int classID, MessageCallback callback, CanHandleMessageCallback canHandle);

    // Merges inherited registrations, builds the bit set and empties the
    // registration table.
    void Initialize();

    bool HasMessageCallback(int classID, int messageID) const
    {
        if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
            return false;
        const uint32_t bit = uint32_t(classID) + uint32_t(messageID) * uint32_t(m_ClassCount);
        return (m_SupportBits[bit >> 5] >> (bit & 31)) & 1;
    }
    // The callback every class would run for the message, by class ID
    // (GetClassCount() entries): null exactly where HasMessageCallback is
    // false, else the class's own or inherited handler, else the catch-all.
    // Null for message IDs out of range.
    const MessageCallback* GetMessageReceivers(int messageID) const
    {
        if (uint32_t(messageID) >= uint32_t(m_MessageCount))
            return nullptr;
        return m_Receivers.data() + size_t(messageID) * size_t(m_ClassCount);
    }
    // The caller has tested HasMessageCallback.
    void HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const
    {
        GetMessageReceivers(messageID)[classID](receiver, messageID, data);
    }
    // Switches one class's support of a message off (its receiver is kept
    // aside) or back on; a class that never supported it stays without.
    // IDs out of range are ignored.
    void SetMessageSupported(int classID, int messageID, bool supported);
    // Whether a receiver of the class would act on the message.
    bool WillHandleMessage(Object* receiver, int classID, int messageID) const;
    // Counts every change of any handler's receivers (builds and switches),
    // so that a cache of who receives a message can tell it is stale.
    static uint64_t GetReceiverChangeCount() { return s_ReceiverChanges; }

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    // By message ID; "" / 0 / an unnumbered record for IDs out of range.
    const char* MessageIDToName(int messageID) const;
    int MessageIDToParameter(int messageID) const;
    MessageIdentifier MessageIDToMessageIdentifier(int messageID) const;
    // -1 for names that are not numbered.
    int MessageNameToIndex(const char* name) const;

private:
    static uint64_t s_ReceiverChanges;
    void SizeRegistrations(int classID);

    dynamic_array<uint32_t> m_SupportBits{kMemNewDelete};
    std::vector<MessageCallback> m_Receivers;   // message-major, m_ClassCount per row
    std::vector<MessageCallback> m_SwitchedOff; // receivers SetMessageSupported took away, same order
    std::vector<ClassMessageHandlers> m_ClassHandlers;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_MessagesByNumber;
    std::map<std::string, int> m_NumberByName;

    std::vector<ClassMessageHandlers> m_Registrations;
    int m_LargestComponentClassID = -1; // computed on the first registration
};

// Whether the data's type equals the numbered message's data type.
namespace Velka
{
bool CheckMessageDataType(int messageID, const MessageData& data);
}

// Delivers to one object when its class receives the message.
void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data);
