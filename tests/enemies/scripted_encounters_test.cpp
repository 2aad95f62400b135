// Scripted zombie encounters on a small world with the character
// controllers in it.
#include <gtest/gtest.h>

#include "../campaign/campaign_fixture.h"
#include "campaign/level_complete_mechs.h"
#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_levels.h"
#include "enemies/ai.h"
#include "enemies/scripted_encounters.h"
#include "platform/animation.h"
#include "platform/kit/path_follower.h"
#include "platform/kit/waypoint_route.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/screen_marker.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

// Sets up the scene parts the encounters share while the scene is still being built. A test adds
// its own objects and scripts, fills their fields and then calls finish() before it runs the first
// frame.
struct EncounterWorld : CampaignWorld {
  SceneObject* player;
  SphereCollider* playerBody;
  Objective_levels* objL;
  SceneObject* camera;
  SceneObject* canvasChild;
  SceneObject* gp1;

  explicit EncounterWorld(int level) : CampaignWorld(level) {
    add<NavArea>(*object("Ground"))->size = {400, 1, 400};
    player = object("FPS Player");
    player->setTag("Player");
    // The tag sits on the root and the collider on an untagged child. That tells a script that
    // checks the collider's own object from one that looks up to the root.
    playerBody = add<SphereCollider>(*object("Body", player));
    objL = add<Objective_levels>(*object("Objectives"));
    gsh->objL = objL;
    camera = object("Main Camera");
    // This is the panel below the canvas, not the canvas itself. The tests check that the panel is
    // hidden and reach the canvas through its parent.
    canvasChild = object("Panel", object("Canvas_Objective"));
    gp1 = object("GP_1");
    gsh->gp_1 = gp1;
    SceneObject* goals = object("Goals");
    // The goals start inactive so that a test can see one being switched on, as goal 5 is in level
    // 6.
    for (int i = 0; i < 8; ++i) gsh->levelCompleteTrigger.push_back(object("Goal_" + std::to_string(i), goals, false));
  }
  // The position is set while the scene is being built and is local to the parent, so a parent
  // away from the origin would shift the character.
  AI* npc(const std::string& name, Vec3 pos, SceneObject* parent = nullptr) {
    SceneObject* o = object(name, parent);
    o->setLocalPosition(pos);
    add<CapsuleCollider>(*o);
    add<NavAgent>(*o);
    return add<AI>(*o);
  }
  // Returns the collider of an untagged child, with the tag on the root as for the player. A
  // script that reads the root's tag can thus be shown a visitor that is not the player.
  Collider& body(const std::string& name, const std::string& tag) {
    SceneObject* o = object(name);
    o->setTag(tag);
    return *add<SphereCollider>(*object("Part", o));
  }
  // Assumes 60 frames to the second. Adding 0.5 before the cast rounds to the nearest frame, so a
  // product just below a whole number does not lose one: 2.4 s gives 144 frames.
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  // Both vectors have length 1, so the dot product is the cosine of the angle between them. Above
  // 0.9999 means within about 0.8 degrees.
  bool facing(SceneObject* who, Vec3 p) { return dot(who->forward(), (p - who->position()).normalized()) > 0.9999f; }
};

// Each exit of the player makes the zombie a hunter again and holds the
// camera on it for 3 s from that exit; only the player's own collider counts.
TEST(LeavingPlayer, EachExitRestartsTheHunterAndTheHold) {
  EncounterWorld w(4);
  AI* z = w.npc("Zombie", {10, 0, 10});
  auto* t = w.add<PlayerCollided_DetectedZombie>(*w.object("Zone"));
  t->fpsPlayerCamera = w.camera;
  t->zombie = &z->object();
  SceneObject* tagged = w.object("Tagged");
  tagged->setTag("Player");
  // Here the tag and the collider are on the same object, which is what the script accepts.
  auto* own = w.add<SphereCollider>(*tagged);
  w.finish();
  w.frames(1);
  t->onTriggerExit(*w.playerBody);  // tagged only on its root: not the player's own collider
  EXPECT_FALSE(t->startLookingAt);
  t->onTriggerExit(*own);
  EXPECT_TRUE(t->startLookingAt);
  EXPECT_TRUE(z->huntPlayer);
  EXPECT_FLOAT_EQ(z->shootRange, 2);
  EXPECT_FLOAT_EQ(z->runSpeed, 1.5f);
  EXPECT_FLOAT_EQ(z->walkSpeed, 0.5f);
  EXPECT_TRUE(z->enabled());
  w.seconds(2);
  // The values of the first exit are spoiled by hand, so only a second full run of the exit code
  // can bring them back.
  z->huntPlayer = false;
  z->shootRange = 15;
  t->onTriggerExit(*own);
  EXPECT_TRUE(z->huntPlayer);
  EXPECT_FLOAT_EQ(z->shootRange, 2);
  w.seconds(1.5);  // 3.5 s after the first exit, 1.5 s after the second
  EXPECT_TRUE(t->startLookingAt);
  // The camera is turned away in the middle of the hold. One frame has to turn it back, which
  // shows that the aim is renewed during the hold and not set just once.
  w.camera->setEulerAngles({0, 0, 0});
  w.frames(1);
  EXPECT_TRUE(w.facing(w.camera, z->object().position()));
  // With the single frame above, this makes 90 + 1 + 90 = 181 frames since the second exit, one
  // past the 180 of a 3 s hold.
  w.seconds(1.5);
  EXPECT_FALSE(t->startLookingAt);
}

// The examined zombie: the button within 4 m stays when the player walks
// away; pressed, the zombie stops, plays "crazy" for its length, dies, and
// the button never comes back.
TEST(ExaminedZombie, ButtonThenCrazyThenDeath) {
  EncounterWorld w(6);
  SceneObject* zombie = w.object("Zombie");
  zombie->setLocalPosition({0, 0, 20});
  auto* anim = w.add<Animation>(*zombie);
  // The animation keeps pointers to these clips, so they are static and outlive it. Their lengths,
  // 2.5 s and 1 s, set the times checked below.
  static const ClipInfo crazy{"crazy", 2.5f}, die{"die", 1};
  anim->clips = {&crazy, &die};
  // With automatic play off, a playing "crazy" can only come from the button.
  anim->playAutomatically = false;
  SceneObject* path = w.object("Path");
  w.object("P0", path)->setLocalPosition({0, 0, 40});
  auto* follower = w.add<PathFollower>(*zombie);
  follower->path = path;
  auto* z = w.add<InteractWith_Zombie>(*zombie);
  SceneObject* button = w.object("Interact", nullptr, false);
  z->fpsPlayer = w.player;
  z->interactButton = button;
  z->gsh = w.gsh;
  w.finish();
  w.frames(1);
  // The test sets no objL on the script, so the script must have found it by itself when it
  // started.
  EXPECT_EQ(z->objL.get(), w.objL);
  EXPECT_GT(zombie->position().z, 20);  // walking its path
  // The distance is taken from where the zombie is now, because it is still walking. Exactly 4 m
  // is out of range.
  w.player->setPosition(zombie->position() + Vec3{4, 0, 0});
  w.frames(1);
  EXPECT_FALSE(button->activeSelf());
  // The zombie walks along z while the player stands off along x. From 3.9 m it could walk almost
  // 0.89 m before the distance reached 4 m, so two frames of walking do not spoil the check.
  w.player->setPosition(zombie->position() + Vec3{3.9f, 0, 0});
  w.frames(2);
  EXPECT_TRUE(button->activeSelf());
  w.player->setPosition({0, 0, -50});
  w.frames(1);
  EXPECT_TRUE(button->activeSelf());
  w.player->setPosition(zombie->position() + Vec3{2, 0, 0});
  w.frames(1);
  z->interactwithZombie_Button_Mechs();
  // Taken right after the press and compared exactly later, so even one more step along the path
  // would fail the test.
  const Vec3 stoppedAt = zombie->position();
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(w.canvasChild->activeSelf());
  EXPECT_FALSE(w.gp1->activeSelf());
  EXPECT_TRUE(anim->IsPlaying("crazy"));
  // 144 frames, still short of the 150 that the 2.5 s clip lasts. The 9 frames added below bring
  // it to 153.
  w.seconds(2.4);
  EXPECT_EQ(zombie->position(), stoppedAt);
  EXPECT_FALSE(w.gsh->levelCompleteTrigger[5]->activeSelf());
  w.seconds(0.15);
  EXPECT_TRUE(z->disable);
  EXPECT_FALSE(z->interacted);
  EXPECT_TRUE(anim->IsPlaying("die"));
  EXPECT_TRUE(w.gsh->levelCompleteTrigger[5]->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  EXPECT_TRUE(w.gp1->activeSelf());
  // The player was left 2 m from the zombie, so distance alone would show the button again.
  w.seconds(1);
  EXPECT_FALSE(button->activeSelf());
}

// The buffalo let loose: the copy at the spawn area keeps the buffalo's scene
// settings; the route, the camera turn and the restart are the buffalo's own.
TEST(ReleasedBuffalo, CopyKeepsItsSettings) {
  EncounterWorld w(6);
  AI* buffalo = w.npc("Buffalo Animal", {75, 0, 85});
  // A setting made in the scene, which the copy has to carry over.
  buffalo->walkSpeed = 1.25f;
  buffalo->object().setActive(true);
  SceneObject* routeObj = w.object("Route_5");
  w.object("W0", routeObj)->setLocalPosition({60, 0, 60});
  auto* route = w.add<WaypointRoute>(*routeObj);
  SceneObject* area = w.object("SpawnArea");
  area->setLocalPosition({5, 0, 30});
  SceneObject* changeWeapon = w.object("ChangeWeapon");
  auto* weaponAnim = w.add<Animator>(*changeWeapon);
  // Starts disabled so that the end of the sequence can be seen switching it on.
  weaponAnim->setEnabled(false);
  w.gsh->change_weapon = changeWeapon;
  SceneObject* spot = w.object("ZombieGone");
  spot->setLocalPosition({0, 0, 30});
  auto* gone = w.add<InteractWith_ZombieGone>(*spot);
  gone->fpsPlayer = w.player;
  gone->FpsCamera = w.camera;
  gone->buffaloToSpawn = &buffalo->object();
  gone->spawnArea = area;
  gone->wp5 = route;
  gone->objL = w.objL;
  w.finish();
  // The test does not set canvasObject. The script has to find the canvas itself, and has done so
  // once these 2.1 s are over.
  w.seconds(2.1);
  EXPECT_EQ(gone->canvasObject.get(), w.canvasChild->parentPtr());
  // 3.5 m from the spot at z = 30, near enough to start the sequence.
  w.player->setPosition({0, 0, 26.5f});
  w.frames(1);
  EXPECT_TRUE(gone->inCoroutine);
  EXPECT_FALSE(w.canvasChild->activeSelf());
  // A copy bears the name of its source with "(Clone)" added, which tells it from the buffalo. The
  // assertion below ends the test before a null copy could be used.
  SceneObject* copy = w.engine->find("Buffalo Animal(Clone)").get();
  ASSERT_NE(copy, nullptr);
  EXPECT_LT(distance(copy->position(), area->position()), 1e-4f);
  AI* copyAi = copy->component<AI>();
  EXPECT_FLOAT_EQ(copyAi->walkSpeed, 1.25f);
  // About 2 s into the sequence the two animals differ: the buffalo has the route but is switched
  // off, while the copy has no route and is running.
  w.seconds(2.05);
  EXPECT_EQ(buffalo->waypointGroup.get(), route);
  EXPECT_FALSE(copyAi->waypointGroup);
  EXPECT_FALSE(buffalo->enabled());
  EXPECT_TRUE(copyAi->enabled());
  w.seconds(1);
  EXPECT_TRUE(buffalo->enabled());
  EXPECT_TRUE(weaponAnim->enabled());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  // The player now stands on the spot itself, and the objective must still not advance a second
  // time.
  w.player->setPosition({0, 0, 30});
  w.frames(5);
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
}

// The follower: walk within 10 m, run beyond, no order at exactly 10 m or
// while the player is inside its trigger; the order resumes on leaving.
TEST(Follower, SpeedByDistanceAndWaitsWithThePlayer) {
  EncounterWorld w(22);
  AI* npc = w.npc("Follower", {0, 0, 0});
  // Walking and running get clearly different speeds, so speedAmt alone tells which order was
  // given.
  npc->walkSpeed = 1;
  npc->runSpeed = 6;
  SceneObject* point = w.object("FollowPoint");
  point->setLocalPosition({0, 0, 30});
  auto* f = w.add<Keep_Following_Player_Now>(npc->object());
  f->location_to_follow = point;
  f->Player_Position = w.player;
  Collider& zombie = w.body("Zombie", "Enemy");
  w.finish();
  w.frames(2);
  struct Case {
    float playerZ;
    float speed;  // speedAmt after the frame; 0: no order (left at the sentinel)
  };
  // The follower stands at the origin, so the distance is the size of playerZ: 9.99 m walks, 10.01
  // m runs, and exactly 10 m gives no order.
  const Case cases[] = {{-5, 1}, {-9.99f, 1}, {-10, 0}, {-10.01f, 6}, {-40, 6}};
  for (const Case& c : cases) {
    // The follower heads for its point between cases. Without this reset the distances near 10 m
    // would no longer be exact.
    npc->object().setPosition({0, 0, 0});
    w.player->setPosition({0, 0, c.playerZ});
    // -7 is neither speed, so finding it unchanged after the frame proves that no order was given.
    npc->speedAmt = -7;
    w.frames(1);
    EXPECT_FLOAT_EQ(npc->speedAmt, c.speed == 0 ? -7 : c.speed) << c.playerZ;
  }
  w.player->setPosition({0, 0, -5});
  f->onTriggerEnter(zombie);
  EXPECT_FALSE(f->in_position);
  // This collider is tagged only on its root, and that is enough here.
  f->onTriggerEnter(*w.playerBody);
  EXPECT_TRUE(f->in_position);
  // The player is 5 m away, where the follower would walk, so only the trigger can explain three
  // frames without an order.
  npc->speedAmt = -7;
  w.frames(3);
  EXPECT_FLOAT_EQ(npc->speedAmt, -7);
  f->onTriggerExit(*w.playerBody);
  w.frames(1);
  EXPECT_FLOAT_EQ(npc->speedAmt, 1);
}

// The wolf's body: within 5 m the objective advances once and the pick-up
// button shows; picked up, 6 s of carrying, then the burial ground.
TEST(WolfBody, PickUpThenBurialGround) {
  EncounterWorld w(31);
  SceneObject* bodyObj = w.object("Wolf Body");
  bodyObj->setLocalPosition({0, 0, 20});
  // Eight parts are needed because the mesh is on the child at index 7. The script gets no
  // reference to it and has to reach it through the body.
  for (int i = 0; i < 8; ++i) w.object("Part_" + std::to_string(i), bodyObj);
  auto* mesh = w.add<SkinnedMeshRenderer>(*bodyObj->child(7));
  auto* c = w.add<ZombieRagdoll_Closer>(*bodyObj);
  SceneObject* carry = w.object("Carry", nullptr, false);
  SceneObject* button = w.object("PickUp", nullptr, false);
  SceneObject* ground = w.object("Burial Ground", nullptr, false);
  SceneObject* paws = w.object("Paws");
  c->fpsPlayer = w.player;
  c->wolfPickUp = carry;
  c->interactWolfPickUp_Button = button;
  c->burialGround = ground;
  c->paws = paws;
  c->gsh = w.gsh;
  w.finish();
  // Exactly 5 m from the body, which is out of range. At z = 15.01 the distance is 4.99 m and
  // counts.
  w.player->setPosition({0, 0, 15});
  w.frames(2);
  EXPECT_FALSE(button->activeSelf());
  w.player->setPosition({0, 0, 15.01f});
  // Three frames in range must still advance the objective by one only.
  w.frames(3);
  EXPECT_TRUE(button->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 1);
  c->wolfPickUp_button_interacted();
  // The second press must not start a second carry. If it did, the objective could end at 3
  // instead of 2.
  c->wolfPickUp_button_interacted();
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(mesh->enabled());
  EXPECT_TRUE(carry->activeSelf());
  // 357 frames, just under the 360 of a 6 s carry. The next 6 take it past the end.
  w.seconds(5.95);
  EXPECT_TRUE(carry->activeSelf());
  w.seconds(0.1);
  EXPECT_FALSE(carry->activeSelf());
  EXPECT_TRUE(ground->activeSelf());
  EXPECT_FALSE(paws->activeSelf());
  EXPECT_EQ(w.objL->currentObjective_Number, 2);
  EXPECT_FALSE(bodyObj->activeSelf());
}

// The ambush: only the controllable wolf (tag on its root), once; the
// zombies hunt it at once, the fade after 4 s, the level ends 2 s later.
TEST(WolfAmbush, FourThenTwoSecondsToTheEnd) {
  EncounterWorld w(25);
  SceneObject* zombies = w.object("Ambush");
  AI* z1 = w.npc("Zombie_1", {0, 0, 30}, zombies);
  AI* z2 = w.npc("Zombie_2", {3, 0, 30}, zombies);
  auto* lmhs = w.add<Level_Mech_Handler_Script>(*w.object("Level Setup"));
  SceneObject* wolf = w.object("Wolf");
  wolf->setTag("Controllable Wolf");
  auto* wolfPart = w.add<SphereCollider>(*w.object("Head", wolf));
  lmhs->wolf = wolf;
  w.gsh->lmhs = lmhs;
  SceneObject* goal = w.object("Goal");
  goal->setLocalPosition({200, 0, 200});
  auto* lcms = w.add<LevelComplete_Mechs>(*goal);
  lcms->gsh = w.gsh;
  SceneObject* fade = w.object("Fade", nullptr, false);
  SceneObject* dogCam = w.object("Wolf Camera");
  SceneObject* target = w.object("Target");
  target->setLocalPosition({0, 0, 30});
  auto* t = w.add<ZombieTrigger_FadeEffect>(*w.object("AmbushTrigger"));
  t->fadeInEffect = fade;
  t->lookingAt_Target = target;
  t->dogCamera = dogCam;
  t->zombieParent = zombies;
  t->gsh = w.gsh;
  t->lcms = lcms;
  w.finish();
  w.frames(1);
  // The player's body must leave the trigger unused, or the wolf could no longer set it off.
  t->onTriggerEnter(*w.playerBody);
  EXPECT_FALSE(t->once);
  t->onTriggerEnter(*wolfPart);
  t->onTriggerEnter(*wolfPart);
  EXPECT_TRUE(w.facing(dogCam, target->position()));
  // No frame has passed since the wolf entered, so the orders were given within the call itself,
  // to both children of the parent.
  for (AI* z : {z1, z2}) {
    EXPECT_TRUE(z->huntControllableWolf);
    EXPECT_FLOAT_EQ(z->runSpeed, 2.5f);
    EXPECT_FLOAT_EQ(z->walkSpeed, 1.5f);
  }
  // The waits add up to 237, 243, 357 and 363 frames. They lie just before and just after the fade
  // at 240 and the end at 360.
  w.seconds(3.95);
  EXPECT_FALSE(fade->activeSelf());
  w.seconds(0.1);
  EXPECT_TRUE(fade->activeSelf());
  w.seconds(1.9);
  EXPECT_TRUE(zombies->activeSelf());
  w.seconds(0.1);
  EXPECT_FALSE(zombies->activeSelf());
  EXPECT_FALSE(wolf->activeSelf());
  EXPECT_FALSE(fade->activeSelf());
}

}  // namespace
