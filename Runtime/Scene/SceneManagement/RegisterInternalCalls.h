#pragma once
// Registering every internal call with the scripting runtime: the core
// registrar list in order (the scripting library's tables with this
// library's tables in their slots), then the module manager's load (which
// runs the modules' registration functions) and each module's
// internal-call callbacks in the order added. The scripting runtime's
// root-domain set-up runs it once (it is added to the runtime's
// registrations at start-up).
// Threading: main thread, while the root domain is set up.
// Errors: none.
struct InternalCallTable;

struct SceneManagementInternalCallTable
{
    int slot; // in the core registrar list, 1..52
    const InternalCallTable* table;
};
// This library's tables with their slots, in slot order.
const SceneManagementInternalCallTable* GetSceneManagementInternalCallTables(int& count);
// Puts them into their slots of the core list (start-up).
void AddSceneManagementInternalCallTables();
// Registers them at once (tests that start the runtime without the list).
void RegisterSceneManagementInternalCalls();

void RegisterAllInternalCalls();
// Adds the tables to their slots and RegisterAllInternalCalls to the
// scripting runtime's registrations (start-up, before the runtime is
// loaded).
void AddRegisterAllInternalCallsToScriptingRuntime();
