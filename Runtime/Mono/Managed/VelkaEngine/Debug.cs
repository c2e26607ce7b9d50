using System;
using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public sealed class Debug
    {
        // Script log levels: 0 log, 1 warning, 2 error, 3 assert.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Log(int level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_LogException(Exception exception, Object obj);

        static string Text(object message) { return message != null ? message.ToString() : "Null"; }

        // A null message logs "Null".
        public static void Log(object message) { Internal_Log(0, Text(message), null); }
        public static void Log(object message, Object context) { Internal_Log(0, Text(message), context); }
        public static void LogWarning(object message) { Internal_Log(1, Text(message), null); }
        public static void LogWarning(object message, Object context) { Internal_Log(1, Text(message), context); }
        public static void LogError(object message) { Internal_Log(2, Text(message), null); }
        public static void LogError(object message, Object context) { Internal_Log(2, Text(message), context); }
        public static void LogException(Exception exception) { Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { Internal_LogException(exception, context); }
        public static void LogFormat(string format, params object[] args) { Log(string.Format(format, args)); }
        public static void LogWarningFormat(string format, params object[] args) { LogWarning(string.Format(format, args)); }
        public static void LogErrorFormat(string format, params object[] args) { LogError(string.Format(format, args)); }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteLineToLogFile(string message);
        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();
    }
}
