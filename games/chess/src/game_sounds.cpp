/*
 * Plays the six game sounds from WAV files in a "sounds" folder beside the executable. play()
 * loads the files lazily, on the first call that gets past the enabled check and the test hook.
 * Missing files, or a machine with no audio output, leave their slots null for good, so those
 * sounds stay silent.
 */
#include "game_sounds.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace zanvo::chessfe {

GameSounds::GameSounds(QObject* parent) : QObject(parent) {}

QString GameSounds::fileName(Sound sound) {
  // Indexed in the order of the Sound enum, so fileName(Capture) gives "capture.wav".
  static const char* const kNames[kSoundCount] = {"move", "capture", "check", "start", "end", "lowtime"};
  return QString::fromLatin1(kNames[sound]) + QStringLiteral(".wav");
}

void GameSounds::play(Sound sound) {
  if (!enabled_ || sound < 0 || sound >= kSoundCount) return;
  if (hook_) {
    hook_(sound);
    return;
  }
  if (!probed_) {
    // Looked for once, when the first sound is due: a machine without an
    // audio output plays nothing rather than waiting on one.
    probed_ = true;
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/sounds"));
    for (int s = 0; s < kSoundCount; ++s) {
      const QString path = folder.filePath(fileName(static_cast<Sound>(s)));
      if (!QFileInfo::exists(path)) continue;
      auto* effect = new QSoundEffect(this);
      effect->setSource(QUrl::fromLocalFile(path));
      effects_[static_cast<size_t>(s)] = effect;
    }
  }
  if (QSoundEffect* effect = effects_[static_cast<size_t>(sound)]) {
    // Stopping first makes a repeat of a sound already playing start again from the beginning.
    effect->stop();
    effect->play();
  }
}

}  // namespace zanvo::chessfe
