#pragma once
// A game for two players of the legacy networking on one machine: a cube
// with a network view (scene view ID 1, reliable delta state) and the
// "LegacyNetPeer" script, which takes its role and the server's port from
// the environment, moves the cube on the server, exchanges RPCs and logs
// "LegacyNet: ..." lines on both sides; without a role it quits at once.
// Further variables send both through the relay proxy, connect by GUID
// through the NAT facilitator, or list and join the game on a master server.
// Threading: one writer per process at a time. The network view class must
// be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> LegacyNetworkGameScriptIDs();
void AddLegacyNetworkGame(SceneFileFixture& fixture);
