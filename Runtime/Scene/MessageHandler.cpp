/*
 * Turns message declarations and per-class callbacks into a flat lookup table, so that sending
 * costs one bit test and one indexed call. The order at start-up matters: identifiers are numbered
 * first, callbacks are then registered under those numbers, and Initialize merges them along the
 * class hierarchy into the tables that sending reads. Bits and receivers share one index and
 * change together, so a set bit stands for a callable receiver. Later switches move receivers in
 * and out of that table without rebuilding it.
 */
#include "Runtime/Scene/MessageHandler.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Orders keys by their text. The default order for const char* compares addresses, so two
// declarations of one name could pass as different messages and their conflicts would go
// unnoticed.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
} // namespace

uint64_t MessageHandler::s_ReceiverChanges = 0;

// Works in two passes: the first groups the numbered identifiers by name and logs conflicts, the
// second hands out the numbers. Declarations "B", "A", "B" give A number 0 and both B records
// number 1. A conflict is only logged; numbering goes on with the first declaration.
void MessageHandler::InitializeMessageIdentifiers(const MessageIdentifierList& registry)
{
    ++s_ReceiverChanges;
    std::map<const char*, MessageIdentifier*, NameLess> byName;
    for (MessageIdentifier* identifier : registry)
    {
        if (identifier->m_Flags & MessageIdentifier::kMessageNotNumbered)
            continue;
        // emplace leaves an existing entry alone, so the first declaration in registry order stays
        // the reference that later ones are compared with.
        auto inserted = byName.emplace(identifier->m_Text, identifier);
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        char text[512];
        snprintf(
            text, sizeof(text),
            "There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.",
            identifier->m_Text);
        if (first.m_DataType != identifier->m_DataType)
            ErrorString(text);
        // A null argument type counts as an empty one, so the two agree with each other and strcmp
        // is not given a null pointer.
        const char* a = first.m_ScriptArgumentType ? first.m_ScriptArgumentType : "";
        const char* b = identifier->m_ScriptArgumentType ? identifier->m_ScriptArgumentType : "";
        if (strcmp(a, b) != 0)
            ErrorString(text);
        if (first.m_Flags != identifier->m_Flags)
        {
            snprintf(text, sizeof(text), "There are conflicting options of the message: %s", identifier->m_Text);
            ErrorString(text);
        }
    }

    m_MessagesByNumber.clear();
    m_NumberByName.clear();
    int number = 0;
    for (const auto& entry : byName)
    {
        m_NumberByName[entry.first] = number;
        // The stored record is a copy, and the registry's own identifiers get their numbers only
        // in the loop below. Numbers run from 0 without gaps, so a message's number is also its
        // index in this vector.
        m_MessagesByNumber.push_back(*entry.second);
        m_MessagesByNumber.back().m_MessageNumber = number;
        ++number;
    }
    // Writes to every identifier, duplicates included. One flagged as not numbered gets -1 even
    // when a numbered identifier has the same name.
    for (MessageIdentifier* identifier : registry)
    {
        auto it = m_NumberByName.find(identifier->m_Text);
        identifier->m_MessageNumber =
            it != m_NumberByName.end() && !(identifier->m_Flags & MessageIdentifier::kMessageNotNumbered) ? it->second : -1;
    }
}

// Makes room for the highest component class at once, so that registering class after class seldom
// resizes. With a highest component ID of 114, registering class 5 gives 115 entries, and class
// 200 later gives 201. The table only grows here.
void MessageHandler::SizeRegistrations(int classID)
{
    if (m_LargestComponentClassID < 0)
    {
        ObjectArray<ClassIDType> derived;
        Object::FindAllDerivedClasses(CLASS_ID(Component), derived, false);
        for (ClassIDType id : derived)
            m_LargestComponentClassID = std::max<int>(m_LargestComponentClassID, id);
    }
    const size_t size = size_t(std::max(classID, m_LargestComponentClassID)) + 1;
    if (m_Registrations.size() < size)
        m_Registrations.resize(size);
}

void MessageHandler::RegisterMessageCallback(int classID, int messageID, MessageCallback callback, int dataType)
{
    if (classID < 0 || messageID < 0)
        return;
    SizeRegistrations(classID);
    // The reference is taken after the sizing, because a resize can move the entries.
    ClassMessageHandlers& entry = m_Registrations[classID];
    if (entry.m_Handlers.size() <= size_t(messageID))
    {
        // Both vectors grow together, since a handler and its data type are read with the same
        // index. A first registration for message 7 makes eight entries, with 0 to 6 left null.
        entry.m_Handlers.resize(size_t(messageID) + 1, nullptr);
        entry.m_DataTypes.resize(size_t(messageID) + 1, 0);
    }
    entry.m_Handlers[messageID] = callback;
    entry.m_DataTypes[messageID] = dataType;
}

void MessageHandler::RegisterAllMessagesCallback(int classID, MessageCallback callback, CanHandleMessageCallback canHandle)
{
    if (classID < 0)
        return;
    SizeRegistrations(classID);
    m_Registrations[classID].m_CatchAll = callback;
    m_Registrations[classID].m_CanHandleCatchAll = canHandle;
}

void MessageHandler::Initialize()
{
    int largestRegistered = -1;
    for (uint32_t id = 0; id < kClassIDCount; ++id)
        if (Object::ClassIDToRTTI(int(id)))
            largestRegistered = int(id);
    // Gives classes without registrations an entry too, so that they have somewhere to inherit
    // into. With no class found, -1 + 1 asks for size 0.
    if (m_Registrations.size() < size_t(largestRegistered + 1))
        m_Registrations.resize(size_t(largestRegistered + 1));

    // Ascending class IDs; the nearest base that handles a message wins and
    // a class's own registration always wins.
    for (size_t classID = 0; classID < m_Registrations.size(); ++classID)
    {
        Object::RTTI* rtti = Object::ClassIDToRTTI(int(classID));
        if (rtti == nullptr)
            continue;
        ClassMessageHandlers& derived = m_Registrations[classID];
        // Walks from the nearest base upwards and fills only empty places, so the result is the
        // same whether or not a base has been merged already. The walk stops before Object, whose
        // registrations are not inherited.
        for (Object::RTTI* base = rtti->base; base != nullptr && base->classID != CLASS_ID(Object); base = base->base)
        {
            if (size_t(base->classID) >= m_Registrations.size())
                continue;
            const ClassMessageHandlers& inherited = m_Registrations[base->classID];
            if (derived.m_Handlers.size() < inherited.m_Handlers.size())
            {
                derived.m_Handlers.resize(inherited.m_Handlers.size(), nullptr);
                derived.m_DataTypes.resize(inherited.m_Handlers.size(), 0);
            }
            for (size_t m = 0; m < inherited.m_Handlers.size(); ++m)
                if (derived.m_Handlers[m] == nullptr && inherited.m_Handlers[m] != nullptr)
                {
                    derived.m_Handlers[m] = inherited.m_Handlers[m];
                    // The data type travels with the handler, so the type check below covers
                    // inherited handlers as well.
                    derived.m_DataTypes[m] = inherited.m_DataTypes[m];
                }
            if (derived.m_CatchAll == nullptr && inherited.m_CatchAll != nullptr)
            {
                // The two callbacks are taken as a pair, so a catch-all is not combined with
                // another class's test.
                derived.m_CatchAll = inherited.m_CatchAll;
                derived.m_CanHandleCatchAll = inherited.m_CanHandleCatchAll;
            }
        }
    }

    m_ClassHandlers = m_Registrations;
    m_ClassCount = int(m_ClassHandlers.size());
    m_MessageCount = int(m_NumberByName.size());
    const size_t bits = size_t(m_ClassCount) * size_t(m_MessageCount);
    // Rounds up to whole words: 33 bits need two. The fill then clears what an earlier build may
    // have left.
    m_SupportBits.resize_initialized((bits + 31) / 32, 0u);
    std::fill(m_SupportBits.begin(), m_SupportBits.end(), 0u);
    m_Receivers.assign(bits, nullptr);
    // Receivers set aside earlier were indexed by the previous class count, so they cannot be
    // carried over into the new layout.
    m_SwitchedOff.clear();

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const ClassMessageHandlers& handlers = m_ClassHandlers[classID];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_MessagesByNumber[messageID];
            const bool hasHandler = size_t(messageID) < handlers.m_Handlers.size() && handlers.m_Handlers[messageID] != nullptr;
            bool receives = hasHandler || (handlers.m_CatchAll != nullptr && (message.m_Flags & MessageIdentifier::kMessageToScripts));
            if (hasHandler)
            {
                const int registeredType = handlers.m_DataTypes[messageID];
                if (registeredType != 0 && registeredType != message.m_DataType)
                {
                    char text[512];
                    snprintf(
                        text, sizeof(text),
                        "The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                        message.m_Text, classID, registeredType, message.m_DataType);
                    ErrorString(text);
                    // A mismatch turns the message off for this class entirely; a catch-all does
                    // not step in.
                    receives = false;
                }
            }
            if (receives)
            {
                // With 100 classes, class 3 and message 2 give bit 203, which is bit 11 of word 6.
                const uint32_t bit = uint32_t(classID) + uint32_t(messageID) * uint32_t(m_ClassCount);
                m_SupportBits[bit >> 5] |= 1u << (bit & 31);
                m_Receivers[bit] = hasHandler ? handlers.m_Handlers[messageID] : handlers.m_CatchAll;
            }
        }
    }
    m_Registrations.clear();
    ++s_ReceiverChanges;
}

void MessageHandler::SetMessageSupported(int classID, int messageID, bool supported)
{
    if (uint32_t(classID) >= uint32_t(m_ClassCount) || uint32_t(messageID) >= uint32_t(m_MessageCount))
        return;
    const uint32_t bit = uint32_t(classID) + uint32_t(messageID) * uint32_t(m_ClassCount);
    uint32_t& word = m_SupportBits[bit >> 5];
    const uint32_t mask = 1u << (bit & 31);
    if (supported)
    {
        // Does nothing if support is already on or no receiver was set aside, so the change count
        // rises only for real switches.
        if ((word & mask) != 0 || bit >= m_SwitchedOff.size() || m_SwitchedOff[bit] == nullptr)
            return;
        m_Receivers[bit] = m_SwitchedOff[bit];
        m_SwitchedOff[bit] = nullptr;
        word |= mask;
        ++s_ReceiverChanges;
        return;
    }
    if ((word & mask) == 0)
        return;
    // Allocated at the first switch-off, so the supporting branch above has to check the size
    // before it indexes.
    if (m_SwitchedOff.size() < m_Receivers.size())
        m_SwitchedOff.resize(m_Receivers.size(), nullptr);
    m_SwitchedOff[bit] = m_Receivers[bit];
    m_Receivers[bit] = nullptr;
    word &= ~mask;
    ++s_ReceiverChanges;
}

bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageID) const
{
    // The bit must be tested first: m_ClassHandlers still holds handlers that were switched off or
    // rejected for their type. It also range-checks both IDs for the indexing below.
    if (!HasMessageCallback(classID, messageID))
        return false;
    const ClassMessageHandlers& handlers = m_ClassHandlers[classID];
    if (size_t(messageID) < handlers.m_Handlers.size() && handlers.m_Handlers[messageID] != nullptr)
        return true;
    if (handlers.m_CatchAll == nullptr || !(m_MessagesByNumber[messageID].m_Flags & MessageIdentifier::kMessageToScripts))
        return false;
    if (handlers.m_CanHandleCatchAll == nullptr)
        return false;
    // The class is asked with default-constructed data, so its answer cannot depend on what a real
    // send would carry.
    MessageData empty;
    return handlers.m_CanHandleCatchAll(receiver, messageID, empty);
}

const char* MessageHandler::MessageIDToName(int messageID) const
{
    // The cast turns a negative ID into a huge index, so one comparison covers both ends.
    return size_t(messageID) < m_MessagesByNumber.size() ? m_MessagesByNumber[messageID].m_Text : "";
}

int MessageHandler::MessageIDToParameter(int messageID) const
{
    return size_t(messageID) < m_MessagesByNumber.size() ? m_MessagesByNumber[messageID].m_DataType : 0;
}

MessageIdentifier MessageHandler::MessageIDToMessageIdentifier(int messageID) const
{
    if (size_t(messageID) < m_MessagesByNumber.size())
        return m_MessagesByNumber[messageID];
    return MessageIdentifier("", 0, nullptr, MessageIdentifier::kMessageNotNumbered);
}

int MessageHandler::MessageNameToIndex(const char* name) const
{
    // The lookup builds a std::string from the name, so the name must not be null.
    auto it = m_NumberByName.find(name);
    return it == m_NumberByName.end() ? -1 : it->second;
}

bool Velka::CheckMessageDataType(int messageID, const MessageData& data)
{
    MessageHandler* handler = Velka::GameObject::s_MessageHandler;
    // An ID out of range has parameter 0, so it matches only data of type 0. Without a handler the
    // answer is false.
    return handler && data.m_Type == handler->MessageIDToParameter(messageID);
}

void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = Velka::GameObject::s_MessageHandler;
    if (object == nullptr || handler == nullptr)
        return;
    const int classID = object->GetClassID();
    // An unnumbered message carries -1, which fails this test, so sending it does nothing. The
    // test also meets HandleMessage's precondition.
    if (handler->HasMessageCallback(classID, message.m_MessageNumber))
        handler->HandleMessage(object, classID, message.m_MessageNumber, data);
}
