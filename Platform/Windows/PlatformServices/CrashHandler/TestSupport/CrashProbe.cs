// Faults of managed code, which the scripting runtime turns into exceptions:
// the crash handler must leave them to it.
public static class CrashProbe
{
    // Assigned at run time, so the compiler cannot fold the faults away.
    public static string s_Nothing = System.Environment.GetEnvironmentVariable("VELKA_CRASH_PROBE_UNSET_VARIABLE");
    public static int s_Zero = s_Nothing == null ? 0 : 1;

    public static int ManagedFaults()
    {
        int caught = 0;
        try
        {
            caught += s_Nothing.Length;
        }
        catch (System.NullReferenceException)
        {
            caught += 1;
        }
        try
        {
            caught += 100 / s_Zero;
        }
        catch (System.DivideByZeroException)
        {
            caught += 10;
        }
        return caught;
    }
}
