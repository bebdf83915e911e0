#include "platform/sound/WaveFile.h"

#include <QFile>
#include <cstring>

namespace {

uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint16_t le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(u[0] | u[1] << 8);
}

bool fail(QString* error, const char* text) {
  if (error) *error = QString::fromUtf8(text);
  return false;
}

}  // namespace

bool ParseWave(const QByteArray& bytes, TWave& out, QString* error) {
  const qsizetype n = bytes.size();
  const char* b = bytes.constData();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return fail(error, "not a RIFF/WAVE file");
  bool haveFmt = false;
  int format = 0;
  TWave w;
  qsizetype pos = 12;
  while (pos + 8 <= n) {
    const char* id = b + pos;
    const uint64_t size = le32(b + pos + 4);
    const qsizetype body = pos + 8;
    const qsizetype avail = n - body;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size < 16 || qsizetype(size) > avail) return fail(error, "bad fmt chunk");
      format = le16(b + body);
      w.Channels = le16(b + body + 2);
      w.SampleRate = int(le32(b + body + 4));
      w.BitsPerSample = le16(b + body + 14);
      if (format == 0xFFFE && size >= 40) format = le16(b + body + 24);  // extensible: sub-format
      haveFmt = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFmt) return fail(error, "data chunk before fmt chunk");
      if (format != 1) return fail(error, "not PCM");
      if (w.Channels < 1 || w.Channels > 2) return fail(error, "unsupported channel count");
      if (w.BitsPerSample != 8 && w.BitsPerSample != 16) return fail(error, "unsupported sample size");
      if (w.SampleRate < 1000 || w.SampleRate > 192000) return fail(error, "unsupported sample rate");
      // A truncated file plays up to its last whole frame.
      const qsizetype frame = qsizetype(w.Channels) * (w.BitsPerSample / 8);
      qsizetype len = qsizetype(std::min<uint64_t>(size, uint64_t(avail)));
      len -= len % frame;
      w.Data = bytes.mid(body, len);
      out = std::move(w);
      return true;
    }
    pos = body + qsizetype(size) + qsizetype(size & 1);  // chunks are padded to even sizes
    if (pos < body) break;
  }
  return fail(error, haveFmt ? "no data chunk" : "no fmt chunk");
}

bool ReadWaveFile(const QString& path, TWave& out, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  // Wave files of the console are a few hundred kilobytes; refuse anything absurd.
  if (f.size() > 64 * 1024 * 1024) return fail(error, "file too large");
  return ParseWave(f.readAll(), out, error);
}
