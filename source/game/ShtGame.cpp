#include "ShtGame.h"

#include "Bullet.h"
#include "Enemy.h"
#include "Main.h"
#include "Platform.h"
#include "Player.h"
#include "Scene.h"

namespace {

// The seven pools, one per family. Slot bytes are the largest class of each
// family on this platform (the enemy slots keep room to spare). A full pool
// makes AllocTask return null: the object is not built, and its maker carries
// on without it.
template <std::size_t SlotBytes, class... Family>
constexpr int CheckedSlot() {
  static_assert(((sizeof(Family) <= SlotBytes) && ...), "a class has outgrown its pool slot");
  static_assert(SlotBytes % alignof(CTask) == 0, "slots must keep tasks aligned");
  return static_cast<int>(SlotBytes);
}

constexpr int MyShipSlot =
    CheckedSlot<72, CMyShip, CAppearingMyShip, CNormalMyShip, CRevivalMyShip>();
constexpr int ShotSlot = CheckedSlot<56, CShot>();
constexpr int BeamSlot = CheckedSlot<56, CBeam>();
constexpr int SceneSlot = CheckedSlot<64, CScene, CTitle, CReady, CStage, CPause, CContinue,
                                      CGameOver, CWaning, CStageClear, CEnding>();
constexpr int BulletSlot = CheckedSlot<72, CDirBullet, CAimBullet, CSplitBullet, CSplitBulletA>();
constexpr int EffectSlot =
    CheckedSlot<80, CMyShipCrash, CEnemyCrash, CShotEffect, CAppearingEnemySquare>();
constexpr int EnemySlot =
    CheckedSlot<200, CSmallEnemy, CEnemyA1, CEnemyA2, CEnemyA3, CEnemyB1, CBigEnemy, CBigEnemyA1,
                CBigEnemyB1, CHig, CHig1, CHig2, CHig3>();

constexpr int MyShipSlots = 10;
constexpr int ShotSlots = 100;
constexpr int BeamSlots = 100;
constexpr int SceneSlots = 10;
constexpr int BulletSlots = 2000;
constexpr int EffectSlots = 2000;
constexpr int EnemySlots = 500;

// Each star layer is one field tall and tiles top to bottom; the far layer
// moves a pixel every fourth pass, the near one every pass.
constexpr int FieldHeight = 480;  // px: a layer's height
constexpr std::uint32_t StarLayerPassesPerPixel[CShtGame::StarLayers] = {4, 2, 1};  // far to near

constexpr int StartingLives = 3;
constexpr float NewShipX = 200;  // where a new game's ship flies in
constexpr float NewShipY = 425;

}  // namespace

// The parameters name a class and a member: nothing to parenthesise.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define DEFINE_POOLED_FAMILY(Family, List)                                                      \
  void* Family::operator new(std::size_t size) noexcept { return AllocTask(size, Game->List); } \
  void Family::operator delete(void* slot) { ReleaseTask(slot, Game->List); }

DEFINE_POOLED_FAMILY(CMyShip, MyShipList)
DEFINE_POOLED_FAMILY(CShot, ShotList)
DEFINE_POOLED_FAMILY(CBeam, BeamList)
DEFINE_POOLED_FAMILY(CScene, SceneList)
DEFINE_POOLED_FAMILY(CBullet, BulletList)
DEFINE_POOLED_FAMILY(CBullet2, BulletList)
DEFINE_POOLED_FAMILY(CEffect, EffectList)
DEFINE_POOLED_FAMILY(CEnemy, EnemyList)
// NOLINTEND(bugprone-macro-parentheses)

CEffect::CEffect(float x, float y) : CMover(Game->EffectList, x, y) {}

CShtGame::CShtGame() {
  Score = 0;
  EndingRequest = false;
  Lives = StartingLives;

  MyShipImage = LoadImageFile("data/image/MyShip.png");
  LoadImageFile("data/image/MyShip2.bmp");
  LoadImageDivided("data/image/mavu-btleffect051.png", 10, 10, 1, 120, 120, MyShipCrashImages);
  LoadImageDivided("data/image/mavu-btleffect061.png", 10, 10, 1, 120, 120, EnemyCrashImages);
  int unusedExplosion[10];
  LoadImageDivided("data/image/mavu-btleffect045.png", 10, 10, 1, 120, 120, unusedExplosion);
  LoadImageDivided("data/image/3.png", 32, 16, 2, 32, 32, ShotEffectImages);
  DirBulletImage = LoadImageFile("data/image/jewel2k-5.png");
  AimBulletImage = LoadImageFile("data/image/jewel2m-5.png");
  LoadImageFile("data/image/jewel2i-5.png");
  SplitBulletImage = LoadImageFile("data/image/jewel2o-5.png");
  LoadImageFile("data/image/jewel2o-2.png");
  LoadImageDivided("data/image/2.png", 20, 20, 1, 24, 24, SplitBulletAImages);
  LoadImageDivided("data/image/Actor6_0.png", 12, 3, 4, 32, 32, SmallEnemyImages);
  LoadImageDivided("data/image/Actor9.png", 12, 3, 4, 32, 32, BigEnemyA1Images);
  LoadImageDivided("data/image/Actor10.png", 12, 3, 4, 32, 32, EnemyB1Images);
  LoadImageDivided("data/image/Actor11.png", 12, 3, 4, 32, 32, BigEnemyB1Images);
  AppearingSquareImage = LoadImageFile("data/image/aes.png");
  BossImage = LoadImageFile("data/image/boss.png");
  ShotImage = LoadImageFile("data/image/jewel2a-4.png");
  BeamImage = LoadImageFile("data/image/beam.png");
  PanelImage = LoadImageFile("data/image/stg.png");
  StaffImage = LoadImageFile("data/image/staff.png");
  LoadSoundFile("data/sound/14.wav", 3);
  ExplosionSound = LoadSoundFile("data/sound/bang.wav", 3);
  MyShipCrashSound = LoadSoundFile("data/sound/bang2.wav", 3);
  // Loaded last, so that every earlier picture and sound keeps its number.
  StarLayerImages[0] = LoadImageFile("data/image/stars-far.png");
  StarLayerImages[1] = LoadImageFile("data/image/stars-mid.png");
  StarLayerImages[2] = LoadImageFile("data/image/stars-near.png");
  LogoImage = LoadImageFile("data/image/logo.png");

  MyShipList = new CTaskList(MyShipSlot, MyShipSlots);
  ShotList = new CTaskList(ShotSlot, ShotSlots);
  BeamList = new CTaskList(BeamSlot, BeamSlots);
  SceneList = new CTaskList(SceneSlot, SceneSlots);
  BulletList = new CTaskList(BulletSlot, BulletSlots);
  EffectList = new CTaskList(EffectSlot, EffectSlots);
  EnemyList = new CTaskList(EnemySlot, EnemySlots);
}

// The lists' slot blocks go back to the heap; the tasks in them own nothing.
CShtGame::~CShtGame() {
  for (CTaskList* list :
       {MyShipList, ShotList, BeamList, SceneList, BulletList, EffectList, EnemyList}) {
    delete list;
  }
}

void CShtGame::Move() {
  if (!Paused) {
    for (CTaskList* list : {BulletList, BeamList, EffectList, MyShipList, ShotList, EnemyList}) {
      MoveTaskList(list);
    }
  }
  MoveTaskList(SceneList);
  if (ReturnToTitle) {
    for (CTaskList* list :
         {BeamList, BulletList, EffectList, EnemyList, MyShipList, ShotList, SceneList}) {
      ClearTaskList(list);
    }
    // The ship and the boss clock of the game just ended must not outlive it.
    MyShip = nullptr;
    BossTime = 0;
    new CTitle();
    ReturnToTitle = false;
  }
  if (EndingRequest) {
    // The ending covers the whole field: a countdown, a game over or a pause
    // left running under it would be played blind or cut the ending short.
    DeleteScenesHiddenByTheEnding();
    new CEnding();
  }
}

void CShtGame::DeleteScenesHiddenByTheEnding() {
  // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): a ring has no null links
  for (CTask* t = SceneList->ActiveHead->Next; t != SceneList->ActiveHead; t = t->Next) {
    if (dynamic_cast<CContinue*>(t) != nullptr || dynamic_cast<CGameOver*>(t) != nullptr ||
        dynamic_cast<CPause*>(t) != nullptr) {
      DeleteTaskInWalk(t);
    }
  }
}

void CShtGame::DrawStarfield() const {
  // The pass count wraps to negative; as unsigned it keeps counting up.
  const auto pass = static_cast<std::uint32_t>(FrameNumber);
  for (int i = 0; i < StarLayers; i++) {
    const int y = static_cast<int>(pass / StarLayerPassesPerPixel[i] % FieldHeight);
    DrawImage(0, y - FieldHeight, StarLayerImages[i]);
    DrawImage(0, y, StarLayerImages[i]);
  }
}

void CShtGame::Draw() {
  DrawStarfield();
  for (CTaskList* list :
       {EffectList, ShotList, BeamList, MyShipList, BulletList, EnemyList, SceneList}) {
    DrawTaskList(list);
  }
  DrawImage(500, 0, PanelImage);
  DrawTextFormatted(550, 30, ColorOf(0, 0, 0), "%d：点", Score);
  DrawTextFormatted(500, 170, ColorOf(0, 0, 0), "残機数：%d", Lives);
  for (int i = 0; i < Lives; i++) DrawImage(500 + 32 * i, 200, MyShipImage);
  if (BossTime != 0) DrawTextFormatted(450, 0, ColorOf(255, 255, 255), "%d", BossTime);
}

void CShtGame::StartNewGame() {
  Score = 0;
  Lives = StartingLives;
  MyShip = new CAppearingMyShip(NewShipX, NewShipY);
  new CReady();
}
