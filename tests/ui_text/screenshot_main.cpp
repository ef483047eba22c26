// Design aid: ob_text_screens OUT_FOLDER renders the editor window and the player
// location dialog as the user sees them, to check their layout by eye.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "kit/form_lifecycle.h"
#include "settings/module1.h"
#include "settings/player_dialog.h"
#include "tests/support/poll_until.h"
#include "tests/support/services_harness.h"
#include "ui/app_services.h"
#include "ui/text/text_window.h"
#include "ui/text/toolbar_pictures.h"

namespace {

// Prints the outcome for each picture and returns it, so that main can go on after a failure and
// still report it in its exit code.
bool Save(QWidget& widget, const QString& path) {
    // What the window shows once it is on the screen and its events are done.
    (void)QTest::qWaitForWindowExposed(widget.window());
    QCoreApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

// Returns 0 when every picture was written, 1 when at least one failed and 2 when no folder was
// given.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    ob::test::HarnessOptions options;
    options.unscripted = ob::MsgAnswer::Cancel;
    options.launchSteps = true;
    ob::test::ServicesHarness harness(options);
    const QTemporaryDir& dir = harness.dir;
    ob::Module1& settings = harness.settings;
    // Gathered with &=, which evaluates its right side even when ok is already false, so one
    // failed picture does not keep the later ones from being written.
    bool ok = true;

    ob::Form3 editor(harness.services, harness.link);
    const char* phrases[] = {"cde", "<c>", "r4", "[dms]", "P120", "'C'", "ss", "l8", "", "@Z"};
    for (int i = 0; i < ob::Form3::kPhraseCount; ++i) {
        editor.phraseBox(i)->setText(QString::fromLatin1(phrases[i]));
    }
    editor.editorText()->setPlainText(
        QStringLiteral("P120\n┃d4m4f4s4┃m4r4d2┃\nかえるのうた 'C'4 'G7'4\n"));
    editor.ShowEditor();
    // QFontInfo tells the face the system really uses, which can differ from the one the widget
    // asks for.
    std::printf("editor face: %s %.2f pt\n",
                qPrintable(QFontInfo(editor.editorText()->font()).family()),
                QFontInfo(editor.editorText()->font()).pointSizeF());
    ok &= Save(editor, out.filePath(QStringLiteral("form3.png")));
    // The upper left corner of 260 by 80 is enlarged three times so that single pixels can be
    // judged.
    const QPixmap top = editor.grab(QRect(0, 0, 260, 80));
    ok &= top.scaled(top.size() * 3).save(out.filePath(QStringLiteral("form3-top-x3.png")));

    // Shown after form3.png is written, so that only the pictures from here on depend on these two
    // calls.
    editor.findChild<QComboBox*>(QStringLiteral("Combo2"))->show();
    editor.findChild<QWidget*>(QStringLiteral("Command5"))->show();
    ok &= Save(editor, out.filePath(QStringLiteral("form3-font.png")));

    auto* toolbar = editor.findChild<QWidget*>(QStringLiteral("Toolbar1"));
    QPixmap bar = toolbar->grab();
    ok &= bar.scaled(bar.size() * 4).save(out.filePath(QStringLiteral("toolbar-x4.png")));

    // The seven pictures side by side, enlarged.
    QImage sheet(7 * 16, 16, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(192, 192, 192));
    {
        // The painter lives in a block of its own: it has to be finished with the sheet before the
        // sheet is scaled and saved.
        QPainter p(&sheet);
        // Each picture takes 16 pixels, so the seven start at 0, 16 and so on up to 96 and fill
        // the width of 112.
        int x = 0;
        for (const char16_t* key :
             {u"Open", u"Save", u"Cut", u"Copy", u"Paste", u"Undo", u"新行"}) {
            p.drawImage(x, 0, ob::DrawToolbarPicture(QString::fromUtf16(key)));
            x += 16;
        }
    }
    ok &= sheet.scaled(sheet.size() * 8).save(out.filePath(QStringLiteral("pictures-x8.png")));

    // The dialog on a folder with players, other files and a hidden folder in it.
    QDir tools(dir.path());
    tools.mkpath(QStringLiteral("Tools/sub"));
    tools.mkpath(QStringLiteral("Tools/.local/lib"));
    tools.cd(QStringLiteral("Tools"));
    // Three of the four names end in .exe, in different letter case. That is the number of rows
    // waited for below, so another player here needs a higher number there.
    for (const char* name : {"ORFA.EXE", "setup.exe", "readme.txt", "Other.Exe"}) {
        QFile(tools.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    }
    QDir::setCurrent(tools.path());
    ob::Form2 dialog(settings, harness.registry);
    dialog.ShowDialog();
    auto* files1 = dialog.findChild<QListView*>(QStringLiteral("File1"));
    // The cast is not checked at run time: it relies on File1 showing a QFileSystemModel.
    auto* model = static_cast<QFileSystemModel*>(files1->model());
    // The file list fills in from a thread of the model's own.
    ob::test::WaitProcessingEvents([&] { return model->rowCount(files1->rootIndex()) >= 3; }, 5000);
    // Selected after the wait, so that the row is in the list when the picture is taken.
    files1->setCurrentIndex(model->index(tools.filePath(QStringLiteral("ORFA.EXE"))));
    ok &= Save(dialog, out.filePath(QStringLiteral("form2.png")));
    return ok ? 0 : 1;
}
