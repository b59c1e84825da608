#pragma once
// The hall's sounds: the player's sound preference (chosen in the profile
// dialog) and the player that every hall sound goes through.
#include <QString>
#include <functional>

namespace zanvo::ui {

// Not stored: every run starts with sound on and set 1 (the profile dialog
// resets it when it is created). Set 0 means off, 1 and 2 the sound sets.
struct SoundPreference {
  bool soundOn = true;
  int soundSet = 1;
};
SoundPreference& HallSoundPreference();
// True while the player wants the hall's sounds.
inline bool HallSoundsOn() { return HallSoundPreference().soundOn; }
// The chosen set's own sound, "Game\dat\<set>.wav" (a private message, the
// preview).
QString SoundSetFile(int set);

// Plays an installation wave file ("Game\dat\1.wav") without waiting.
void PlayHallSound(const QString& winPath);
// Tests record the sounds instead ({} restores playing).
void SetHallSoundHook(std::function<void(const QString&)> hook);

}  // namespace zanvo::ui
