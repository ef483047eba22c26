/*
 * Encodes a QImage as a single-frame GIF89a in memory and writes it to disk. EncodeGif builds a
 * palette of the exact colours, or of a fixed colour cube when there are too many, and maps each
 * pixel to an index. Lzw compresses the indices, with CodeWriter packing its codes into bytes.
 * Alpha is reduced to one bit: pixels below 128 share a transparent index and the others become
 * opaque. An empty byte array is the sign that an image cannot be encoded.
 */
#include "assets/gif_writer.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace ob {
namespace {

// GIF codes are at most 12 bits wide, so the highest one is 4095.
constexpr int kMaxCodes = 4096;

// Packs variable-width LZW codes least significant bit first, then cuts the
// stream into the length-prefixed sub-blocks of at most 255 bytes GIF wants.
class CodeWriter {
  public:
    // `code` must fit in `width` bits, or it would run into the next code. At most 7 bits wait
    // between calls, so a 12-bit code brings the accumulator to 19 of its 32 bits. Codes 4 and 1
    // at width 3 give 4 | 1 << 3 = 12.
    void Put(int code, int width) {
        m_acc |= static_cast<std::uint32_t>(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.push_back(static_cast<char>(m_acc & 0xFFu));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // Call once, at the end: the last partial byte is padded with zero bits. 300 bytes become
    // blocks of 255 and 45, and a zero length closes the list.
    QByteArray Finish() {
        if (m_bits > 0) {
            m_bytes.push_back(static_cast<char>(m_acc & 0xFFu));
        }
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, m_bytes.size() - at);
            out.append(static_cast<char>(n));
            out.append(m_bytes.constData() + at, n);
        }
        out.append('\0');
        return out;
    }

  private:
    QByteArray m_bytes;
    std::uint32_t m_acc = 0;
    int m_bits = 0;
};

// `indices` must not be empty and each index must lie below the clear code. With minCodeSize 2 the
// clear code is 4, the end code 5 and the first new entry 6, so the indices 1, 1, 1 give the codes
// 4, 1, 6, 5.
QByteArray Lzw(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    CodeWriter writer;
    // Child lookup keyed by (prefix code << 8 | next index).
    QHash<std::uint32_t, int> table;
    int codeSize = minCodeSize + 1;
    int lastCode = endCode;

    writer.Put(clearCode, codeSize);
    int prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t next = indices[i];
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | next;
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        writer.Put(prefix, codeSize);
        table.insert(key, ++lastCode);
        // The decoder adds the same entry one code later; widening as soon
        // as the new code no longer fits keeps both sides in step.
        if (lastCode >= (1 << codeSize)) {
            // At 3 bits, entry 7 still fits and entry 8 moves the width to 4.
            ++codeSize;
        }
        // The table is full at 4095. The clear code still goes out at the old width, then both
        // table and width start over; `prefix` carries on with the current pixel, so none is lost.
        if (lastCode == kMaxCodes - 1) {
            writer.Put(clearCode, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            lastCode = endCode;
        }
        prefix = next;
    }
    // The loop writes a run only when it breaks, so the last one is still pending; for a single
    // pixel it is the whole image.
    writer.Put(prefix, codeSize);
    writer.Put(endCode, codeSize);
    return writer.Finish();
}

// GIF stores words low byte first: 300 becomes 0x2C, 0x01.
void PutWord(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Rounds to the nearest of 6 red, 7 green and 6 blue levels. (200, 100, 50) gives levels 4, 2 and
// 1, so index (4 * 7 + 2) * 6 + 1 = 181; white gives the highest, 251.
int CubeIndex(QRgb c) {
    const int r = (qRed(c) * 5 + 127) / 255;
    const int g = (qGreen(c) * 6 + 127) / 255;
    const int b = (qBlue(c) * 5 + 127) / 255;
    return (r * 7 + g) * 6 + b;
}

// Inverse of CubeIndex, and must keep its order: 181 splits into 4, 2 and 1 again and gives (204,
// 85, 51).
QRgb CubeColour(int index) {
    const int b = index % 6;
    const int g = (index / 6) % 7;
    const int r = index / 42;
    return qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5);
}

}  // namespace

QByteArray EncodeGif(const QImage& image) {
    // Width and height are stored in 16 bits, so 65535 is the limit for each.
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) {
        return {};
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();

    // Opaque colours in first-seen order, so equal images give equal files.
    std::map<QRgb, int> exact;
    std::vector<QRgb> palette;
    bool hasTransparent = false;
    bool overflow = false;
    for (int y = 0; y < height && !overflow; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 128) {
                hasTransparent = true;
                continue;
            }
            // With alpha forced to full, pixels that differ only in alpha count as one colour.
            const QRgb rgb = line[x] | 0xFF000000u;
            if (exact.emplace(rgb, static_cast<int>(palette.size())).second) {
                palette.push_back(rgb);
                // Stopping at 255 leaves one of the 256 slots for transparency; a 256th opaque
                // colour switches to the cube even if nothing is transparent.
                if (palette.size() > 255) {
                    overflow = true;
                    break;
                }
            }
        }
    }
    if (overflow) {
        palette.clear();
        // The 252 entries are added in CubeIndex order, so its result indexes the palette
        // directly.
        for (int i = 0; i < 6 * 7 * 6; ++i) {
            palette.push_back(CubeColour(i));
        }
    }
    if (!hasTransparent) {
        // A scan stopped by overflow may have missed transparent pixels.
        for (int y = 0; y < height && !hasTransparent; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            hasTransparent =
                std::any_of(line, line + width, [](QRgb c) { return qAlpha(c) < 128; });
        }
    }
    // Transparency takes the slot after the last colour, at most 255; its black is only a filler.
    const int transparentIndex = hasTransparent ? static_cast<int>(palette.size()) : -1;
    if (hasTransparent) {
        palette.push_back(qRgb(0, 0, 0));
    }

    // The header stores the table size as a power of two: 5 colours need 3 bits and are padded to
    // 8 entries, and a single colour still gets 2.
    int tableBits = 1;
    while ((1 << tableBits) < static_cast<int>(palette.size())) {
        ++tableBits;
    }
    palette.resize(std::size_t{1} << tableBits, qRgb(0, 0, 0));

    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            int index = 0;
            if (qAlpha(line[x]) < 128) {
                index = transparentIndex;
            } else if (overflow) {
                index = CubeIndex(line[x]);
            } else {
                // Without overflow the scan visited every opaque pixel, so the lookup finds each
                // one.
                index = exact.at(line[x] | 0xFF000000u);
            }
            indices.push_back(static_cast<std::uint8_t>(index));
        }
    }

    QByteArray out("GIF89a");
    PutWord(out, width);
    PutWord(out, height);
    // Global colour table present, 8 bits of colour resolution, table size.
    out.append(static_cast<char>(0x80 | 0x70 | (tableBits - 1)));
    out.append('\0');  // background colour index
    out.append('\0');  // square pixels
    for (const QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    if (hasTransparent) {
        // Graphic Control Extension: no disposal, transparency flag set.
        out.append("\x21\xF9\x04\x01", 4);
        PutWord(out, 0);
        out.append(static_cast<char>(transparentIndex));
        out.append('\0');
    }
    // The image descriptor: one frame at (0, 0) that covers the whole canvas.
    out.append(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.append('\0');  // no local table, not interlaced
    // GIF's LZW needs a minimum code size of at least 2, even for two colours.
    const int minCodeSize = std::max(2, tableBits);
    out.append(static_cast<char>(minCodeSize));
    out.append(Lzw(indices, minCodeSize));
    out.append(';');
    return out;
}

FileResult WriteGif(const QImage& image, const QString& path) {
    const QByteArray bytes = EncodeGif(image);
    // Any encoded image has at least its header, so empty bytes mean a null or oversized image,
    // and no file is touched.
    if (bytes.isEmpty()) {
        return {QStringLiteral("「%1」の画像が空か、GIFに収まらない大きさです。")
                    .arg(QDir::toNativeSeparators(path))};
    }
    return WriteFileSafely(path, bytes);
}

}  // namespace ob
