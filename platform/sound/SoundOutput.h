#pragma once
// Sound playback: wave files by name, a volume for the output device and a plain tone that
// stands in for the PC speaker. Calls block until the sound has ended; each call is
// independent, so the siren thread and the speaker thread may play at the same time.
#include <QString>
#include <cstdint>

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Plays a wave file to its end. A relative name ("sounds/sirena.wav") is taken from the
  // program folder. A file that cannot be read is replaced by a short default sound.
  // False when the file itself was not played (missing, unreadable, no device).
  virtual bool PlayFile(const QString& name) = 0;
  // A sine tone of hz for ms milliseconds.
  virtual bool PlayTone(int hz, int ms) = 0;
  // Volume of the first output device, 0..65535 per channel.
  virtual bool SetVolume(uint16_t left, uint16_t right) = 0;
};
