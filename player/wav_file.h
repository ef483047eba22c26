#pragma once

#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <memory>

#include "player/midi_file.h"

namespace ob::mml {

// A 16-bit PCM WAV file written as it is rendered; the sizes in the header are
// filled in when it is committed. Goes through QSaveFile.
class WavFileWriter {
  public:
    WavFileWriter(const QString& path, int sampleRate, int channels);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    bool isOpen() const { return m_open; }
    // Interleaved samples, frames × channels of them.
    void Append(const std::int16_t* samples, qint64 frames);
    FileWriteResult Commit();

  private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    int m_channels = 2;
    int m_sampleRate = 44100;
    qint64 m_dataBytes = 0;
    bool m_open = false;
    bool m_failed = false;
};

}  // namespace ob::mml
