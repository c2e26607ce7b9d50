// A test plug-in that cannot load: it needs a symbol that nothing defines,
// and the loader binds every symbol at load.
extern "C" void VelkaTestSymbolNobodyDefines();
extern "C" __attribute__((visibility("default"))) void VelkaPluginLoad(void*) { VelkaTestSymbolNobodyDefines(); }
