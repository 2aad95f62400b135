// One frame of the player: the input mapping, the motor, the touch look and
// the camera kick, with the sights, the weapon in hand and the use action, as
// the gameplay scenes set them up. The player walks on the stick while the
// look pad turns the view, so he circles among 12 trees (box colliders his
// moves are tested against) and every frame moves, turns and places the
// camera. Each iteration is one engine frame of a world that holds only the
// player and the trees, so the physics world's own per-step work stays small.
#include <memory>

#include "bench.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "controls/rotate_camera.h"
#include "platform/animation.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/player_status.h"
#include "platform/kit/sights.h"
#include "platform/kit/touch_stick.h"
#include "platform/kit/use_action.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapons.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace {

using namespace dw;

constexpr int kWarmUpFrames = 120;

struct PlayerWorld {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();

  PlayerWorld() {
    Engine& e = *engine;
    e.makeCurrent();
    e.setFrameTime(1.0 / 60.0);
    e.beginConstruction();
    for (int i = 0; i < 12; ++i) {
      SceneObject* tree = e.constructObject("Tree", nullptr, true);
      tree->setLocalPosition({static_cast<float>(i % 4) * 8 - 12, 2, static_cast<float>(i / 4) * 8 - 8});
      add<BoxCollider>(*tree)->size = {0.6f, 4, 0.6f};
    }
    SceneObject* stickObj = e.constructObject("MoveStick", nullptr, true);
    auto* stick = add<TouchStickInput>(*stickObj);
    SceneObject* padObj = e.constructObject("TouchArea", nullptr, true);
    auto* pad = add<TouchStickInput>(*padObj);
    pad->horizontalAxis = "Horizontal_Touch";
    pad->verticalAxis = "Vertical_Touch";

    SceneObject* rig = e.constructObject("Main Camera", nullptr, true);
    rig->setLocalPosition({4, 1.7f, 4});
    SceneObject* cam = e.constructObject("Camera", rig, true);
    cam->setTag("MainCamera");

    SceneObject* body = e.constructObject("FPS Player", nullptr, true);
    body->setTag("Player");
    body->setLayer(11);
    body->setLocalPosition({4, 1, 4});
    add<PlayerStatus>(*body);
    auto* ic = add<InputControl>(*body);
    ic->joystickValue = Ref<TouchStickInput>(stick);
    ic->using_joyStick = true;
    auto* motor = add<PlayerMotor>(*body);
    motor->lookObj = rig->ref();
    add<CharacterController>(*body)->radius = 0.4f;
    add<SightsControl>(*body);
    auto* inv = add<WeaponInventory>(*body);
    inv->cameraObj = cam->ref();
    add<UseAction>(*body)->cameraObj = cam->ref();
    SceneObject* gunObj = e.constructObject("M4", body, true);
    auto* gun = add<WeaponState>(*gunObj);
    gun->haveWeapon = true;
    inv->weaponOrder = {Ref<WeaponState>(), Ref<WeaponState>(gun)};

    auto* look = add<RotateCamera>(*rig);
    look->OriginTransform = rig->ref();
    ic->rc = Ref<RotateCamera>(look);
    add<Camera>(*cam);
    add<Animation>(*cam)->playAutomatically = false;
    auto* kick = add<CameraKick>(*cam);
    kick->playerObj = body->ref();
    kick->weaponObj = body->ref();
    kick->dampOriginY = 0.7f;
    e.endConstruction();

    // Full forward, turning 60 degrees a second: a circle of about 4 m radius.
    stick->drag(0, 0.6f);
    pad->drag(24, 0);
    for (int f = 0; f < kWarmUpFrames; ++f) e.frame();
  }
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
};

std::unique_ptr<PlayerWorld> g_world;

void playerFrame(benchmark::State& state) {
  PlayerWorld& w = *g_world;
  w.engine->makeCurrent();
  for (auto _ : state) w.engine->frame();
}

}  // namespace

namespace bench {

Suite playerSuite() {
  Suite s;
  s.prepare = [] { g_world = std::make_unique<PlayerWorld>(); };
  s.registerBenchmarks = [] {
    benchmark::RegisterBenchmark("player_frame", playerFrame)->Repetitions(5)->Unit(benchmark::kMicrosecond);
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    out.emplace_back("player_frame_us", r.ns("player_frame") / 1e3, "us", 2);
  };
  return s;
}

}  // namespace bench
