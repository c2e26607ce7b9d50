// A test plug-in without any of the entry points.
extern "C" __attribute__((visibility("default"))) int TestPluginEmptyMarker() { return 7; }
