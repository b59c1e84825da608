// "Save Login Info" on a desktop without a keychain service: the box says
// that only the name is kept, and the player is told why, once a run.
#include "hall_fixture.h"

namespace zanvo::testing {
namespace {

const QString kWhy = QStringLiteral("No keychain service available");

// A desktop whose store keeps nothing.
class NoKeychain : public MemorySecrets {
 public:
  void probe(std::function<void(const QString&)> done) override { done(kWhy); }
};

class KeychainNotice : public HallFixture {
 protected:
  void SetUp() override {
    HallFixture::SetUp();
    ui::SetSecretStore(&noKeychain_);
  }
  void saveName(const char* user) { ASSERT_TRUE(WriteSavedLogin(dir_ / "Game" / "dat" / "G1.dat", true, user, true)); }
  QCheckBox* box() { return login()->bsSkinCheckRadioBox_Log; }
  QStringList notices() const { return messages_.filter(kWhy); }

  NoKeychain noKeychain_;
};

TEST_F(KeychainNotice, ASavedNameWithoutAKeychainIsExplainedOnce) {
  saveName("alice");
  startHall();
  EXPECT_EQ(login()->Exit_ID->text(), "alice");
  EXPECT_TRUE(login()->Edit_PW->text().isEmpty());
  EXPECT_TRUE(box()->isChecked());
  EXPECT_EQ(box()->text(), "Save User Name");
  EXPECT_TRUE(box()->toolTip().contains(kWhy)) << box()->toolTip().toStdString();
  ASSERT_EQ(notices().size(), 1) << messages_.join("|").toStdString();
  EXPECT_TRUE(notices()[0].startsWith("Your password cannot be kept")) << notices()[0].toStdString();

  // Ticking the box again in the same run tells nothing new.
  box()->setChecked(false);
  box()->setChecked(true);
  EXPECT_EQ(notices().size(), 1);
}

TEST_F(KeychainNotice, TickingTheBoxTellsWhenNothingWasSaved) {
  startHall();
  EXPECT_FALSE(box()->isChecked());
  // Nothing to keep yet: the keychain is not asked, nothing is said.
  EXPECT_EQ(box()->text(), "Save Login Info");
  EXPECT_TRUE(notices().isEmpty());
  box()->setChecked(true);
  EXPECT_EQ(box()->text(), "Save User Name");
  EXPECT_EQ(notices().size(), 1) << messages_.join("|").toStdString();
}

TEST_F(KeychainNotice, AWorkingKeychainSaysNothing) {
  ui::SetSecretStore(&secrets_);
  saveName("alice");
  secrets_.values["alice"] = "secret";
  startHall();
  EXPECT_EQ(login()->Edit_PW->text(), "secret");
  EXPECT_EQ(box()->text(), "Save Login Info");
  EXPECT_TRUE(box()->toolTip().isEmpty());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

}  // namespace
}  // namespace zanvo::testing
