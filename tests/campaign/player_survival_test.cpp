// The kit's hunger and thirst model behind the level setup's survival rates.
#include "campaign_fixture.h"
#include "platform/kit/player_status.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

// Thirst grows one point a second and full thirst hurts every half second, so at 60 frames a
// second the steps fall on 60 and 30 frames.
struct Player : CampaignWorld {
  PlayerStatus* status;
  Player() : CampaignWorld(0) {
    status = add<PlayerStatus>(*object("FPS Player"));
    status->usePlayerThirst = true;
    status->thirstInterval = 1;
    status->thirstDmgInterval = 0.5f;
    finish();
  }
};

}  // namespace

TEST(PlayerSurvival, FullThirstHurtsByTheAmountWhicheverItsSign) {
  for (float amount : {-3.0f, 3.0f}) {
    Player p;
    p.status->thirstDmgAmt = amount;
    p.status->changeThirst(99);
    // One frame short of the interval nothing may change. The 60th frame brings 99 to 100, and the
    // damage comes 30 frames after that: 100 - 3 = 97 for either sign.
    p.frames(59);
    EXPECT_EQ(p.status->thirstPoints, 99);
    p.frames(1);
    EXPECT_EQ(p.status->thirstPoints, 100);
    p.frames(29);
    EXPECT_EQ(p.status->hitPoints, 100);
    p.frames(1);
    EXPECT_EQ(p.status->hitPoints, 97);
  }
}

TEST(PlayerSurvival, PointsStayInRangeAndZeroIntervalsOrDeathStopTheClocks) {
  Player p;
  // The argument is a change, not a new value: 0 + 500 is cut to 100, then 100 - 500 to 0.
  p.status->changeThirst(500);
  EXPECT_EQ(p.status->thirstPoints, 100);
  p.status->changeThirst(-500);
  EXPECT_EQ(p.status->thirstPoints, 0);
  p.status->changeHunger(-1);
  EXPECT_EQ(p.status->hungerPoints, 0);
  // Hunger is off: its points never grow.
  p.frames(120);
  EXPECT_EQ(p.status->hungerPoints, 0);
  EXPECT_EQ(p.status->thirstPoints, 2);
  p.status->thirstInterval = 0;
  p.frames(120);
  EXPECT_EQ(p.status->thirstPoints, 2);
  // Death ends the damage.
  p.status->changeThirst(100);
  p.status->hitPoints = 2;
  // Four damage intervals pass, yet the points must end at exactly 0, not below.
  p.frames(120);
  EXPECT_TRUE(p.status->dead);
  EXPECT_EQ(p.status->hitPoints, 0);
}
