using System;
using System.Collections.Generic;
using VelkaEngine.Advertisements;
using VelkaEngine.Analytics;
using VelkaEngine.Cloud.Service;

namespace VelkaTests
{
    // Receives a download's callback and keeps its line.
    public class CloudDownloadProbe
    {
        public static string line = "";
        public void OnDownload(string fileName, string etag, bool modified, int responseCode)
        {
            line = fileName + " " + etag + " " + modified + " " + responseCode;
        }
    }

    // The cloud service, analytics and ads classes from a script.
    public static class CloudProbe
    {
        // Kept so the collector leaves the service to the test.
        public static CloudService service;

        static string Raised(Action action)
        {
            try { action(); }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
            return "none";
        }

        // Two objects of one type share a handler; five events, a file saved
        // and restored, one download with a callback.
        public static string Run(string collectUrl, string fileUrl)
        {
            CloudService service = new CloudService(CloudServiceType.Analytics);
            CloudService other = new CloudService(CloudServiceType.Analytics);
            CloudProbe.service = service;
            string s = service.Initialize("proj") + " " + other.Initialize("proj");
            s += " " + service.StartEventHandler("{\"s\":1}", 100, 1000);
            CloudServiceConfig config = new CloudServiceConfig();
            config.maxNumberOfEventInGroup = 10;
            config.sessionHeaderName = "header";
            config.eventsHeaderName = "events";
            config.archivedSessionURL = collectUrl;
            config.networkFailureRetryTimeoutInSec = new int[] { 5 };
            Dictionary<string, string> headers = new Dictionary<string, string>();
            headers["X-Probe"] = "yes";
            s += " " + service.StartEventDispatcher(config, headers);
            for (int i = 0; i < 5; ++i)
                s += " " + service.QueueEvent("{\"n\":" + i + "}", i == 4 ? CloudEventFlags.HighPriority : CloudEventFlags.None);
            s += " " + service.SaveFile("notes", "h\u00e9llo") + " " + other.RestoreFile("notes") + " " + (service.RestoreFile("missing") == null);
            s += " " + service.SaveFileFromServer("remote", fileUrl, null, new CloudDownloadProbe(), "OnDownload");
            other.Dispose();
            s += " " + service.serviceFolderName.EndsWith("/Velka/proj/Analytics");
            return s;
        }

        public static string DownloadLine() { return CloudDownloadProbe.line; }

        // The argument checks first, in argument order, then the handler's.
        public static string Exceptions()
        {
            CloudService none = new CloudService(CloudServiceType.Unknown);
            string s = Raised(() => none.Initialize(null));
            s += "|" + Raised(() => none.Initialize("p"));
            s += "|" + Raised(() => none.StartEventHandler(null, 1, 1));
            s += "|" + Raised(() => none.SaveFile(null, null));
            s += "|" + Raised(() => none.SaveFile("f", null));
            s += "|" + Raised(() => none.SaveFileFromServer("f", null, null, null, null));
            s += "|" + Raised(() => none.QueueEvent(null, CloudEventFlags.None));
            s += "|" + Raised(() => none.StartEventDispatcher(null, null));
            s += "|" + Raised(() => none.RestoreFile(null));
            s += "|" + Raised(() => none.PauseEventHandler(false));
            return s;
        }

        public static string Settings()
        {
            string s = VelkaAnalyticsManager.enabled + " " + VelkaAnalyticsManager.initializeOnStartup + " " + VelkaAnalyticsManager.testMode;
            VelkaAnalyticsManager.enabled = true;
            VelkaAnalyticsManager.testEventUrl = "http://events/\u65e5";
            VelkaAnalyticsManager.testConfigUrl = "http://config/";
            s += " " + VelkaAnalyticsManager.enabled + " " + VelkaAnalyticsManager.testEventUrl + " " + VelkaAnalyticsManager.testConfigUrl;
            s += " [" + VelkaAnalyticsManager.velkaAdsId + "] " + VelkaAnalyticsManager.velkaAdsTrackingEnabled;
            s += " " + (VelkaAnalyticsManager.deviceUniqueIdentifier != null);
            s += " | " + VelkaAdsManager.enabled + " " + VelkaAdsManager.initializeOnStartup + " " + VelkaAdsManager.testMode;
            VelkaAdsManager.SetPlatformEnabled(8, false);
            VelkaAdsManager.SetPlatformEnabled(3, false);
            s += " " + VelkaAdsManager.IsPlatformEnabled(40) + " " + VelkaAdsManager.IsPlatformEnabled(3);
            VelkaAdsManager.SetGameId(11, "droid");
            VelkaAdsManager.testMode = true;
            s += " " + VelkaAdsManager.GetGameId(11) + " [" + VelkaAdsManager.GetGameId(2) + "] " + VelkaAdsManager.testMode;
            return s;
        }
    }
}
