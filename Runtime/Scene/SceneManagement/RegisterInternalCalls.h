#pragma once
// Registering every internal call with the scripting runtime: the core
// API's binding registrars in table order, then each module's internal-call
// callbacks (the module manager loads first). The scripting runtime's
// root-domain set-up runs it once (it is added to the runtime's
// registrations at start-up).
// Threading: main thread, while the root domain is set up.
// Errors: none.

using InternalCallRegistrar = void (*)();

// The core API's registrars, in table order; none until the bindings exist.
const InternalCallRegistrar* GetCoreInternalCallRegistrars(int& count);

void RegisterAllInternalCalls();
// Adds RegisterAllInternalCalls to the scripting runtime's registrations
// (start-up, before the runtime is loaded).
void AddRegisterAllInternalCallsToScriptingRuntime();
