/*
 * Writes PCM samples to a file behind a header whose sizes aren't known until the end. The
 * constructor puts down a header for zero bytes to hold the place, Append adds samples after it,
 * and Commit writes the header again over the first one.
 */
#include "player/exporting/wav_file.h"

#include <QByteArray>
#include <QtEndian>

#include "player/exporting/export_result.h"

namespace ob::player::exporting {

namespace {

// The header's length is the same whatever the sizes in it.
constexpr qint64 kHeaderBytes = 44;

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
    // Capped so that 36 + data still fits the 32-bit RIFF size field; at the cap the sum is
    // exactly 0xFFFFFFFF.
    const auto data = std::uint32_t(std::min<qint64>(dataBytes, 0xFFFFFFFFLL - 36));
    QByteArray h("RIFF");
    le32(h, 36 + data);
    h.append("WAVEfmt ");
    le32(h, 16);
    le16(h, 1);  // PCM
    le16(h, std::uint16_t(channels));
    le32(h, std::uint32_t(sampleRate));
    // Bytes per second: 44100 Hz in stereo gives 176400.
    le32(h, std::uint32_t(sampleRate * channels * 2));
    le16(h, std::uint16_t(channels * 2));
    le16(h, 16);
    h.append("data");
    le32(h, data);
    return h;
}

}  // namespace

WavFileWriter::WavFileWriter(const QString& path, int sampleRate, int channels)
    : m_path(path), m_file(path), m_channels(channels), m_sampleRate(sampleRate) {
    m_file.Append(Header(m_sampleRate, m_channels, 0));
}

void WavFileWriter::Append(const std::int16_t* samples, qint64 frames) {
    if (!m_file.isOpen() || frames <= 0) {
        return;
    }
    const qint64 count = frames * m_channels;
    QByteArray bytes(qsizetype(count * 2), Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) {
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    }
    m_file.Append(bytes);
}

FileResult WavFileWriter::Commit() {
    // The size is taken before the overwrite, and all past the 44 header bytes counts as sample
    // data.
    m_file.Overwrite(0, Header(m_sampleRate, m_channels, m_file.size() - kHeaderBytes));
    return ExportResult(m_path, m_file.Commit());
}

}  // namespace ob::player::exporting
