using System;
using System.IO;
using VelkaEngine;
using VelkaEngine.Cloud.Service;

namespace Demo
{
    // Sends analytics events through a cloud service of project "proj". A
    // first run queues three events in blocks of two; a second one
    // (VELKA_CLOUD_RUN=2) queues one written to disk at once. With
    // VELKA_CLOUD_URL the service posts to it: a first run then quits once
    // the file VELKA_CLOUD_QUIT_FILE exists, a second one once the archive
    // holds its own block alone. Without a URL it quits in its third frame.
    public class CloudEventSender : MonoBehaviour
    {
        const string kPrefix = "CloudEvents: ";
        CloudService m_Service;
        string m_Url;
        string m_QuitFile;
        string m_Archive;
        bool m_SecondRun;
        int m_Frames;

        void Start()
        {
            m_Url = Environment.GetEnvironmentVariable("VELKA_CLOUD_URL");
            m_QuitFile = Environment.GetEnvironmentVariable("VELKA_CLOUD_QUIT_FILE");
            m_SecondRun = Environment.GetEnvironmentVariable("VELKA_CLOUD_RUN") == "2";
            m_Service = new CloudService(CloudServiceType.Analytics);
            bool initialized = m_Service.Initialize("proj");
            m_Archive = Path.Combine(m_Service.serviceFolderName, "ArchivedEvents");
            Debug.Log(kPrefix + "archive " + m_Archive + " initialized " + initialized);
            int queued = 0;
            if (m_SecondRun)
            {
                // Queued before the dispatcher starts: its block is still
                // filling when the archive is scanned.
                m_Service.StartEventHandler("{\"run\":2}", 100, 1000);
                if (m_Service.QueueEvent("{\"e\":4}", CloudEventFlags.CacheImmediately))
                    ++queued;
                StartDispatcher();
            }
            else
            {
                m_Service.StartEventHandler("{\"run\":1}", 2, 1000);
                StartDispatcher();
                for (int i = 1; i <= 3; ++i)
                    if (m_Service.QueueEvent("{\"e\":" + i + "}", CloudEventFlags.None))
                        ++queued;
            }
            Debug.Log(kPrefix + "queued " + queued);
        }

        void StartDispatcher()
        {
            if (string.IsNullOrEmpty(m_Url))
                return;
            CloudServiceConfig config = new CloudServiceConfig();
            config.maxNumberOfEventInGroup = 10;
            config.sessionHeaderName = "header";
            config.eventsHeaderName = "events";
            config.archivedSessionURL = m_Url;
            config.networkFailureRetryTimeoutInSec = new int[0];
            Debug.Log(kPrefix + "dispatcher " + m_Service.StartEventDispatcher(config, null));
        }

        bool Done()
        {
            if (string.IsNullOrEmpty(m_Url))
                return m_Frames >= 3;
            if (!m_SecondRun)
                return !string.IsNullOrEmpty(m_QuitFile) && File.Exists(m_QuitFile);
            return Directory.Exists(m_Archive) && Directory.GetDirectories(m_Archive).Length == 1;
        }

        void Update()
        {
            ++m_Frames;
            if (!Done())
                return;
            Debug.Log(kPrefix + "quits");
            Application.Quit();
            enabled = false;
        }
    }
}
