using VelkaEngine;

namespace Demo
{
    // Sends the walker of the navigation game through the maze and over the
    // link to the platform: logs the path's corners before it starts, its
    // position every fifth frame, the link traversal and its arrival. Once the
    // crate stands and the hall's agents have arrived, it asks for a path past
    // the crate, logs it and quits; past the frame limit it gives up.
    public class MazeWalker : MonoBehaviour
    {
        static readonly Vector3 Goal = new Vector3(28, 3, 3);
        static readonly Vector3 PastCrate = new Vector3(6, 0, 18);
        const int FrameLimit = 4000;

        NavMeshAgent m_Agent;
        int m_Frames;
        bool m_Started, m_OnLink, m_Arrived, m_Done;

        public static string Point(Vector3 p)
        {
            return p.x.ToString("F3") + "," + p.y.ToString("F3") + "," + p.z.ToString("F3");
        }

        public static string Corners(NavMeshPath path)
        {
            Vector3[] corners = path.corners;
            string text = corners.Length.ToString();
            foreach (Vector3 c in corners)
                text += " " + Point(c);
            return text;
        }

        void Awake()
        {
            // Game time steps 1/50 s a frame, and frames follow each other unpaced.
            Time.captureFramerate = 50;
            QualitySettings.vSyncCount = 0;
            m_Agent = GetComponent<NavMeshAgent>();
        }

        void Update()
        {
            ++m_Frames;
            if (m_Done)
                return;
            // The link component joins the mesh in the world's first update.
            if (!m_Started && m_Frames >= 3)
            {
                NavMeshPath path = new NavMeshPath();
                bool found = NavMesh.CalculatePath(transform.position, Goal, NavMesh.AllAreas, path);
                Debug.Log("NavGame: corners " + (found ? Corners(path) : "none"));
                m_Agent.SetDestination(Goal);
                m_Started = true;
            }
            if (m_Frames % 5 == 0)
                Debug.Log("NavGame: at " + m_Frames + " Walker " + Point(transform.position));
            bool onLink = m_Agent.isOnOffMeshLink;
            if (onLink != m_OnLink)
            {
                m_OnLink = onLink;
                if (onLink)
                {
                    OffMeshLinkData link = m_Agent.currentOffMeshLinkData;
                    Debug.Log("NavGame: link on " + Point(link.startPos) + " " + Point(link.endPos));
                }
                else
                    Debug.Log("NavGame: link off");
            }
            if (m_Started && !m_Arrived && !m_OnLink && !m_Agent.pathPending && m_Agent.remainingDistance <= m_Agent.stoppingDistance)
            {
                m_Arrived = true;
                Debug.Log("NavGame: arrived Walker " + Point(transform.position));
            }
            if (m_Arrived && ObstacleMover.Sampled && CrowdCrossing.AllArrived)
            {
                NavMeshPath after = new NavMeshPath();
                bool found = NavMesh.CalculatePath(transform.position, PastCrate, NavMesh.AllAreas, after);
                Debug.Log("NavGame: after " + (found ? Corners(after) : "none"));
                Debug.Log("NavGame: done");
                m_Done = true;
                Application.Quit();
            }
            else if (m_Frames >= FrameLimit)
            {
                Debug.Log("NavGame: gave up walker " + m_Arrived + " crate " + ObstacleMover.Sampled + " hall " + CrowdCrossing.AllArrived);
                m_Done = true;
                Application.Quit();
            }
        }
    }
}
