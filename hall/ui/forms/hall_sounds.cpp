/*
 * Plays installation wave files without waiting and holds the per-run sound preference; while a
 * test hook is set, it gets the path and nothing is played.
 */
#include "hall_sounds.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include "zanvo/platform/paths.h"

namespace zanvo::ui {

namespace {

std::function<void(const QString&)>& SoundHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

SoundPreference& HallSoundPreference() {
  static SoundPreference preference;
  return preference;
}

// Set 2 gives "Game\dat\2.wav"; the path stays installation-relative until PlayHallSound resolves
// it.
QString SoundSetFile(int set) { return QStringLiteral("Game\\dat\\%1.wav").arg(set); }

void SetHallSoundHook(std::function<void(const QString&)> hook) { SoundHook() = std::move(hook); }

void PlayHallSound(const QString& winPath) {
  if (SoundHook()) {
    SoundHook()(winPath);
    return;
  }
  QString file = QString::fromStdString(InstallPath(winPath.toStdString()).string());
  if (!QFileInfo::exists(file)) return;
  // Owned by the application object and kept by nobody, so the connection below is what deletes it
  // once playing stops.
  auto* effect = new QSoundEffect(qApp);
  effect->setSource(QUrl::fromLocalFile(file));
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
    if (!effect->isPlaying()) effect->deleteLater();
  });
  effect->play();
}

}  // namespace zanvo::ui
