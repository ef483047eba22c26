/*
 * Streams 16-bit samples into a WAV file whose length is not known until the end. The constructor
 * writes a header with zero sizes, Append adds samples behind it and counts their bytes, and
 * Commit goes back to write the header again with the real sizes. A failed open or write sticks:
 * Append then does nothing and Commit returns the error.
 */
#include "player/wav_file.h"

#include <QByteArray>
#include <QtEndian>

namespace ob::mml {

namespace {

QByteArray Header(int sampleRate, int channels, qint64 dataBytes) {
    const auto le32 = [](QByteArray& out, std::uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto le16 = [](QByteArray& out, std::uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // The RIFF size is 36 + data, so data is capped at 4294967259 to keep that sum within 32 bits.
    const auto data = std::uint32_t(std::min<qint64>(dataBytes, 0xFFFFFFFFLL - 36));
    QByteArray h("RIFF");
    le32(h, 36 + data);
    h.append("WAVEfmt ");
    le32(h, 16);
    le16(h, 1);  // PCM
    le16(h, std::uint16_t(channels));
    le32(h, std::uint32_t(sampleRate));
    // Bytes a second, then bytes a frame: 44100 Hz in stereo gives 176400 and 4.
    le32(h, std::uint32_t(sampleRate * channels * 2));
    le16(h, std::uint16_t(channels * 2));
    le16(h, 16);
    h.append("data");
    le32(h, data);
    return h;
}

}  // namespace

WavFileWriter::WavFileWriter(const QString& path, int sampleRate, int channels)
    : m_path(path),
      m_file(std::make_unique<QSaveFile>(path)),
      m_channels(channels),
      m_sampleRate(sampleRate) {
    m_open = m_file->open(QIODevice::WriteOnly);
    if (m_open) {
        const QByteArray h = Header(m_sampleRate, m_channels, 0);
        m_failed = m_file->write(h) != h.size();
    }
}

WavFileWriter::~WavFileWriter() {
    if (m_file && m_file->isOpen()) {
        m_file->cancelWriting();
    }
}

void WavFileWriter::Append(const std::int16_t* samples, qint64 frames) {
    if (!m_open || m_failed || frames <= 0) {
        return;
    }
    // A frame holds one sample a channel: 512 stereo frames are 1024 samples, 2048 bytes.
    const qint64 count = frames * m_channels;
    QByteArray bytes(qsizetype(count * 2), Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) {
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    }
    m_failed = m_file->write(bytes) != bytes.size();
    m_dataBytes += bytes.size();
}

FileWriteResult WavFileWriter::Commit() {
    const auto failure = [this] {
        return FileWriteResult{
            false, QStringLiteral("「%1」を書けません: %2").arg(m_path, m_file->errorString())};
    };
    if (!m_open || m_failed) {
        return failure();
    }
    // This header is as long as the first one, so it replaces that and leaves the samples behind
    // it alone.
    const QByteArray h = Header(m_sampleRate, m_channels, m_dataBytes);
    // As in WriteWholeFile: a failed last flush would still be committed.
    if (!m_file->seek(0) || m_file->write(h) != h.size() || !m_file->flush()) {
        // The message is built first, since cancelWriting sets an error of its own.
        const FileWriteResult failed = failure();
        m_file->cancelWriting();
        return failed;
    }
    if (!m_file->commit()) {
        return failure();
    }
    return {true, {}};
}

}  // namespace ob::mml
