/*
 * Builds the settings lines and the document of a save from its number alone, so that the same
 * text can be made again for comparison, and reads that number back from a document's first line.
 */
#include "tests/faults/save_versions.h"

namespace ob::faults {

namespace {

QString Filled(const QString& head, qsizetype length) {
    static const QString kPattern = QStringLiteral("d4r4m4 ┃ ドレミ 'Am'4 [d4m4s4]4 ");
    QString text = head;
    text.reserve(length);
    while (text.size() < length) {
        text += kPattern;
    }
    // Whole patterns overshoot the length, so the end is cut; a longer head would be cut too.
    text.truncate(length);
    return text;
}

}  // namespace

std::array<QString, Module1::kLineCount> SettingsVersion(qint64 n) {
    std::array<QString, Module1::kLineCount> lines;
    lines[0] = QStringLiteral("/opt/ob/ORFA.EXE");
    lines[1] = QString::number(n);
    lines[2] = QString::number(9 + n % 20);
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        // For n from 0 up this is 300 to 3299 characters: save 1 gives phrase 0 300 + 1919 = 2219.
        const qsizetype length = 300 + (n * 7919 + i * 104729) % 3000;
        lines[static_cast<std::size_t>(3 + i)] =
            Filled(QStringLiteral("%1/%2 ").arg(n).arg(i), length);
    }
    return lines;
}

QStringList DocumentVersion(qint64 n) {
    QStringList lines;
    const qsizetype count = 8000 + (n * 131) % 8000;
    lines.reserve(count + 1);
    lines.append(QStringLiteral("; save %1").arg(n));
    for (qsizetype j = 0; j < count; ++j) {
        lines.append(Filled(QStringLiteral("%1 ").arg(j), 20 + (j + n) % 17));
    }
    return lines;
}

qint64 DocumentVersionNumber(const QString& firstLine) {
    static const QString kHead = QStringLiteral("; save ");
    if (!firstLine.startsWith(kHead)) {
        return -1;
    }
    bool ok = false;
    // Trailing text, as in "; save 42x", fails the conversion and gives -1.
    const qint64 n = firstLine.mid(kHead.size()).toLongLong(&ok);
    return ok ? n : -1;
}

}  // namespace ob::faults
