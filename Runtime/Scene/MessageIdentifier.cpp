/*
 * Expands the message list twice, once to define an identifier object per message and once to
 * collect their addresses in the same order. Start-up copies that table into a permanent list,
 * later additions extend it and cleanup frees it.
 */
#include "Runtime/Scene/MessageIdentifier.h"

#include <algorithm>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"

#define VELKA_MESSAGE(identifier, name, dataType, scriptArgumentType, flags) \
    MessageIdentifier identifier(name, dataType, scriptArgumentType, flags);
#include "Runtime/Scene/MessageList.h"
#undef VELKA_MESSAGE

namespace
{
MessageIdentifier* const kDeclaredMessages[] = {
#define VELKA_MESSAGE(identifier, name, dataType, scriptArgumentType, flags) &identifier,
#include "Runtime/Scene/MessageList.h"
#undef VELKA_MESSAGE
};
// Stops the build when a message enters or leaves the list while the count in the header stays the
// same.
static_assert(sizeof(kDeclaredMessages) / sizeof(kDeclaredMessages[0]) == kDeclaredMessageCount);

MessageIdentifierList* s_Registry = nullptr;

void InitializeRegistryCallback(void*) { InitializeMessageIdentifierRegistry(); }
void CleanupRegistryCallback(void*) { CleanupMessageIdentifierRegistry(); }
InitAndCleanupRegistration s_RegistryRegistration(ProcessStatic::MessageRegistry, InitializeRegistryCallback, CleanupRegistryCallback);
} // namespace

void InitializeMessageIdentifierRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = VELKA_NEW(MessageIdentifierList, kMemPermanent)(kMemPermanent);
    s_Registry->reserve(kDeclaredMessageCount);
    for (MessageIdentifier* identifier : kDeclaredMessages)
        s_Registry->push_back(identifier);
}

void CleanupMessageIdentifierRegistry()
{
    VELKA_DELETE(s_Registry, kMemPermanent);
    s_Registry = nullptr;
}

void AddMessageIdentifierToRegistry(MessageIdentifier& identifier)
{
    // An addition ahead of start-up creates the list first, so the declared messages keep the
    // front places.
    if (s_Registry == nullptr)
        InitializeMessageIdentifierRegistry();
    // Compares addresses: two identifiers with equal text both enter.
    if (std::find(s_Registry->begin(), s_Registry->end(), &identifier) == s_Registry->end())
        s_Registry->push_back(&identifier);
}

const MessageIdentifierList* GetMessageIdentifierRegistry() { return s_Registry; }
