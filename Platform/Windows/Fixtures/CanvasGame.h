#pragma once
// A game of canvases: "Main Camera" at the origin looking down +z; three
// overlay canvases "A" (sorting order 5), "B" (1) and "C" (3); "A" holds the
// renderer "A1", the nested canvas "N" with the renderer "N1", the renderer
// "A2", and "O", a nested canvas that overrides sorting (order 2) with the
// renderer "O1"; "B" and "C" hold "B1" and "C1"; "D" is a camera canvas of
// "Main Camera" 50 units in front of it, holding "D1" under a canvas group
// of alpha 0.5. The "CanvasProbe" script logs, from its second frame on,
// one frame after the screen took a size <w>x<h> it has not reported yet,
// one line a canvas, by name: "CanvasProbe: <w>x<h> canvas <name> order
// <renderOrder> root <isRootCanvas> position <x> <y> <z> scale <x> pixels
// <width> <height>", one a renderer: "CanvasProbe: <w>x<h> renderer <name>
// depth <relative> <absolute>", "CanvasProbe: <w>x<h> willRender <n> frame
// <f>" (the calls of Canvas.willRenderCanvases so far, one of whose
// handlers throws once, at the third call), then "CanvasProbe: <w>x<h>
// done". It never quits: whoever starts the player closes it.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> CanvasGameScriptIDs();
void AddCanvasGame(SceneFileFixture& fixture);
