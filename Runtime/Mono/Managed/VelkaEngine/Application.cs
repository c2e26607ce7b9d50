using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public sealed partial class Application
    {
        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float GetStreamProgressForLevelByName(string levelName);
        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isBrindlor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isBatchmode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool isHumanControllingUs { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool isRunningUnitTests { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool HasARGV(string name);
        // The first value after the option; "" when it is absent or has none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetValueForARGV(string name);
        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void ExternalCall(string functionName, params object[] args) { Internal_ExternalCall(functionName); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExternalCall(string script);

        public static extern string velkaVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetNumericVelkaVersion(string version);
        public static extern int installMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sandboxType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string productName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string companyName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Handed to the desktop's opener as one argument.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CommitSuicide(int mode);

        public static extern int systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int stackTraceLogType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // 1 for a level in the build, 0 otherwise.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        // Entries of the engine's log, as (message, stack trace, log type).
        public delegate void LogCallback(string condition, string stackTrace, int type);
        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        // Entries logged on the main thread.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; SetLogCallbackDefined(true, s_LogCallbackHandlerThreaded != null); }
            remove
            {
                s_LogCallbackHandler -= value;
                SetLogCallbackDefined(s_LogCallbackHandler != null || s_LogCallbackHandlerThreaded != null, s_LogCallbackHandlerThreaded != null);
            }
        }
        // Entries of every thread; the handler runs on the thread that logged.
        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; SetLogCallbackDefined(true, true); }
            remove
            {
                s_LogCallbackHandlerThreaded -= value;
                SetLogCallbackDefined(s_LogCallbackHandler != null || s_LogCallbackHandlerThreaded != null, s_LogCallbackHandlerThreaded != null);
            }
        }

        private static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread && s_LogCallbackHandler != null)
                s_LogCallbackHandler(logString, stackTrace, type);
            if (s_LogCallbackHandlerThreaded != null)
                s_LogCallbackHandlerThreaded(logString, stackTrace, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined, bool threaded);

        // Done at once when every bit asked for is granted or a request is
        // already pending; otherwise when the user answers.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetUserAuthorizationRequestMode_Internal();
    }
}
