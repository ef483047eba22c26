// begin.ini on arbitrary bytes, loaded and saved by the real windows on the
// offscreen platform: the score window's start fills its P box and the editor's
// ten phrase boxes, one phrase box is then edited as a user would, and the
// score window's stop saves. The saved file has thirteen lines; every line that
// was not edited keeps its bytes (as far as a line is read), and the edited one
// holds its new text, or, when the text cannot be one line of the file, its old
// bytes and a message that names it.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/ansi_text_file.h"
#include "common/app_folder.h"
#include "kit/form_lifecycle.h"
#include "kit/message_boxes.h"
#include "playback/player.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/text_window.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

class Boxes final : public ob::MessageBoxes {
  public:
    ob::MsgAnswer Show(const QString& text, ob::MsgButtons buttons, ob::MsgIcon) override {
        shown.append(text);
        // The editor's save question, should one come: do not save.
        return buttons == ob::MsgButtons::Ok ? ob::MsgAnswer::Ok : ob::MsgAnswer::No;
    }
    QStringList shown;
};

class NoDialogs final : public ob::FileDialogs {
  public:
    std::optional<QString> GetOpenFileName(const ob::FileDialogOptions&) override { return {}; }
    std::optional<QString> GetSaveFileName(const ob::FileDialogOptions&) override { return {}; }
};

class NoPlayer final : public ob::Player {
  public:
    void LaunchPlayer(const QString&, const QString&) override {}
    void ClosePlayerOnce() override {}
};

// tmpfs where there is one: QSaveFile syncs each commit to disk.
const QTemporaryDir& WorkDir() {
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/ob-fuzz-windows-XXXXXX")
                                       : QDir::tempPath() +
                                             QStringLiteral("/ob-fuzz-windows-XXXXXX"));
    return dir;
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Require(file.write(bytes) == bytes.size());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    Require(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A line's text as the boxes show it: its CP932 characters, the rest left out.
QString LineText(const QByteArray& line) {
    return ob::DecodeAnsi(line).remove(QChar(QChar::ReplacementCharacter));
}

bool HasLineBreak(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Fontconfig, FreeType and Qt's font database keep the fonts the windows asked
// for until the process ends, and the leak check at exit would take them for leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Require(WorkDir().isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString folder = WorkDir().path();
    const QString path = ob::AppFile(folder, ob::kSettingsFileName);
    WriteAll(path, bytes);

    ob::Module1 settings;
    Boxes boxes;
    NoDialogs dialogs;
    NoPlayer player;
    ob::WindowRegistry registry;
    ob::AppServices services{folder,   folder, folder,  ob::AppFile(folder, u"\\ORFA.EXE"),
                             settings, boxes,  dialogs, player,
                             registry};
    auto form1 = std::make_unique<ob::Form1>(services);
    ob::Form3& editor = form1->textWindow();

    QList<QByteArray> lines = ob::SplitAnsiLines(bytes).mid(0, ob::Module1::kLineCount);
    while (lines.size() < ob::Module1::kLineCount) {
        lines.append(QByteArray());
    }
    for (int i = 0; i < ob::Module1::kPhraseCount; ++i) {
        Require(editor.phraseBox(i)->text() == LineText(lines[3 + i]));
    }
    Require(boxes.shown.isEmpty());

    // One phrase box edited, its new text the input's tail read as UTF-16; the
    // box may refuse some of it, so what it holds is what must be saved.
    int edited = -1;
    QString edit;
    if (size >= 1 && (data[0] & 0x80) != 0) {
        edited = data[0] % ob::Module1::kPhraseCount;
        QString typed(reinterpret_cast<const QChar*>(data + 1),
                      static_cast<qsizetype>((size - 1) / 2));
        typed.truncate(64);
        editor.phraseBox(edited)->setText(typed);
        edit = editor.phraseBox(edited)->text();
    }

    form1->Mend_Click();
    Require(registry.loadedCount() == 0);
    const QList<QByteArray> saved = ob::SplitAnsiLines(ReadAll(path));
    Require(saved.size() == ob::Module1::kLineCount);
    bool refused = false;
    for (int k = 0; k < ob::Module1::kLineCount; ++k) {
        if (edited < 0 || k != 3 + edited || edit == LineText(lines[k])) {
            Require(saved[k] == lines[k]);
            continue;
        }
        const ob::AnsiEncodeResult encoded = ob::EncodeAnsi(edit);
        if (encoded.ok() && !HasLineBreak(edit)) {
            Require(saved[k] == encoded.bytes);
        } else {
            Require(saved[k] == lines[k]);
            refused = true;
        }
    }
    Require(boxes.shown.size() == (refused ? 1 : 0));
    Require(!refused || boxes.shown[0].contains(QStringLiteral("%1行目").arg(4 + edited)));
    form1.reset();
    // No event loop runs here: what the windows left for deletion goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
