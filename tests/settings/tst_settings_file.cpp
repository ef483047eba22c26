#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

#include "settings/module1.h"
#include "tests/support/settings_host.h"
#include "tests/support/test_files.h"

namespace ob {

using test::CrLfLines;
using test::FakeSettingsHost;
using test::ReadBytes;
using test::WriteBytes;

namespace {

// The player path that LoadSettings falls back on when there is no file. It is plain ASCII without
// a line break, so the file can hold it; the paths that cannot be stored have a test of their own.
const QString kBundled = QStringLiteral("/opt/ob/ORFA.EXE");

// A file as the application writes it: Japanese phrases, and a kanji whose
// bytes (NEC-selected 0xED40) CP932 would write otherwise, so only an exact
// copy of an unchanged line gives the same file back.
QByteArray ThirteenLineFile() {
    return CrLfLines({"C:\\Orfa\\ORFA.EXE", "96", "14", "[d4m4s4]4",
                      "\x84\xab"
                      "d8r8",
                      "\x82\xa0\x82\xa2", "\xed\x40", "", "'Am'4", "phrase 7", "", "<c2>", "last"});
}

}  // namespace

// The settings file begin.ini and the order in which it reaches the windows.
class TestSettingsFile : public QObject {
    Q_OBJECT

  private slots:
    void loadsThirteenLinesInOrder();
    void unchangedRunWritesTheSameBytes();
    void missingFileStartsWithDefaults();
    void loadVariants_data();
    void loadVariants();
    void saveWritesBoxesAndPValue();
    void saveFormat();
    void longFileSavesThirteenLines();
    void undecodableLineSurvives();
    void unencodableTextKeepsItsLine();
    void unreadableSettingsFile();
    void unwritableFolder();
    void lineBreakKeepsItsLine_data();
    void lineBreakKeepsItsLine();
    void bundledPlayerThatCannotBeStored_data();
    void bundledPlayerThatCannotBeStored();
    void twoRunsOnOneFile_data();
    void twoRunsOnOneFile();
    void sparseGigabyteFile_data();
    void sparseGigabyteFile();

  private:
    // Makes a new folder holding a begin.ini with these bytes and returns the path of the folder,
    // which is what LoadSettings and SaveSettings take.
    QString folderWith(const QByteArray& bytes);
    QTemporaryDir m_dir;
    // Counts up over all tests and data rows, since they share this one object and m_dir. Without
    // it a row would find the begin.ini that an earlier row had saved.
    int m_folders = 0;
};

QString TestSettingsFile::folderWith(const QByteArray& bytes) {
    const QString folder = m_dir.filePath(QString::number(++m_folders));
    QDir().mkpath(folder);
    WriteBytes(folder + QStringLiteral("/begin.ini"), bytes);
    return folder;
}

void TestSettingsFile::loadsThirteenLinesInOrder() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeSettingsHost host;
    // The first phrase box to take its text creates the editor window.
    std::optional<QString> fontSizeWhenEditorCreated;
    // Records the font size at the moment of the first phrase call only; later calls find the
    // optional filled. Reading settings.EditorFontSize after the load would not show whether it
    // was set before the boxes were.
    host.onPhraseBox = [&](int) {
        if (!fontSizeWhenEditorCreated) {
            fontSizeWhenEditorCreated = settings.EditorFontSize;
        }
    };
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(loaded.fileFound);
    QVERIFY(!loaded.malformed);

    QCOMPARE(settings.PlayerPath, QStringLiteral("C:\\Orfa\\ORFA.EXE"));
    QCOMPARE(settings.EditorFontSize, QStringLiteral("14"));
    QCOMPARE(settings.Phrases[1], QString::fromUtf8("┃d8r8"));
    QCOMPARE(settings.Phrases[2], QString::fromUtf8("あい"));
    // The two bytes 0xED40 decode to this kanji, so the line can be read even though encoding the
    // text again would not give the same bytes.
    QCOMPARE(settings.Phrases[3], QString::fromUtf8("纊"));
    QCOMPARE(settings.Phrases[9], QStringLiteral("last"));
    QCOMPARE(host.PValue, QStringLiteral("96"));
    QCOMPARE(host.PBox, QStringLiteral("96"));
    QCOMPARE(fontSizeWhenEditorCreated, std::optional<QString>(QStringLiteral("14")));

    // The order itself is the requirement: the P value first, then the ten phrase boxes by index,
    // and the P box last. A load that set the same values in another order would pass the checks
    // above and fail here.
    QStringList expected{QStringLiteral("PValue=96")};
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        QCOMPARE(host.Phrases[i], settings.Phrases[i]);
        expected.append(QStringLiteral("Text2(%1)=").arg(i) + settings.Phrases[i]);
    }
    expected.append(QStringLiteral("PBox=96"));
    QCOMPARE(host.Calls, expected);
}

void TestSettingsFile::unchangedRunWritesTheSameBytes() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, kBundled);
    const FileResult saved = SaveSettings(settings, host, folder);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), ThirteenLineFile());
}

void TestSettingsFile::missingFileStartsWithDefaults() {
    const QString folder = m_dir.filePath(QStringLiteral("fresh"));
    QVERIFY(QDir().mkpath(folder));
    Module1 settings;
    // A leftover from before the load: a missing file has to clear the phrases, not merely leave
    // them as they were.
    settings.Phrases[4] = QStringLiteral("stale");
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(!loaded.fileFound);
    QVERIFY(!loaded.malformed);
    QVERIFY(loaded.error.isEmpty());
    QCOMPARE(settings.PlayerPath, kBundled);
    QCOMPARE(host.PValue, QStringLiteral("120"));
    QCOMPARE(host.PBox, QStringLiteral("120"));
    QVERIFY(settings.EditorFontSize.isEmpty());
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        QVERIFY(settings.Phrases[i].isEmpty());
    }
    // The editor window is still created, hidden, by the first phrase box.
    QCOMPARE(host.Calls.size(), 12);

    QVERIFY(SaveSettings(settings, host, folder).ok());
    // The defaults are written out in full: the bundled path, 120, and eleven empty lines for the
    // font size and the ten phrases, thirteen in all.
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")),
             "/opt/ob/ORFA.EXE\r\n120\r\n" + QByteArray("\r\n").repeated(11));
}

void TestSettingsFile::loadVariants_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");  // the thirteen texts, in file order
    QTest::addColumn<bool>("malformed");

    // Thirteen empty texts, the base from which the rows below change only the lines they are
    // about.
    const QStringList empty13(13);
    QStringList shortFile = empty13;
    shortFile[0] = QStringLiteral("C:\\ORFA.EXE");
    shortFile[1] = QStringLiteral("100");
    // Two lines out of thirteen: those present are still used, the rest read as empty, and the
    // result is flagged as malformed. The flag reports the state of the file and does not stop the
    // load.
    QTest::newRow("short file") << QByteArray("C:\\ORFA.EXE\r\n100\r\n") << shortFile << true;
    // An empty first line is an unset path wherever the bundled player's path could be stored.
    QTest::newRow("empty file") << QByteArray() << empty13 << true;

    QStringList longFile;
    QList<QByteArray> longLines;
    // Fifteen lines are written but only 0 to 12 are expected back. Surplus lines are ignored and,
    // unlike missing ones, do not count as malformed.
    for (int k = 0; k < 15; ++k) {
        longLines.append(QByteArray::number(k));
        if (k < 13) {
            longFile.append(QString::number(k));
        }
    }
    QTest::newRow("longer file") << CrLfLines(longLines) << longFile << false;

    QStringList emptyFirst = empty13;
    emptyFirst[1] = QStringLiteral("120");
    // The path stays empty here and is not replaced by kBundled, because the file does exist and
    // kBundled is a path that it could have stored.
    QTest::newRow("empty first line")
        << CrLfLines({"", "120", "", "", "", "", "", "", "", "", "", "", ""}) << emptyFirst
        << false;

    QStringList bareLf = empty13;
    bareLf[0] = QStringLiteral("a");
    bareLf[12] = QStringLiteral("z");
    // Twelve bare line feeds separate thirteen lines. Neither the missing carriage returns nor the
    // missing end of the last line makes the file malformed.
    QTest::newRow("bare LF, last line without end")
        << QByteArray("a\n\n\n\n\n\n\n\n\n\n\n\nz") << bareLf << false;

    QStringList bad = empty13;
    bad[0] = QStringLiteral("C:\\ORFA.EXE");
    bad[4] = QString::fromUtf8("ab┃");
    // The bytes 0xff and 0x80 are dropped and the text around them is kept, so the line reads as
    // "ab┃". The literal is split before the b, which would otherwise belong to the hex escape.
    QTest::newRow("bytes that are not CP932") << CrLfLines({"C:\\ORFA.EXE", "", "", "",
                                                            "a\xff"
                                                            "b\x84\xab\x80",
                                                            "", "", "", "", "", "", "", ""})
                                              << bad << true;
}

void TestSettingsFile::loadVariants() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(bool, malformed);

    const QString folder = folderWith(bytes);
    Module1 settings;
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(loaded.fileFound);
    QCOMPARE(loaded.malformed, malformed);
    QCOMPARE(settings.PlayerPath, lines[0]);
    QCOMPARE(host.PValue, lines[1]);
    QCOMPARE(host.PBox, lines[1]);
    QCOMPARE(settings.EditorFontSize, lines[2]);
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        QCOMPARE(settings.Phrases[i], lines[3 + i]);
        QCOMPARE(host.Phrases[i], lines[3 + i]);
    }
}

// What is saved is PValue (taken over at the last play-file write) and the
// phrase boxes, not the P box nor the loaded phrases.
void TestSettingsFile::saveWritesBoxesAndPValue() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, kBundled);
    host.PBox = QStringLiteral("200");
    host.Phrases[0] = QString::fromUtf8("ド①");
    settings.EditorFontSize = QStringLiteral("24");
    QVERIFY(SaveSettings(settings, host, folder).ok());

    QList<QByteArray> expected = SplitAnsiLines(ThirteenLineFile());
    expected[2] = "24";
    // The CP932 bytes of ド and ①, two for each character.
    expected[3] = "\x83\x68\x87\x40";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));
    // Saving reads the boxes and does not copy them back: the settings still hold the phrase as it
    // was loaded.
    QCOMPARE(settings.Phrases[0], QStringLiteral("[d4m4s4]4"));
}

void TestSettingsFile::saveFormat() {
    const QString folder = m_dir.filePath(QStringLiteral("format"));
    QVERIFY(QDir().mkpath(folder));
    Module1 settings;
    FakeSettingsHost host;
    // There is no load before this save, so no earlier line can be copied and the thirteen lines
    // come from the texts alone.
    settings.PlayerPath = QStringLiteral("/a b/ORFA.EXE");
    // The spaces have to reach the file as they are: the P value is saved as text, neither trimmed
    // nor rewritten as a number.
    host.PValue = QStringLiteral(" 1.50 ");
    settings.EditorFontSize = QStringLiteral("9");
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        host.Phrases[i] = QStringLiteral("p%1").arg(i);
    }
    // Half-width kana take one byte each in CP932 and the bar takes two, so three characters
    // become the four bytes cb de 84 ab.
    host.Phrases[9] = QString::fromUtf8("ﾋﾞ┃");
    QVERIFY(SaveSettings(settings, host, folder).ok());
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")),
             CrLfLines({"/a b/ORFA.EXE", " 1.50 ", "9", "p0", "p1", "p2", "p3", "p4", "p5", "p6",
                        "p7", "p8", "\xcb\xde\x84\xab"}));
}

void TestSettingsFile::longFileSavesThirteenLines() {
    QList<QByteArray> lines;
    for (int k = 0; k < 20; ++k) {
        lines.append("line " + QByteArray::number(k));
    }
    const QString folder = folderWith(CrLfLines(lines));
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, kBundled);
    QVERIFY(SaveSettings(settings, host, folder).ok());
    // The seven surplus lines, 13 to 19, are gone after a save: the file is written anew with its
    // thirteen lines, and whatever followed them is not carried over.
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines.mid(0, 13)));
}

// Bytes that are not CP932 cannot come back from a text; an untouched line keeps
// them, an edited one is written from its new text.
void TestSettingsFile::undecodableLineSurvives() {
    QList<QByteArray> lines = SplitAnsiLines(ThirteenLineFile());
    // The two bad bytes stand between two backslashes, so the decoded path has both backslashes
    // side by side.
    lines[0] = "C:\\\xff\xfe\\ORFA.EXE";
    lines[5] = "d4\x80r4";
    const QString folder = folderWith(CrLfLines(lines));
    Module1 settings;
    FakeSettingsHost host;
    QVERIFY(LoadSettings(settings, host, folder, kBundled).malformed);
    QCOMPARE(settings.PlayerPath, QStringLiteral("C:\\\\ORFA.EXE"));
    QCOMPARE(host.Phrases[2], QStringLiteral("d4r4"));

    QVERIFY(SaveSettings(settings, host, folder).ok());
    // The decoded texts have lost the bad bytes, so this comparison passes only if the untouched
    // lines are written from their old bytes and not from their texts.
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines));

    host.Phrases[2] += QStringLiteral("m4");
    QVERIFY(SaveSettings(settings, host, folder).ok());
    lines[5] = "d4r4m4";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines));
}

void TestSettingsFile::unencodableTextKeepsItsLine() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, kBundled);
    host.Phrases[6] = QString::fromUtf8("d4🎹");
    host.Phrases[7] = QStringLiteral("kept edit");
    const FileResult saved = SaveSettings(settings, host, folder);
    // A failed result does not mean that nothing was written: the other lines are in the file, as
    // the comparison below shows.
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(QString::fromUtf8("🎹")), qPrintable(saved.error));

    QList<QByteArray> expected = SplitAnsiLines(ThirteenLineFile());
    expected[10] = "kept edit";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));
}

void TestSettingsFile::unreadableSettingsFile() {
    const QString folder = m_dir.filePath(QStringLiteral("dir-in-place"));
    // A folder named begin.ini cannot be read as a file by any user, root included, which a file
    // without read permission would not ensure.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/begin.ini")));
    Module1 settings;
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    // Something is there, but it does not count as a file that was found. The non-empty error is
    // what tells this case from a missing file, where the defaults are the same and the error is
    // empty.
    QVERIFY(!loaded.fileFound);
    QVERIFY(!loaded.error.isEmpty());
    QCOMPARE(settings.PlayerPath, kBundled);
    QCOMPARE(host.PBox, QStringLiteral("120"));

    const FileResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok());
    QVERIFY(!saved.error.isEmpty());
    // The failed save must not have removed or replaced what stands at the path.
    QVERIFY(QFileInfo(folder + QStringLiteral("/begin.ini")).isDir());
}

// Root writes through permission bits, so the application folder is a regular file.
void TestSettingsFile::unwritableFolder() {
    const QString folder = m_dir.filePath(QStringLiteral("not-a-folder"));
    QVERIFY(WriteBytes(folder, "a file"));
    Module1 settings;
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(!loaded.fileFound);
    QCOMPARE(settings.PlayerPath, kBundled);

    host.Phrases[0] = QStringLiteral("typed");
    const FileResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok());
    QVERIFY(!saved.error.isEmpty());
    // The file that stands where the folder should be is left as it was.
    QCOMPARE(ReadBytes(folder), QByteArray("a file"));
}

void TestSettingsFile::lineBreakKeepsItsLine_data() {
    QTest::addColumn<int>("line");  // 0-based line of the file
    QTest::addColumn<QString>("text");
    // The whole sentence the user reads: the line's name as the program spells it
    // and the code point in its usual form, neither changed in case.
    QTest::addColumn<QString>("message");
    const auto broken = [](int number, const char* name, const char* codePoint) {
        return QStringLiteral(
                   "設定ファイル%1行目（%2）は改行（%3）を含み1行に書けないため、"
                   "この行は前の内容のまま保存しました。")
            .arg(number)
            .arg(QString::fromUtf8(name), QString::fromLatin1(codePoint));
    };
    QTest::newRow("LF in a phrase")
        << 3 << QStringLiteral("d4\nr4") << broken(4, "フレーズ1", "U+000A");
    QTest::newRow("CR in a phrase")
        << 12 << QStringLiteral("d4\rr4") << broken(13, "フレーズ10", "U+000D");
    // Two breaks in a row are reported once, by the first one, the carriage return. A break at the
    // very end of the text counts just as one in the middle does.
    QTest::newRow("CR LF at the end of a phrase")
        << 7 << QStringLiteral("d4\r\n") << broken(8, "フレーズ5", "U+000D");
    // CP932 has no U+2028 either, so this row also fixes which of the two reasons the user is
    // told: the line break.
    QTest::newRow("line separator in a phrase")
        << 5 << QString::fromUtf8("d4\u2028r4") << broken(6, "フレーズ3", "U+2028");
    QTest::newRow("next line in a phrase")
        << 6 << QString::fromUtf8("d4\u0085") << broken(7, "フレーズ4", "U+0085");
    QTest::newRow("LF in a chosen player path")
        << 0 << QStringLiteral("/opt/a\nb/ORFA.EXE") << broken(1, "Orfaのパス", "U+000A");
    QTest::newRow("LF in the P number")
        << 1 << QStringLiteral("1\n20") << broken(2, "Pの値", "U+000A");
    // Longer than the next start reads of a line: it would come back cut.
    QTest::newRow("phrase over the line limit")
        << 4 << QString(Module1::kMaxLineBytes + 1, QLatin1Char('d'))
        << QStringLiteral(
               "設定ファイル5行目（フレーズ2）は1 MBを超えるため、"
               "この行は前の内容のまま保存しました。");
}

// A text that would be more than one line of the file, or more than a start reads
// back, keeps the line it replaces,
// so that no setting of the next run moves to another line; the rest is saved and
// the failure is named.
void TestSettingsFile::lineBreakKeepsItsLine() {
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, kBundled);
    if (line == 0) {
        settings.PlayerPath = text;
    } else if (line == 1) {
        host.PValue = text;
    } else {
        host.Phrases[line - 3] = text;
    }
    const int other = line == 8 ? 9 : 8;
    host.Phrases[other - 3] = QStringLiteral("saved beside it");
    const FileResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok());
    // Compared as a whole, so a second message, about the neighbouring line for instance, would
    // fail here.
    QCOMPARE(saved.error, message);

    QList<QByteArray> expected = SplitAnsiLines(ThirteenLineFile());
    expected[other] = "saved beside it";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));

    // Still unwritten, the line fails again at the next save rather than passing
    // for saved.
    QVERIFY(!SaveSettings(settings, host, folder).ok());
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));
}

void TestSettingsFile::bundledPlayerThatCannotBeStored_data() {
    QTest::addColumn<QString>("bundled");
    QTest::newRow("a character CP932 lacks") << QString::fromUtf8("/home/u/café/app/ORFA.EXE");
    QTest::newRow("a line feed") << QStringLiteral("/home/u/a\nb/app/ORFA.EXE");
    QTest::newRow("a carriage return") << QStringLiteral("/home/u/a\rb/ORFA.EXE");
}

// An application folder whose path the file cannot hold: the first line stays
// empty, which stands for the bundled player, and every run plays it.
void TestSettingsFile::bundledPlayerThatCannotBeStored() {
    QFETCH(QString, bundled);

    const QString folder = m_dir.filePath(QStringLiteral("bundled-%1").arg(++m_folders));
    QVERIFY(QDir().mkpath(folder));
    // Each round is a new run with fresh settings and a fresh host. The first finds no file; the
    // second and third find an empty first line and still have to arrive at the bundled path.
    for (int run = 0; run < 3; ++run) {
        Module1 settings;
        FakeSettingsHost host;
        LoadSettings(settings, host, folder, bundled);
        QCOMPARE(settings.PlayerPath, bundled);
        QCOMPARE(host.PValue, QStringLiteral("120"));
        host.Phrases[0] = QStringLiteral("run %1").arg(run);
        const FileResult saved = SaveSettings(settings, host, folder);
        // Leaving the first line empty is not a failure, so the user gets no message about a path
        // they never chose.
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QList<QByteArray> lines = SplitAnsiLines(ReadBytes(folder + "/begin.ini"));
        QCOMPARE(lines.size(), Module1::kLineCount);
        QCOMPARE(lines[0], QByteArray());
        QCOMPARE(lines[1], QByteArray("120"));
        // The changed phrase shows that each round really wrote the file, and that the empty first
        // line is not merely left over from the round before.
        QCOMPARE(lines[3], QByteArray("run ") + QByteArray::number(run));
    }

    // Choosing the bundled player again in the dialog changes nothing either.
    Module1 settings;
    FakeSettingsHost host;
    LoadSettings(settings, host, folder, bundled);
    // A path that can be stored replaces the empty line, which gives the next load a first line
    // that names another player.
    settings.PlayerPath = QStringLiteral("/opt/ob/ORFA.EXE");
    QVERIFY(SaveSettings(settings, host, folder).ok());
    QCOMPARE(SplitAnsiLines(ReadBytes(folder + "/begin.ini"))[0], QByteArray("/opt/ob/ORFA.EXE"));
    Module1 back;
    FakeSettingsHost backHost;
    LoadSettings(back, backHost, folder, bundled);
    // Going back to the bundled player has to empty the line again. Keeping the old bytes, as is
    // done for other texts that cannot be written, would leave the other player chosen.
    back.PlayerPath = bundled;
    QVERIFY(SaveSettings(back, backHost, folder).ok());
    QCOMPARE(SplitAnsiLines(ReadBytes(folder + "/begin.ini"))[0], QByteArray());
}

namespace {

// What a run does to the settings between its start and its stop.
using Edit = std::function<void(Module1&, FakeSettingsHost&)>;

// The text is captured by value because the edit runs later, in twoRunsOnOneFile, when the data
// slot that made it has returned.
Edit Phrase(int index, const QString& text) {
    return [index, text](Module1&, FakeSettingsHost& host) { host.Phrases[index] = text; };
}
// The font size is read from Module1 and not from the host, so this edit uses the other argument.
Edit FontSize(const QString& size) {
    return [size](Module1& settings, FakeSettingsHost&) { settings.EditorFontSize = size; };
}

}  // namespace

void TestSettingsFile::twoRunsOnOneFile_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<Edit>("editA");
    QTest::addColumn<Edit>("editB");
    // Runs in parallel with changedLines: expected[i] is the final content of line
    // changedLines[i]. Lines not named there have to stay as they were at the start.
    QTest::addColumn<QList<QByteArray>>("expected");  // the changed lines, by number
    QTest::addColumn<QList<int>>("changedLines");
    QTest::addColumn<QString>("overwritten");  // null: B reports nothing

    QTest::newRow("different phrases")
        << true << Phrase(0, "A0") << Phrase(1, "B1") << QList<QByteArray>{"A0", "B1"}
        << QList<int>{3, 4} << QString();
    QTest::newRow("a phrase and the font size")
        << true << FontSize("24") << Phrase(9, "B9") << QList<QByteArray>{"24", "B9"}
        << QList<int>{2, 12} << QString();
    QTest::newRow("one phrase, the later stop wins")
        << true << Phrase(2, "A2") << Phrase(2, "B2") << QList<QByteArray>{"B2"} << QList<int>{5}
        << QStringLiteral("フレーズ3");
    // B finds on the line just what it was going to write, so nothing is lost and nothing is
    // reported.
    QTest::newRow("one phrase, the same edit")
        << true << Phrase(2, "same") << Phrase(2, "same") << QList<QByteArray>{"same"}
        << QList<int>{5} << QString();
    // Emptying a phrase is an edit like any other: A's empty line is replaced by B1, and B reports
    // it.
    QTest::newRow("A empties what B edits")
        << true << Phrase(1, "") << Phrase(1, "B1") << QList<QByteArray>{"B1"} << QList<int>{4}
        << QStringLiteral("フレーズ2");
    // Neither run found a file at its start, so B has to notice the one that A created meanwhile
    // and keep the A0 in it, rather than write its own defaults.
    QTest::newRow("two fresh installs, different phrases")
        << false << Phrase(0, "A0") << Phrase(1, "B1") << QList<QByteArray>{"A0", "B1"}
        << QList<int>{3, 4} << QString();
}

// Two instances on one application folder, A stopping first: B's save keeps
// what A saved on every line B left alone.
void TestSettingsFile::twoRunsOnOneFile() {
    QFETCH(bool, fileExists);
    QFETCH(Edit, editA);
    QFETCH(Edit, editB);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(QList<int>, changedLines);
    QFETCH(QString, overwritten);

    QString folder;
    QList<QByteArray> lines;
    if (fileExists) {
        folder = folderWith(ThirteenLineFile());
        lines = SplitAnsiLines(ThirteenLineFile());
    } else {
        folder = m_dir.filePath(QStringLiteral("fresh-%1").arg(++m_folders));
        QVERIFY(QDir().mkpath(folder));
        // What A's first save would write without an edit, taken as the starting point to which
        // the changed lines are applied.
        lines = SplitAnsiLines("/opt/ob/ORFA.EXE\r\n120\r\n" + QByteArray("\r\n").repeated(11));
    }
    Module1 a;
    FakeSettingsHost hostA;
    LoadSettings(a, hostA, folder, kBundled);
    Module1 b;
    FakeSettingsHost hostB;
    // B has to load before A saves. Loaded afterwards, B would already have A's edits and the two
    // runs would no longer overlap.
    LoadSettings(b, hostB, folder, kBundled);
    editA(a, hostA);
    editB(b, hostB);

    const SettingsSaveResult savedA = SaveSettings(a, hostA, folder);
    QVERIFY(savedA.ok());
    QVERIFY(savedA.overwritten.isEmpty());
    const SettingsSaveResult savedB = SaveSettings(b, hostB, folder);
    QVERIFY(savedB.ok());
    // A null text, not merely an empty one, marks the rows in which B must stay silent; the other
    // rows give the phrase name that the report has to contain.
    if (overwritten.isNull()) {
        QVERIFY2(savedB.overwritten.isEmpty(), qPrintable(savedB.overwritten));
    } else {
        QVERIFY2(savedB.overwritten.contains(overwritten), qPrintable(savedB.overwritten));
    }
    for (int i = 0; i < changedLines.size(); ++i) {
        lines[changedLines[i]] = expected[i];
    }
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines));
}

void TestSettingsFile::sparseGigabyteFile_data() {
    QTest::addColumn<QByteArray>("start");  // the bytes before the file's hole
    QTest::addColumn<QList<QByteArray>>("expected");

    // With no line break anywhere, the whole file is one line, which is cut at kMaxLineBytes zero
    // bytes.
    QTest::newRow("nothing but the hole")
        << QByteArray() << QList<QByteArray>{QByteArray(Module1::kMaxLineBytes, '\0')};
    QList<QByteArray> thirteen = SplitAnsiLines(ThirteenLineFile());
    QList<QByteArray> cutLast = thirteen;
    // The four bytes of "last" count towards the limit, so the zeros fill up what is left of it.
    cutLast[12] = "last" + QByteArray(Module1::kMaxLineBytes - 4, '\0');
    // Dropping the final CR LF lets the hole follow the text directly; otherwise the zeros would
    // form a line of their own.
    QTest::newRow("thirteen lines, the last running into the hole")
        << CrLfLines(thirteen).chopped(2) << cutLast;
    QList<QByteArray> cutFourth = thirteen.mid(0, 4);
    cutFourth[3] += QByteArray(Module1::kMaxLineBytes - cutFourth[3].size(), '\0');
    QTest::newRow("four lines, the fourth running into the hole")
        << CrLfLines(thirteen.mid(0, 4)).chopped(2) << cutFourth;
}

// A begin.ini of a gigabyte (a hole made by ftruncate, which costs no disk) reads
// its thirteen lines, each up to the most a line keeps, and the next save writes
// thirteen lines and not the gigabyte.
void TestSettingsFile::sparseGigabyteFile() {
    QFETCH(QByteArray, start);
    QFETCH(QList<QByteArray>, expected);

    const QString folder = folderWith(start);
    const QString path = folder + QStringLiteral("/begin.ini");
    // Extends the file to 2 to the power of 30 bytes; the added part reads as zeros.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t{1} << 30) == 0);
    Module1 settings;
    FakeSettingsHost host;
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(loaded.fileFound);
    // Malformed in every row: lines are missing in the first and third, and in the second all
    // thirteen are there but the last one is cut.
    QVERIFY(loaded.malformed);
    // Fills up the lines that the file did not have, twelve in the first row and nine in the
    // third, because they load as empty and are saved as empty lines.
    while (expected.size() < Module1::kLineCount) {
        expected.append(QByteArray());
    }
    QCOMPARE(settings.PlayerPath, QString::fromLatin1(expected[0]));
    QCOMPARE(host.PValue, DecodeAnsi(expected[1]));
    // Only the length is compared at this point; the content of all the lines is checked through
    // the saved file below.
    QCOMPARE(host.Phrases[0].size(), DecodeAnsi(expected[3]).size());

    QVERIFY(SaveSettings(settings, host, folder).ok());
    // A line cut to exactly kMaxLineBytes passes the save's own limit, so what was loaded is also
    // what gets written.
    QCOMPARE(SplitAnsiLines(ReadBytes(path)), expected);
}

}  // namespace ob

// Runs the tests without creating an application object, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(ob::TestSettingsFile)
#include "tst_settings_file.moc"
