using VelkaEngine;

namespace VelkaTests
{
    // The navigation benchmarks' C# loops.
    public static class NavigationBindingLoops
    {
        static NavMeshPath s_Path = new NavMeshPath();
        static Vector3[] s_Corners = new Vector3[64];
        static NavMeshAgent[] s_Agents;

        // Paths between the centres of the maze's cells: cell i % 64 to cell
        // (i * 37 + 11) % 64 of an 8 x 8 maze of cells of size cell; the
        // corners of each read into one array. Returns the corners read.
        public static int PathLoop(int count, float cell)
        {
            int corners = 0;
            for (int i = 0; i < count; ++i)
            {
                int from = i % 64, to = (i * 37 + 11) % 64;
                Vector3 source = new Vector3((from % 8 + 0.5f) * cell, 0, (from / 8 + 0.5f) * cell);
                Vector3 target = new Vector3((to % 8 + 0.5f) * cell, 0, (to / 8 + 0.5f) * cell);
                if (NavMesh.CalculatePath(source, target, NavMesh.AllAreas, s_Path))
                    corners += s_Path.GetCornersNonAlloc(s_Corners);
            }
            return corners;
        }

        public static void HoldAgents(int count) { s_Agents = new NavMeshAgent[count]; }
        public static void HoldAgent(NavMeshAgent agent, int i) { s_Agents[i] = agent; }

        // Every held agent i sent to the centre of the cell (i + round) % 64.
        public static void DestinationLoop(int round, float cell)
        {
            for (int i = 0; i < s_Agents.Length; ++i)
            {
                int k = (i + round) % 64;
                s_Agents[i].SetDestination(new Vector3((k % 8 + 0.5f) * cell, 0, (k / 8 + 0.5f) * cell));
            }
        }
    }
}
