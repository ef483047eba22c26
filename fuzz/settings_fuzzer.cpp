// The settings file on arbitrary bytes as begin.ini. Loading always gives
// thirteen texts; a run that changes nothing writes the thirteen lines back as
// their own bytes; the saved file loads to the same settings; and a changed
// line is either written from its new text or, when it cannot be one line of
// the file (a character CP932 cannot hold, a line break), kept as it was and
// named in the error.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/ansi_text_file.h"
#include "settings/module1.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The two windows as the settings reach them, checking the order of the calls.
class RecordingHost final : public ob::SettingsHost {
  public:
    explicit RecordingHost(const ob::Module1& settings) : m_settings(settings) {}

    QString pValue() const override { return PValue; }
    void setPValue(const QString& value) override {
        PValue = value;
        Calls += 'V';
    }
    void setPBoxText(const QString& text) override {
        PBox = text;
        Calls += 'B';
    }
    QString phraseBoxText(int index) const override {
        Require(index >= 0 && index < ob::Module1::kPhraseCount);
        return Phrases[static_cast<std::size_t>(index)];
    }
    void setPhraseBoxText(int index, const QString& text) override {
        Require(index >= 0 && index < ob::Module1::kPhraseCount);
        if (Calls.indexOf('0') < 0) {
            FontSizeAtEditorStart = m_settings.EditorFontSize;
        }
        Phrases[static_cast<std::size_t>(index)] = text;
        Calls += static_cast<char>('0' + index);
    }

    QString PValue;
    QString PBox;
    std::array<QString, ob::Module1::kPhraseCount> Phrases;
    QString FontSizeAtEditorStart;
    QByteArray Calls;

  private:
    const ob::Module1& m_settings;
};

// tmpfs where there is one: QSaveFile syncs each commit to disk.
const QTemporaryDir& WorkDir() {
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/ob-fuzz-settings-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/ob-fuzz-settings-XXXXXX"));
    return dir;
}

QString Folder(const char* name) {
    const QString folder = WorkDir().filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    return folder;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    Require(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Require(file.write(bytes) == bytes.size());
}

std::array<QString, ob::Module1::kLineCount> Texts(const ob::Module1& settings,
                                                   const RecordingHost& host) {
    std::array<QString, ob::Module1::kLineCount> texts;
    texts[0] = settings.PlayerPath;
    texts[1] = host.PValue;
    texts[2] = settings.EditorFontSize;
    for (int i = 0; i < ob::Module1::kPhraseCount; ++i) {
        texts[static_cast<std::size_t>(3 + i)] = host.Phrases[static_cast<std::size_t>(i)];
    }
    return texts;
}

const QString kBundled = QStringLiteral("/opt/ob/ORFA.EXE");

// Lines end at these for some reader; the settings refuse them inside a line.
bool HasLineBreak(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            return true;
        }
    }
    return false;
}
const QString kSettingsName = QStringLiteral("/begin.ini");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString in = Folder("in");
    const QString out = Folder("out");
    WriteAll(in + kSettingsName, bytes);

    ob::Module1 settings;
    RecordingHost host(settings);
    const ob::SettingsLoadResult loaded = ob::LoadSettings(settings, host, in, kBundled);
    Require(loaded.fileFound && loaded.error.isEmpty());
    Require(host.Calls == "V0123456789B");
    Require(host.PBox == host.PValue);
    Require(host.FontSizeAtEditorStart == settings.EditorFontSize);

    const QList<QByteArray> lines = ob::SplitAnsiLines(bytes);
    bool bytesMalformed = false;
    QByteArray expected;
    for (int k = 0; k < ob::Module1::kLineCount; ++k) {
        const QByteArray line = k < lines.size() ? lines[k] : QByteArray();
        Require(settings.LoadedLines[static_cast<std::size_t>(k)] == line);
        bool lineMalformed = false;
        ob::DecodeAnsi(line, &lineMalformed);
        bytesMalformed = bytesMalformed || lineMalformed;
        expected += line + "\r\n";
    }
    Require(loaded.malformed == (bytesMalformed || lines.size() < ob::Module1::kLineCount));
    const auto texts = Texts(settings, host);
    for (const QString& text : texts) {
        Require(!text.contains(u'\n') && !text.contains(QChar(QChar::ReplacementCharacter)));
    }

    // Nothing changed: the thirteen lines come back as the bytes they were read from
    // (into a folder without a file, so none of its lines stands in their place).
    QFile::remove(out + kSettingsName);
    const ob::FileResult saved = ob::SaveSettings(settings, host, out);
    Require(saved.ok() && saved.error.isEmpty());
    const QByteArray written = ReadAll(out + kSettingsName);
    Require(written == expected);
    Require(ob::SplitAnsiLines(written).size() == ob::Module1::kLineCount);

    ob::Module1 again;
    RecordingHost againHost(again);
    const ob::SettingsLoadResult reloaded = ob::LoadSettings(again, againHost, out, kBundled);
    Require(reloaded.fileFound);
    Require(reloaded.malformed == bytesMalformed);
    Require(Texts(again, againHost) == texts);
    Require(again.LoadedLines == settings.LoadedLines);

    // One line edited, its new text taken from the input read as UTF-16.
    if (size < 1) {
        return 0;
    }
    const int k = data[0] % ob::Module1::kLineCount;
    QString edit(reinterpret_cast<const QChar*>(data + 1), static_cast<qsizetype>((size - 1) / 2));
    edit.truncate(64);
    edit.remove(u'\r');
    edit.remove(u'\n');
    if (k == 0) {
        again.PlayerPath = edit;
    } else if (k == 1) {
        againHost.PValue = edit;
    } else if (k == 2) {
        again.EditorFontSize = edit;
    } else {
        againHost.Phrases[static_cast<std::size_t>(k - 3)] = edit;
    }
    const ob::AnsiEncodeResult encoded = ob::EncodeAnsi(edit);
    const bool writable =
        (encoded.ok() && !HasLineBreak(edit)) || edit == texts[static_cast<std::size_t>(k)];
    const ob::FileResult editSaved = ob::SaveSettings(again, againHost, out);
    Require(editSaved.ok() == writable);
    Require(writable || editSaved.error.contains(QStringLiteral("%1行目").arg(k + 1)));

    const QList<QByteArray> editedLines = ob::SplitAnsiLines(ReadAll(out + kSettingsName));
    Require(editedLines.size() == ob::Module1::kLineCount);
    for (int j = 0; j < ob::Module1::kLineCount; ++j) {
        if (j != k || !writable) {
            Require(editedLines[j] == settings.LoadedLines[static_cast<std::size_t>(j)]);
        }
    }
    if (writable) {
        ob::Module1 third;
        RecordingHost thirdHost(third);
        ob::LoadSettings(third, thirdHost, out, kBundled);
        const QString readBack = Texts(third, thirdHost)[static_cast<std::size_t>(k)];
        // The characters written as their CP932 equivalents (a wave dash, a yen
        // sign) read back as those; each is still one character. An empty first
        // line stays an unset path, since this bundled path can be stored.
        if (k == 0 && edit.isEmpty()) {
            Require(readBack.isEmpty());
        } else {
            Require(readBack == edit || (readBack.size() == edit.size() && !readBack.isEmpty()));
        }
    }
    return 0;
}
