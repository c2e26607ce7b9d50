namespace VelkaEngine
{
    // Called by the engine once, right after it loaded this assembly.
    internal static class ClassLibraryInitializer
    {
        internal static bool initialized;

        private static void Init()
        {
            initialized = true;
        }
    }
}
