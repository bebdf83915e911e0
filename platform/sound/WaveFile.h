#pragma once
// RIFF/WAVE reader for uncompressed PCM (8-bit unsigned or 16-bit signed, 1 or 2 channels).
#include <QByteArray>
#include <QString>

struct TWave {
  int SampleRate = 0;
  int Channels = 0;
  int BitsPerSample = 0;
  QByteArray Data;  // interleaved frames, whole frames only
};

// False with a reason when the bytes are not a wave file this reader can play.
bool ParseWave(const QByteArray& bytes, TWave& out, QString* error = nullptr);
bool ReadWaveFile(const QString& path, TWave& out, QString* error = nullptr);
