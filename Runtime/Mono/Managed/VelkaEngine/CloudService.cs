using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine.Cloud.Service
{
    // Event flags: bit 0 flushes the block at once, bit 1 writes it to disk at once.
    [Flags]
    public enum CloudEventFlags
    {
        None = 0,
        HighPriority = 1,
        CacheImmediately = 2,
    }

    public enum CloudServiceType
    {
        Unknown = 0,
        Analytics = 1,
        EditorAnalytics = 2,
    }

    // The five values the native configuration reads, in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class CloudServiceConfig
    {
        private int m_MaxNumberOfEventInGroup;
        private string m_SessionHeaderName;
        private string m_EventsHeaderName;
        private string m_ArchivedSessionURL;
        private int[] m_NetworkFailureRetryTimeoutInSec;

        public int maxNumberOfEventInGroup { get { return m_MaxNumberOfEventInGroup; } set { m_MaxNumberOfEventInGroup = value; } }
        public string sessionHeaderName { get { return m_SessionHeaderName; } set { m_SessionHeaderName = value; } }
        public string eventsHeaderName { get { return m_EventsHeaderName; } set { m_EventsHeaderName = value; } }
        public string archivedSessionURL { get { return m_ArchivedSessionURL; } set { m_ArchivedSessionURL = value; } }
        public int[] networkFailureRetryTimeoutInSec { get { return m_NetworkFailureRetryTimeoutInSec; } set { m_NetworkFailureRetryTimeoutInSec = value; } }
    }

    // One cloud service's native handler; objects of one type share it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CloudService : IDisposable
    {
        internal IntPtr m_Ptr;

        public CloudService(CloudServiceType serviceType)
        {
            InternalCreate((int)serviceType);
        }

        ~CloudService()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreate(int serviceType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Initialize(string projectId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StartEventHandler(string sessionInfo, int maxNumberOfEventInQueue, int maxEventTimeoutInSec);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool PauseEventHandler(bool flushEvents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StopEventHandler();

        public bool StartEventDispatcher(CloudServiceConfig serviceConfig, Dictionary<string, string> headers)
        {
            return InternalStartEventDispatcher(serviceConfig, Pairs(headers));
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool InternalStartEventDispatcher(CloudServiceConfig serviceConfig, string[] headers);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool PauseEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StopEventDispatcher();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetNetworkRetryIndex();

        public bool QueueEvent(string eventData, CloudEventFlags flags)
        {
            return QueueEvent(eventData, (int)flags);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool QueueEvent(string eventData, int flags);

        // The callback's method takes (string fileName, string etag, bool modified, int responseCode).
        public bool SaveFileFromServer(string fileName, string url, Dictionary<string, string> headers, object d, string methodName)
        {
            return InternalSaveFileFromServer(fileName, url, Pairs(headers), d, methodName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool InternalSaveFileFromServer(string fileName, string url, string[] headers, object d, string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SaveFile(string fileName, string data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string RestoreFile(string fileName);

        public extern string serviceFolderName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        static string[] Pairs(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            string[] pairs = new string[headers.Count * 2];
            int at = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                pairs[at++] = header.Key;
                pairs[at++] = header.Value;
            }
            return pairs;
        }
    }
}

namespace VelkaEngine.Analytics
{
    // The project's analytics settings; the player stores them and acts on none.
    public static class VelkaAnalyticsManager
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool initializeOnStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool testMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string testEventUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string testConfigUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string velkaAdsId { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool velkaAdsTrackingEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string deviceUniqueIdentifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}

namespace VelkaEngine.Advertisements
{
    // The project's ads settings; no ad is ever shown by this player.
    public static class VelkaAdsManager
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool initializeOnStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool testMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsPlatformEnabled(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPlatformEnabled(int platform, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetGameId(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGameId(int platform, string gameId);
    }

    internal static class VelkaAdsInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterNative();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Init(string gameId, bool testModeEnabled, string gameObjectName, string engineVersion);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Show(string zoneId, string rewardItemKey, string options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanShowAds(string zoneId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLogLevel(int logLevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCampaignDataURL(string url);
    }
}
