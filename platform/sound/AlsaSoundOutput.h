#pragma once
// Sound output through ALSA. Every call opens its own PCM handle on the device, so calls from
// different threads do not disturb each other. Failures are quiet: the call returns false.
#include <QString>

#include "platform/sound/SoundOutput.h"

class AlsaSoundOutput : public ISoundOutput {
 public:
  // device: an ALSA PCM name ("default", "null", "hw:0"); mixerCard: the mixer whose first
  // playback control takes the volume ("default", "hw:0"); programFolder: where relative sound
  // names are looked for first (then beside the program and in its installed data folder).
  explicit AlsaSoundOutput(QString device = QStringLiteral("default"),
                           QString mixerCard = QStringLiteral("default"),
                           QString programFolder = QString());
  bool PlayFile(const QString& name) override;
  bool PlayTone(int hz, int ms) override;
  bool SetVolume(uint16_t left, uint16_t right) override;

  // Plays a wave already in memory.
  bool PlayWave(const struct TWave& wave);

 private:
  QString device_;
  QString mixerCard_;
  QString programFolder_;
};
