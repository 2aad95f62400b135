// A top-down picture of the active scene as SVG, to scale, for testers.
//
// +X to the right, +Z up the page, one metre = `scale` pixels. Drawn, from the
// bottom up: a 10 m grid (50 m lines darker) with metre labels, walkable
// areas, solid collider footprints, trigger volumes (goal and task markers
// filled when active), patrol routes with their waypoints, items to pick up,
// every character by faction and state (watching, patrolling, hunting,
// attacking, dead) with its seeing range and a line to its target, and the
// player and the playable wolf with their view directions. A legend and the
// frame, game time, scene and level sit in the corner. The same state gives
// the same bytes.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw::runner {

std::string snapSvg(const Engine& engine);

}  // namespace dw::runner
