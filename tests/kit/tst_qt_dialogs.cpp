// The real Qt dialogs behind the dialog interfaces, in Japanese, driven through
// their own widgets.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "kit/japanese_texts.h"
#include "kit/qt_dialogs.h"
#include "tests/support/test_files.h"

namespace ob {

namespace {

// Opens the file dialogs and message boxes of kit/qt_dialogs.h for real and checks their Japanese
// texts, what they list and what they return. A call that shows a dialog blocks in a modal event
// loop, so a test first arms a wait with WhenShown and then makes the call. The wait's callback
// runs inside that loop, copies texts into the test's locals and closes the dialog; the
// comparisons come after the call has returned. Each test row gets its own folder of small files
// and its own owner for the waits.
inline constexpr QStringView kFilter = u"読込み可能ファイル（*.mus)(*.txt）|*.txt;*.mus";
// The part of kFilter before the bar. The patterns in its brackets are label text only; those
// after the bar do the filtering.
inline constexpr QStringView kShownFilter = u"読込み可能ファイル（*.mus)(*.txt）";

// Runs `act` on the first modal widget of type T that comes up, from inside the
// event loop that shows it. The wait ends with `owner` if none comes.
template <typename T>
void WhenShown(QObject& owner, std::function<void(T&)> act) {
    // Owned by `owner`, so deleting the owner also ends a wait that never fired.
    auto* timer = new QTimer(&owner);
    timer->setInterval(10);
    // The lambda holds a copy of `act`, since WhenShown returns long before the dialog comes up.
    // Whatever `act` captures by reference must live until the modal call is over.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // The cast yields null for a modal widget of another type, so a wait for a QMessageBox
        // keeps polling while only the file dialog is up.
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` may spin the event loop itself (Listed
            // does) and a running timer would then call it a second time.
            timer->stop();
            // Not a plain delete: this code is running from the timer's own signal.
            timer->deleteLater();
            act(*widget);
        }
    });
    timer->start();
}

// The names the dialog lists in its folder, once the listing has been read.
QStringList Listed(QFileDialog& dialog) {
    // Object names such as this one belong to Qt's own widget dialog; a native dialog would have
    // no such children.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr) {
        // A marker instead of a crash: the caller's comparison then fails and prints what went
        // wrong.
        return {QStringLiteral("<no list>")};
    }
    QStringList names;
    // The dialog's file model reads the folder in the background, so events must run until the
    // rows arrive or qWaitFor gives up.
    const bool read = QTest::qWaitFor([&] {
        // The predicate runs again on each poll; without this, names from an earlier poll would be
        // listed twice.
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            names.append(view->model()->index(row, 0, root).data().toString());
        }
        // Of the five entries init makes, a.mus, b.txt and sub pass the filter. A test that needs
        // fewer names would run into the timeout here.
        return names.size() >= 3;
    });
    if (!read) {
        return {QStringLiteral("<not listed>")};
    }
    // Makes the result independent of the order in which the view sorts files and folders.
    names.sort();
    return names;
}

}  // namespace

// Qt Test runs init and cleanup around every data row, not just once per test function, so no row
// sees files or waits of the row before.
class TestQtDialogs : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openDialog_data();
    void openDialog();
    void saveDialog_data();
    void saveDialog();
    void detailsAreJapanese();
    void messageBoxButtonsAreJapanese_data();
    void messageBoxButtonsAreJapanese();

  private:
    FileDialogOptions Options(const QString& initialName = QString()) const;

    // Replaced by init and not reset in cleanup, so the folder of the last row stays until the
    // next init or the end of the object.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the waits for dialogs, so that one whose dialog never came ends with its test.
    std::unique_ptr<QObject> m_waits;
};

void TestQtDialogs::initTestCase() {
    // A failure here makes Qt Test skip all the test functions, which saves a long list of text
    // mismatches with one cause.
    QVERIFY2(UseJapaneseTexts(), "Qt's Japanese translation (qt6-translations-l10n) is missing");
}

void TestQtDialogs::init() {
    m_waits = std::make_unique<QObject>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Two names match the filter's patterns and two do not (another extension, none at all), so
    // the listing shows whether the patterns are applied.
    for (const char* name : {"a.mus", "b.txt", "c.wav", "readme"}) {
        // Four bytes: d, 4, CR and LF. detailsAreJapanese expects this size, and saveDialog
        // compares the content of a kept file with it.
        QVERIFY(test::WriteBytes(m_dir->filePath(QString::fromLatin1(name)), "d4\r\n"));
    }
    // Folders are listed whatever the name patterns say, so this one is expected beside the two
    // matching files.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
}

void TestQtDialogs::cleanup() {
    // A pending callback refers to locals of the test that has just returned; left alive, it would
    // fire on the next test's dialog and write to them.
    m_waits.reset();
}

// Leaves confirmOverwrite at its default; saveDialog sets it per row.
FileDialogOptions TestQtDialogs::Options(const QString& initialName) const {
    FileDialogOptions options;
    options.filter = kFilter.toString();
    options.initialFolder = m_dir->path();
    options.initialFileName = initialName;
    return options;
}

void TestQtDialogs::openDialog_data() {
    QTest::addColumn<QString>("initial");  // the name the dialog opens with
    QTest::addColumn<QString>("typed");    // empty: the dialog is cancelled
    QTest::addColumn<QString>("chosen");   // empty: nothing chosen

    QTest::newRow("a listed file") << QString() << "a.mus"
                                   << "a.mus";
    QTest::newRow("a name no file has yet") << QString() << "new.mus"
                                            << "new.mus";
    QTest::newRow("a new name without extension") << QString() << "song"
                                                  << "song";
    // "=" stands for typing nothing: Return is pressed on the name already filled in.
    QTest::newRow("the last name, taken as it is") << "b.txt" << QString("=") << "b.txt";
    // Opens with a name filled in, to show that cancelling gives no result even then.
    QTest::newRow("cancelled") << "b.txt" << QString() << QString();
}

void TestQtDialogs::openDialog() {
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    // Filled by the callback through references, which is sound because GetOpenFileName returns
    // only after the dialog has closed.
    QString title, filters, listed, filled, accept;
    WhenShown<QFileDialog>(*m_waits, [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->itemText(0);
        listed = Listed(dialog).join(u',');
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Read before anything is typed, or it would hold the typed name.
        filled = name->text();
        accept = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                     ->button(QDialogButtonBox::Open)
                     ->text();
        // Cancelled only after the texts are read, so the comparisons below hold for this row too.
        if (typed.isEmpty()) {
            dialog.reject();
            return;
        }
        if (typed != u"=") {
            // Otherwise the keys would be added to the name already there.
            name->clear();
            QTest::keyClicks(name, typed);
        }
        QTest::keyClick(name, Qt::Key_Return);
    });

    QtFileDialogs dialogs;
    const std::optional<QString> result =
        dialogs.GetOpenFileName(Options(initial.isEmpty() ? QString() : m_dir->filePath(initial)));

    QCOMPARE(title, QStringLiteral("開く"));
    QCOMPARE(accept, QStringLiteral("開く(&O)"));
    // Only the filter's text is shown; its patterns still choose what is listed.
    QCOMPARE(filters, kShownFilter.toString());
    QCOMPARE(listed, QStringLiteral("a.mus,b.txt,sub"));
    // The options carry the full path of b.txt, yet the name field is to show just "b.txt".
    QCOMPARE(filled, initial);
    if (chosen.isEmpty()) {
        QVERIFY(!result);
    } else {
        QVERIFY(result);
        QCOMPARE(QFileInfo(*result).absoluteFilePath(), m_dir->filePath(chosen));
    }
}

void TestQtDialogs::saveDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");  // the options ask before replacing
    QTest::addColumn<int>("answer");    // to the question: 0 none comes, else its button
    QTest::addColumn<QString>("chosen");

    QTest::newRow("a new name") << "new.mus" << true << 0 << "new.mus";
    QTest::newRow("a new name without extension") << "song" << true << 0 << "song";
    QTest::newRow("an existing file, replaced")
        << "a.mus" << true << int(QMessageBox::Yes) << "a.mus";
    QTest::newRow("an existing file, kept") << "a.mus" << true << int(QMessageBox::No) << QString();
    QTest::newRow("an existing file, asked nothing") << "a.mus" << false << 0 << "a.mus";
}

void TestQtDialogs::saveDialog() {
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(int, answer);
    QFETCH(QString, chosen);

    QString title, filters, question;
    QStringList questionButtons;
    bool asked = false;
    WhenShown<QFileDialog>(*m_waits, [&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->itemText(0);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(name, typed);
        // Armed before Return is pressed, because the question runs its own modal loop inside that
        // key press and keyClick comes back only once it is answered. In rows without a question
        // this wait stays pending until cleanup.
        WhenShown<QMessageBox>(*m_waits, [&](QMessageBox& box) {
            asked = true;
            question = box.text();
            for (QAbstractButton* button : box.buttons()) {
                questionButtons.append(button->text());
            }
            // In a row that expects no question (answer 0), a box that comes anyway is answered No
            // so the test cannot hang; the comparison of `asked` then fails.
            box.button(QMessageBox::StandardButton(answer ? answer : QMessageBox::No))->click();
        });
        QTest::keyClick(name, Qt::Key_Return);
        // A kept file leaves the dialog open for another name; it is cancelled here.
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });

    QtFileDialogs dialogs;
    FileDialogOptions options = Options();
    options.confirmOverwrite = confirm;
    const std::optional<QString> result = dialogs.GetSaveFileName(options);

    QCOMPARE(title, QStringLiteral("名前を付けて保存"));
    QCOMPARE(filters, kShownFilter.toString());
    QCOMPARE(asked, answer != 0);
    if (asked) {
        QVERIFY2(question.contains(QStringLiteral("a.mus は既に存在します。")),
                 qPrintable(question));
        questionButtons.sort();
        QCOMPARE(questionButtons,
                 (QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)")}));
    }
    if (chosen.isEmpty()) {
        QVERIFY(!result);
        // Declining must leave the file as init wrote it.
        QCOMPARE(test::ReadBytes(m_dir->filePath(typed)), QByteArray("d4\r\n"));
    } else {
        QVERIFY(result);
        QCOMPARE(QFileInfo(*result).absoluteFilePath(), m_dir->filePath(chosen));
    }
}

void TestQtDialogs::detailsAreJapanese() {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QMap<QString, QStringList> details;
    WhenShown<QFileDialog>(*m_waits, [&](QFileDialog& dialog) {
        // Called for its wait alone; the names are dropped. Without it the tree could still have
        // no rows.
        Listed(dialog);
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            QStringList columns;
            // Column 0 is the name and becomes the map key. Columns 1 to 3 land at list indexes 0
            // to 2: size, type, time of change.
            for (int column = 1; column < 4; ++column) {
                columns.append(view->model()->index(row, column, root).data().toString());
            }
            details.insert(view->model()->index(row, 0, root).data().toString(), columns);
        }
        dialog.reject();
    });
    QtFileDialogs dialogs;
    QVERIFY(!dialogs.GetOpenFileName(Options()));

    const QFileInfo file(m_dir->filePath(QStringLiteral("a.mus")));
    const QFileInfo folder(m_dir->filePath(QStringLiteral("sub")));
    const QStringList fileDetails = details.value(QStringLiteral("a.mus"));
    const QStringList folderDetails = details.value(QStringLiteral("sub"));
    // value() gives an empty list for a name that was not listed, so the sizes must be checked
    // before the lists are indexed.
    QCOMPARE(fileDetails.size(), 3);
    QCOMPARE(folderDetails.size(), 3);
    QCOMPARE(fileDetails[0], QStringLiteral("4 バイト"));
    QCOMPARE(fileDetails[2], japanese.toString(file.lastModified(), QLocale::ShortFormat));
    QCOMPARE(folderDetails[1], QStringLiteral("フォルダ"));
    QCOMPARE(folderDetails[2], japanese.toString(folder.lastModified(), QLocale::ShortFormat));
}

void TestQtDialogs::messageBoxButtonsAreJapanese_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("answer");

    QTest::newRow("OK") << int(MsgButtons::Ok) << QStringList{QStringLiteral("OK")}
                        << int(MsgAnswer::Ok);
    QTest::newRow("yes, no, cancel")
        << int(MsgButtons::YesNoCancel)
        << QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("キャンセル"),
                       QStringLiteral("はい(&Y)")}
        << int(MsgAnswer::No);
}

void TestQtDialogs::messageBoxButtonsAreJapanese() {
    QFETCH(int, buttons);
    QFETCH(QStringList, texts);
    QFETCH(int, answer);

    QStringList shown;
    QString title;
    WhenShown<QMessageBox>(*m_waits, [&](QMessageBox& box) {
        title = box.windowTitle();
        for (QAbstractButton* button : box.buttons()) {
            shown.append(button->text());
        }
        // Handles the answers No and Ok only; a row expecting another answer needs its own case
        // here, as the box would have no OK button to click.
        box.button(answer == int(MsgAnswer::No) ? QMessageBox::No : QMessageBox::Ok)->click();
    });
    QtMessageBoxes boxes;
    const MsgAnswer got = boxes.Show(QStringLiteral("テキストは変更されています。保存しますか？"),
                                     MsgButtons(buttons), MsgIcon::Exclamation);
    shown.sort();
    // Sorting goes by character code, which puts はい before キャンセル, unlike the order written in the
    // data row, so both lists need it.
    texts.sort();
    QCOMPARE(shown, texts);
    // Show is given no title, so this one comes from QtMessageBoxes itself.
    QCOMPARE(title, QStringLiteral("Orfaﾋﾞｷﾞﾅｰ"));
    QCOMPARE(int(got), answer);
}

}  // namespace ob

QTEST_MAIN(ob::TestQtDialogs)
#include "tst_qt_dialogs.moc"
