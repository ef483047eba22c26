#pragma once

#include <QString>
#include <cstdint>

#include "common/safe_file_writer.h"

namespace ob::player::exporting {

// A 16-bit PCM WAV file written as it is rendered; the sizes in the header are
// filled in when it is committed. Until then the old file at the path stays, and
// a writer dropped before its Commit leaves it as it was.
class WavFileWriter {
  public:
    WavFileWriter(const QString& path, int sampleRate, int channels);

    bool isOpen() const { return m_file.isOpen(); }
    // Interleaved samples, frames × channels of them.
    void Append(const std::int16_t* samples, qint64 frames);
    FileResult Commit();

  private:
    QString m_path;
    SafeFileWriter m_file;
    int m_channels = 2;
    int m_sampleRate = 44100;
};

}  // namespace ob::player::exporting
