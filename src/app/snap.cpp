/*
 * Turns the active objects of the engine into one SVG string, in two passes over the same filtered
 * list. The first pass measures how far the drawn things reach in X and Z; the second writes one
 * group after another into a single stream, and since SVG paints in document order, moving a group
 * changes what covers what. Picture sits between the passes: it is built from the measured extent
 * and converts world metres to pixels for all that follows. The legend goes last, in a band below
 * the map, and uses the same palette as the drawing.
 */
#include "app/snap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "campaign/level_complete_mechs.h"
#include "campaign/return_cave_now_gp_left.h"
#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/waypoint_route.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace dw::runner {

namespace {

constexpr float kMargin = 20;   // metres around what is drawn
// Limit for the longer side of the map. It takes effect once that side passes 600 m, where 4
// pixels per metre would give more than 2400.
constexpr float kMaxPixels = 2400;

struct Palette {
  const char* walkable = "#e8f1dc";
  const char* solid = "#8c8c8c";
  const char* trigger = "#4a7fb5";
  const char* marker = "#f2b705";
  const char* route = "#9467bd";
  const char* item = "#17becf";
  const char* friendly = "#2ca02c";
  const char* hostile = "#d62728";
  const char* neutral = "#7f7f7f";
  const char* player = "#1f3fbf";
  const char* wolf = "#8c564b";
} kColor;

// Fixed decimals keep the text stable. A tiny negative such as -0.001 prints as "-0.00", which is
// folded into "0.00" so that both signs of nothing give the same bytes.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  return s;
}

// Replaces character by character in one pass, so the ampersand of a new entity is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c".
std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '&') o += "&amp;";
    else if (c == '"') o += "&quot;";
    else o += c;
  }
  return o;
}

// The order of the tests is a priority: a character without hit points is dead even if it still
// holds a target, and one in mid-attack is attacking rather than hunting. Without a
// CharacterDamage component it can't be reported dead. The words are also compared as text when
// characters are drawn and written as class names, so a renamed state must be changed there too.
const char* stateOf(const AI& ai) {
  if (auto* d = ai.object().component<CharacterDamage>(); d && d->hitPoints <= 0) return "dead";
  if (!ai.attackFinished) return "attacking";
  if (ai.pursueTarget || ai.target) return "hunting";
  if (ai.waypointGroup) return "patrolling";
  return "watching";
}

class Picture {
 public:
  // The larger side must be above zero, as it divides; the margin added by the caller sees to
  // that. A 100 by 200 m extent stays at 4 pixels per metre and gives 400 by 800 pixels, while one
  // 1000 m wide drops to 2.4.
  Picture(float minX, float minZ, float maxX, float maxZ) : minX_(minX), maxZ_(maxZ) {
    const float w = maxX - minX, h = maxZ - minZ;
    scale_ = std::min(4.0f, kMaxPixels / std::max(w, h));
    width_ = w * scale_;
    height_ = h * scale_;
  }
  double x(float wx) const { return (wx - minX_) * scale_; }
  // Z grows up the page but SVG y grows downwards, so the greatest Z lands on y = 0. With maxZ 180
  // and scale 4, Z 0 is drawn at y 720.
  double y(float wz) const { return (maxZ_ - wz) * scale_; }
  double len(float metres) const { return metres * scale_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float scale() const { return scale_; }

 private:
  float minX_, maxZ_, scale_ = 1, width_ = 0, height_ = 0;
};

}  // namespace

std::string snapSvg(const Engine& engine) {
  // Inactive objects and all that hangs under a root named "(prefabs)" are dropped once here, so
  // the loops below don't test for them again. The engine's order is kept and decides the order
  // within each group.
  std::vector<SceneObject*> objects;
  for (SceneObject* o : engine.allObjects())
    if (o->activeInHierarchy() && !(o->root()->parentPtr() == nullptr && o->root()->name() == "(prefabs)"))
      objects.push_back(o);

  // The extent: everything with a place that is drawn.
  float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
  // Widens the extent by a point, or by a square of half-side r around it. Points that are not
  // finite are skipped, because a single infinity would spoil the scale of the whole picture.
  auto grow = [&](Vec3 p, float r = 0) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
    minX = std::min(minX, p.x - r), maxX = std::max(maxX, p.x + r);
    minZ = std::min(minZ, p.z - r), maxZ = std::max(maxZ, p.z + r);
  };
  // Only enabled colliders, areas and AI, plus the tagged player and wolf, widen the extent.
  // Waypoints and attack ranges do not, so a far waypoint can't shrink the map.
  for (SceneObject* o : objects) {
    for (auto& c : o->components()) {
      if (!c->enabled()) continue;
      if (auto* col = dynamic_cast<Collider*>(c.get())) {
        Bounds b = col->bounds();
        grow(b.min), grow(b.max);
      } else if (auto* a = dynamic_cast<NavArea*>(c.get())) {
        if (a->points.size() >= 3) {
          for (Vec3 p : a->points) grow(o->transformPoint(p));
        } else {
          // Half of the larger side is used in both directions: a 10 by 4 m area reserves 5 m each
          // way, more than it needs in one of them.
          Vec3 sz = scale(a->size, o->lossyScale());
          grow(o->transformPoint(a->center), std::max(std::fabs(sz.x), std::fabs(sz.z)) / 2);
        }
      } else if (dynamic_cast<AI*>(c.get())) {
        grow(o->position());
      }
    }
    if (o->tag() == "Player" || o->tag() == "Controllable Wolf") grow(o->position());
  }
  // Still inverted means that nothing had a place; a 100 m square around the origin is used so
  // that the maths below has finite numbers.
  if (minX > maxX) minX = minZ = -50, maxX = maxZ = 50;
  // Edges are rounded outwards to whole tens after the margin: a least X of -37 goes to -57 and
  // then -60, a greatest X of 83 to 103 and then 110. Grid lines therefore fall exactly on the
  // borders.
  Picture pic(std::floor((minX - kMargin) / 10) * 10, std::floor((minZ - kMargin) / 10) * 10,
              std::ceil((maxX + kMargin) / 10) * 10, std::ceil((maxZ + kMargin) / 10) * 10);
  // These repeat the rounding passed to the constructor above and must change together with it, or
  // the grid would start off the map's edge.
  const float gx0 = std::floor((minX - kMargin) / 10) * 10, gz0 = std::floor((minZ - kMargin) / 10) * 10;
  const float gx1 = std::ceil((maxX + kMargin) / 10) * 10, gz1 = std::ceil((maxZ + kMargin) / 10) * 10;

  std::ostringstream s;
  constexpr double kLegendHeight = 100;  // a band under the map
  // The page is at least 640 wide so that a small map still leaves room for the legend's two
  // columns. The view box equals the page size, which makes one SVG unit one pixel.
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(std::max(pic.width(), 640.0f)) << "\" height=\""
    << num(pic.height() + kLegendHeight) << "\" viewBox=\"0 0 " << num(std::max(pic.width(), 640.0f)) << " "
    << num(pic.height() + kLegendHeight) << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbf7\"/>\n";

  // Grid: 10 m, 50 m darker and labelled.
  s << "<g id=\"grid\" stroke-width=\"0.5\">\n";
  // The small tolerance keeps the last line at the far edge if the repeated float steps end
  // slightly above it.
  for (float gx = gx0; gx <= gx1 + 0.01f; gx += 10) {
    // fmod keeps the sign of its first argument, so without fabs a line at -30 would give -30,
    // pass the test and be drawn as a 50 m line.
    bool major = std::fmod(std::fabs(gx), 50.0f) < 0.01f;
    s << "<line x1=\"" << num(pic.x(gx)) << "\" y1=\"0\" x2=\"" << num(pic.x(gx)) << "\" y2=\"" << num(pic.height())
      << "\" stroke=\"" << (major ? "#bbbbbb" : "#e4e4e4") << "\"/>\n";
    if (major) s << "<text x=\"" << num(pic.x(gx) + 2) << "\" y=\"12\" fill=\"#999\">x " << num(gx) << "</text>\n";
  }
  for (float gz = gz0; gz <= gz1 + 0.01f; gz += 10) {
    bool major = std::fmod(std::fabs(gz), 50.0f) < 0.01f;
    s << "<line x1=\"0\" y1=\"" << num(pic.y(gz)) << "\" x2=\"" << num(pic.width()) << "\" y2=\"" << num(pic.y(gz))
      << "\" stroke=\"" << (major ? "#bbbbbb" : "#e4e4e4") << "\"/>\n";
    if (major) s << "<text x=\"2\" y=\"" << num(pic.y(gz) - 2) << "\" fill=\"#999\">z " << num(gz) << "</text>\n";
  }
  s << "</g>\n";

  // Walkable areas.
  s << "<g id=\"walkable\" fill=\"" << kColor.walkable << "\" stroke=\"#c9dbb4\">\n";
  for (SceneObject* o : objects)
    if (auto* a = o->component<NavArea>(); a && a->enabled()) {
      // Same choice as in the extent pass: three or more points make an outline, fewer can't
      // enclose anything and the centre and size are used. Both places must agree, or an area
      // could be drawn outside the measured extent.
      if (a->points.size() >= 3) {
        s << "<polygon points=\"";
        for (Vec3 p : a->points) {
          Vec3 w = o->transformPoint(p);
          s << num(pic.x(w.x)) << "," << num(pic.y(w.z)) << " ";
        }
        s << "\"/>\n";
      } else {
        Vec3 c = o->transformPoint(a->center);
        Vec3 sz = scale(a->size, o->lossyScale());
        // An SVG rect is placed by its top left corner, which is the least X and the greatest Z.
        // The absolute values matter because a mirrored object has a negative scale, and SVG takes
        // no negative width or height.
        s << "<rect x=\"" << num(pic.x(c.x - std::fabs(sz.x) / 2)) << "\" y=\"" << num(pic.y(c.z + std::fabs(sz.z) / 2))
          << "\" width=\"" << num(pic.len(std::fabs(sz.x))) << "\" height=\"" << num(pic.len(std::fabs(sz.z)))
          << "\"/>\n";
      }
    }
  s << "</g>\n";

  // Colliders: solid footprints, then triggers (markers highlighted).
  auto shape = [&](const WorldShape& w, const std::string& style, const std::string& title) {
    // The title becomes the tooltip of the shape; an empty one leaves the element without any.
    std::string t = title.empty() ? "" : "<title>" + esc(title) + "</title>";
    switch (w.kind) {
      case WorldShape::Kind::Sphere:
        s << "<circle cx=\"" << num(pic.x(w.center.x)) << "\" cy=\"" << num(pic.y(w.center.z)) << "\" r=\""
          << num(pic.len(w.radius)) << "\" " << style << ">" << t << "</circle>\n";
        break;
      case WorldShape::Kind::Capsule:
        // A capsule is a thick line between its two end centres, as wide as its diameter. Round
        // caps supply the ends, and for an upright capsule, whose ends coincide from above, they
        // alone make the visible disc.
        s << "<line x1=\"" << num(pic.x(w.a.x)) << "\" y1=\"" << num(pic.y(w.a.z)) << "\" x2=\"" << num(pic.x(w.b.x))
          << "\" y2=\"" << num(pic.y(w.b.z)) << "\" stroke-linecap=\"round\" stroke-width=\""
          << num(pic.len(2 * w.radius)) << "\" " << style << ">" << t << "</line>\n";
        break;
      case WorldShape::Kind::Box: {
        // The footprint: the box's corners seen from above, as a convex ring.
        Vec3 ex = w.axis[0] * w.half.x, ez = w.axis[2] * w.half.z;
        // The corners run round the ring as (-,-), (+,-), (+,+), (-,+) along the box's own axes,
        // so a turned box gives a turned rectangle. Any order that jumps across would make the
        // outline cross itself.
        Vec3 corners[4] = {w.center - ex - ez, w.center + ex - ez, w.center + ex + ez, w.center - ex + ez};
        s << "<polygon points=\"";
        for (Vec3 p : corners) s << num(pic.x(p.x)) << "," << num(pic.y(p.z)) << " ";
        s << "\" " << style << ">" << t << "</polygon>\n";
        break;
      }
    }
  };
  s << "<g id=\"solids\">\n";
  // Objects with an AI and the player are left out because they get their own symbols later. A
  // capsule needs its colour as stroke, since a line has no inside to fill; the other shapes take
  // fill and outline.
  for (SceneObject* o : objects)
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->enabled() && !col->isTrigger &&
                                                          !o->component<AI>() && o->tag() != "Player")
        shape(col->worldShape(),
              col->worldShape().kind == WorldShape::Kind::Capsule
                  ? std::string("stroke=\"") + kColor.solid + "\" stroke-opacity=\"0.6\""
                  : std::string("fill=\"") + kColor.solid + "\" fill-opacity=\"0.35\" stroke=\"" + kColor.solid + "\"",
              o->path());
  s << "</g>\n<g id=\"triggers\">\n";
  for (SceneObject* o : objects) {
    // Either component marks all triggers of its object as a goal. A marker that is switched off
    // is missing from the list already, so a highlighted one is active.
    const bool marker = o->component<LevelComplete_Mechs>() || o->component<Return_Cave_Now_GP_Left>();
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->enabled() && col->isTrigger)
        shape(col->worldShape(),
              marker ? std::string("fill=\"") + kColor.marker + "\" fill-opacity=\"0.5\" stroke=\"" + kColor.marker +
                           "\" stroke-width=\"2\""
                     : std::string("fill=\"none\" stroke=\"") + kColor.trigger + "\" stroke-dasharray=\"4 3\"",
              o->path());
  }
  s << "</g>\n";

  // Patrol routes and their waypoints.
  s << "<g id=\"routes\" stroke=\"" << kColor.route << "\" fill=\"" << kColor.route << "\">\n";
  for (SceneObject* o : objects)
    if (auto* r = o->component<WaypointRoute>(); r && r->wayPoints.size() > 0) {
      std::ostringstream pts;
      // Counts the waypoints that still resolve to an object; empty references are skipped and
      // leave no gap in the outline.
      int n = 0;
      for (const ObjRef& w : r->wayPoints)
        if (SceneObject* p = w.get()) {
          pts << num(pic.x(p->position().x)) << "," << num(pic.y(p->position().z)) << " ";
          s << "<circle cx=\"" << num(pic.x(p->position().x)) << "\" cy=\"" << num(pic.y(p->position().z))
            << "\" r=\"2.5\"/>\n";
          ++n;
        }
      // A polygon closes itself, so the last waypoint is joined to the first: three waypoints give
      // three dots and three dashed edges. A single one gets its dot only.
      if (n > 1) s << "<polygon points=\"" << pts.str() << "\" fill=\"none\" stroke-dasharray=\"6 3\"/>\n";
    }
  s << "</g>\n";

  // Items to pick up: tagged "Usable" or named as pickups.
  s << "<g id=\"items\" fill=\"" << kColor.item << "\">\n";
  // Comparing rfind from position 0 with 0 is a "starts with" test. The tag "Wolf Meat" counts as
  // well. The symbol is a 6 pixel square turned about its own centre, so it stays readable at any
  // map scale.
  for (SceneObject* o : objects)
    if (o->tag() == "Usable" || o->tag() == "Wolf Meat" || o->name().rfind("Pickup_", 0) == 0)
      s << "<rect x=\"" << num(pic.x(o->position().x) - 3) << "\" y=\"" << num(pic.y(o->position().z) - 3)
        << "\" width=\"6\" height=\"6\" transform=\"rotate(45 " << num(pic.x(o->position().x)) << " "
        << num(pic.y(o->position().z)) << ")\"><title>" << esc(o->path()) << "</title></rect>\n";
  s << "</g>\n";

  // Characters.
  s << "<g id=\"characters\">\n";
  for (SceneObject* o : objects)
    if (auto* ai = o->component<AI>(); ai && ai->enabled()) {
      const char* colour = ai->factionNum == 2 ? kColor.hostile : ai->factionNum == 1 ? kColor.friendly : kColor.neutral;
      const char* state = stateOf(*ai);
      Vec3 p = o->position();
      const double cx = pic.x(p.x), cy = pic.y(p.z);
      s << "<g class=\"npc " << state << "\"><title>" << esc(o->path()) << " (" << state << ")</title>\n";
      // The range is in metres and grows with the map, unlike the symbols, which have fixed pixel
      // sizes: a range of 15 at 4 pixels per metre gives a radius of 60. The dead show neither
      // range nor target line.
      if (std::string(state) != "dead")
        s << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(pic.len(ai->attackRangeAmt))
          << "\" fill=\"" << colour << "\" fill-opacity=\"0.04\" stroke=\"" << colour
          << "\" stroke-opacity=\"0.3\" stroke-dasharray=\"2 4\"/>\n";
      if (SceneObject* t = ai->target.get(); t && std::string(state) != "dead")
        s << "<line x1=\"" << num(cx) << "\" y1=\"" << num(cy) << "\" x2=\"" << num(pic.x(t->position().x))
          << "\" y2=\"" << num(pic.y(t->position().z)) << "\" stroke=\"" << colour << "\" stroke-width=\"1.5\"/>\n";
      // The symbol repeats what the legend promises: a cross for dead, a white ring in the faction
      // colour for watching and patrolling, a filled dot for hunting and attacking.
      if (std::string(state) == "dead")
        s << "<path d=\"M" << num(cx - 4) << " " << num(cy - 4) << " L" << num(cx + 4) << " " << num(cy + 4) << " M"
          << num(cx - 4) << " " << num(cy + 4) << " L" << num(cx + 4) << " " << num(cy - 4) << "\" stroke=\""
          << colour << "\" stroke-width=\"2\"/>\n";
      else
        s << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"4\" fill=\""
          << (std::string(state) == "watching" || std::string(state) == "patrolling" ? "white" : colour)
          << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n";
      s << "</g>\n";
    }
  s << "</g>\n";

  // The player and the wolf, with where they look.
  auto body = [&](SceneObject& o, Vec3 look, const char* colour, const char* label) {
    Vec3 p = o.position();
    const double cx = pic.x(p.x), cy = pic.y(p.z);
    // Only the level part of the look counts, stretched to length 1 so that the line is 18 pixels
    // however steep the view: X 0.3 and Z 0.4 become 0.6 and 0.8, ending 10.8 right and 14.4 up. A
    // nearly vertical look is left unstretched, which avoids dividing by zero.
    float fl = std::sqrt(look.x * look.x + look.z * look.z);
    if (fl > 1e-4f) look = look * (1 / fl);
    s << "<g id=\"" << label << "\"><title>" << esc(o.path()) << "</title>\n<line x1=\"" << num(cx) << "\" y1=\""
      << num(cy) << "\" x2=\"" << num(cx + look.x * 18) << "\" y2=\"" << num(cy - look.z * 18) << "\" stroke=\""
      << colour << "\" stroke-width=\"2\"/>\n<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy)
      << "\" r=\"6\" fill=\"" << colour << "\"/>\n</g>\n";
  };
  // The player's line follows the camera, which can look elsewhere than the body faces; without a
  // camera the body's own forward is used.
  SceneObject* lookPivot = engine.find("Main Camera").get();
  for (SceneObject* o : objects) {
    // Only a player object at the top of the hierarchy is drawn, so children carrying the same tag
    // don't add further bodies with the same id.
    if (o->tag() == "Player" && o->parentPtr() == nullptr)
      body(*o, lookPivot ? lookPivot->forward() : o->forward(), kColor.player, "player");
    if (o->tag() == "Controllable Wolf") body(*o, o->forward(), kColor.wolf, "wolf");
  }

  // Legend and the moment.
  int level = 0;
  // The last handler in the list decides the level; without one it stays 0.
  for (SceneObject* o : objects)
    if (auto* g = o->component<Gameplay_Script_Handler>()) level = g->selectedLevel_Prefs;
  // The order decides the place: the first five entries fill the left column and the rest the
  // right one. The walkable swatch takes the outline colour of the areas, not their paler fill.
  struct Key {
    const char* colour;
    const char* text;
  } keys[] = {{kColor.player, "player (view)"},     {kColor.wolf, "wolf"},
              {kColor.hostile, "hostile: hunting/attacking (filled), watching/patrolling (ring), dead (x)"},
              {kColor.friendly, "friendly"},       {kColor.marker, "active goal / task marker"},
              {kColor.trigger, "trigger volume"},  {kColor.solid, "solid collider"},
              {kColor.route, "patrol route"},      {kColor.item, "item"},
              {"#c9dbb4", "walkable area"}};
  const double lx = 8, ly = pic.height() + 18;
  s << "<g id=\"legend\"><rect x=\"0\" y=\"" << num(pic.height()) << "\" width=\"100%\" height=\"" << num(kLegendHeight)
    << "\" fill=\"white\" stroke=\"#ccc\"/>\n";
  // snprintf cuts the text at 159 characters, so a very long scene name shortens the line instead
  // of overrunning the buffer.
  char moment[160];
  std::snprintf(moment, sizeof moment, "frame %lld  t=%.3fs  scene %s  level %d  (1 m = %.2f px)",
                static_cast<long long>(engine.frameCount()), engine.time(), engine.sceneName().c_str(), level,
                pic.scale());
  s << "<text x=\"" << num(lx) << "\" y=\"" << num(ly) << "\" font-weight=\"bold\">" << esc(moment) << "</text>\n";
  for (size_t i = 0; i < std::size(keys); ++i) {
    // Two columns: the long hostile entry spans the first.
    double y = ly + 16 + 15 * static_cast<double>(i < 5 ? i : i - 5);
    double x = i < 5 ? lx : lx + 470;
    s << "<rect x=\"" << num(x) << "\" y=\"" << num(y - 9) << "\" width=\"10\" height=\"10\" fill=\"" << keys[i].colour
      << "\"/><text x=\"" << num(x + 16) << "\" y=\"" << num(y) << "\">" << esc(keys[i].text) << "</text>\n";
  }
  s << "</g>\n</svg>\n";
  return s.str();
}

}  // namespace dw::runner
