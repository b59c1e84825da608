#pragma once
// The chess program's sound effects - a move, a capture, check, the game's
// start and end, little time left - played through Qt Multimedia from the
// "sounds" folder beside the program while the hall's sound option is on.
// Without an audio output, or without the files, it stays silent.
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QSoundEffect;

namespace zanvo::chessfe {

class GameSounds : public QObject {
  Q_OBJECT

 public:
  enum Sound { Move, Capture, Check, GameStart, GameEnd, LowTime, kSoundCount };

  explicit GameSounds(QObject* parent = nullptr);

  // The hall's sound option (GAME_SETUP and GAME_OPTIONS option 1).
  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

  // Starts the sound and returns at once; nothing when switched off.
  void play(Sound sound);

  // Tests see which sounds would play instead of hearing them.
  void setPlayHook(std::function<void(Sound)> hook) { hook_ = std::move(hook); }

  static QString fileName(Sound sound);

 private:
  bool enabled_ = true;
  bool probed_ = false;  // the audio output and the files were looked for
  std::array<QSoundEffect*, kSoundCount> effects_{};
  std::function<void(Sound)> hook_;
};

}  // namespace zanvo::chessfe
