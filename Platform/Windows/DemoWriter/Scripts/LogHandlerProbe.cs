using System.Text;
using System.Threading;
using VelkaEngine;

namespace Demo
{
    // Handles the log's entries on the main thread and on every thread, and
    // logs what the handlers saw in its second frame, then quits. The
    // main-thread handler logs again from inside one entry and throws on
    // another; the trace of an entry logged two calls deep is kept, and one
    // logged with the stack-trace log type at None.
    public class LogHandlerProbe : MonoBehaviour
    {
        const string kPrefix = "LogHandlers: ";
        int m_Frames;
        int m_MainThread;
        readonly StringBuilder m_Main = new StringBuilder();
        readonly StringBuilder m_Any = new StringBuilder();
        string m_Traced = "(none)";
        string m_Bare = "(none)";

        void OnMainThreadEntry(string condition, string stackTrace, int type)
        {
            if (!condition.StartsWith(kPrefix))
                return;
            string name = condition.Substring(kPrefix.Length);
            m_Main.Append('[').Append(name).Append('/').Append(type).Append(']');
            if (name == "traced")
                m_Traced = stackTrace;
            else if (name == "bare")
                m_Bare = stackTrace;
            else if (name == "again")
                Debug.Log(kPrefix + "logged from the handler");
            else if (name == "throw")
                throw new System.InvalidOperationException("thrown by the log handler");
        }

        void OnAnyThreadEntry(string condition, string stackTrace, int type)
        {
            if (!condition.StartsWith(kPrefix))
                return;
            bool main = Thread.CurrentThread.ManagedThreadId == m_MainThread;
            lock (m_Any)
                m_Any.Append('[').Append(condition.Substring(kPrefix.Length)).Append(main ? " main" : " other").Append(']');
        }

        void TracedFromHere()
        {
            Debug.LogWarning(kPrefix + "traced");
        }

        void Start()
        {
            m_MainThread = Thread.CurrentThread.ManagedThreadId;
            Application.logMessageReceived += OnMainThreadEntry;
            Application.logMessageReceivedThreaded += OnAnyThreadEntry;
            TracedFromHere();
            Debug.Log(kPrefix + "again");
            Application.stackTraceLogType = 0;
            Debug.Log(kPrefix + "bare");
            Application.stackTraceLogType = 1;
            Thread worker = new Thread(() => Debug.Log(kPrefix + "worker"));
            worker.Start();
            worker.Join();
            Debug.Log(kPrefix + "throw");
            Debug.Log(kPrefix + "after the throw");
        }

        void Update()
        {
            if (++m_Frames < 2)
                return;
            Application.logMessageReceived -= OnMainThreadEntry;
            Application.logMessageReceivedThreaded -= OnAnyThreadEntry;
            Debug.Log("LogHandlers: main saw " + m_Main);
            lock (m_Any)
                Debug.Log("LogHandlers: any saw " + m_Any);
            Debug.Log("LogHandlers: traced with <" + m_Traced + ">");
            Debug.Log("LogHandlers: bare with <" + m_Bare + ">");
            Debug.Log("LogHandlers: frames " + m_Frames);
            Application.Quit();
        }
    }
}
