#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "settings/module1.h"
#include "tests/support/test_files.h"

namespace ob {

using test::CrLfLines;
using test::ReadBytes;
using test::WriteBytes;

namespace {

// The two windows as the settings see them, recording what was done to them.
class FakeHost final : public SettingsHost {
  public:
    explicit FakeHost(const Module1& settings) : m_settings(settings) {}

    QString pValue() const override { return PValue; }
    void setPValue(const QString& value) override {
        PValue = value;
        Calls.append(QStringLiteral("PValue=") + value);
    }
    void setPBoxText(const QString& text) override {
        PBox = text;
        Calls.append(QStringLiteral("PBox=") + text);
    }
    QString phraseBoxText(int index) const override { return PhraseBoxes[index]; }
    void setPhraseBoxText(int index, const QString& text) override {
        if (!FontSizeWhenEditorCreated) {
            FontSizeWhenEditorCreated = m_settings.EditorFontSize;
        }
        PhraseBoxes[index] = text;
        Calls.append(QStringLiteral("Text2(%1)=").arg(index) + text);
    }

    QString PValue;
    QString PBox;
    std::array<QString, Module1::kPhraseCount> PhraseBoxes;
    std::optional<QString> FontSizeWhenEditorCreated;
    QStringList Calls;

  private:
    const Module1& m_settings;
};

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

  private:
    QString folderWith(const QByteArray& bytes);
    QTemporaryDir m_dir;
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
    FakeHost host(settings);
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(loaded.fileFound);
    QVERIFY(!loaded.malformed);

    QCOMPARE(settings.PlayerPath, QStringLiteral("C:\\Orfa\\ORFA.EXE"));
    QCOMPARE(settings.EditorFontSize, QStringLiteral("14"));
    QCOMPARE(settings.Phrases[1], QString::fromUtf8("┃d8r8"));
    QCOMPARE(settings.Phrases[2], QString::fromUtf8("あい"));
    QCOMPARE(settings.Phrases[3], QString::fromUtf8("纊"));
    QCOMPARE(settings.Phrases[9], QStringLiteral("last"));
    QCOMPARE(host.PValue, QStringLiteral("96"));
    QCOMPARE(host.PBox, QStringLiteral("96"));
    QCOMPARE(host.FontSizeWhenEditorCreated, std::optional<QString>(QStringLiteral("14")));

    QStringList expected{QStringLiteral("PValue=96")};
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        QCOMPARE(host.PhraseBoxes[i], settings.Phrases[i]);
        expected.append(QStringLiteral("Text2(%1)=").arg(i) + settings.Phrases[i]);
    }
    expected.append(QStringLiteral("PBox=96"));
    QCOMPARE(host.Calls, expected);
}

void TestSettingsFile::unchangedRunWritesTheSameBytes() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeHost host(settings);
    LoadSettings(settings, host, folder, kBundled);
    const AnsiWriteResult saved = SaveSettings(settings, host, folder);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), ThirteenLineFile());
}

void TestSettingsFile::missingFileStartsWithDefaults() {
    const QString folder = m_dir.filePath(QStringLiteral("fresh"));
    QVERIFY(QDir().mkpath(folder));
    Module1 settings;
    settings.Phrases[4] = QStringLiteral("stale");
    FakeHost host(settings);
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

    QVERIFY(SaveSettings(settings, host, folder).ok);
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")),
             "/opt/ob/ORFA.EXE\r\n120\r\n" + QByteArray("\r\n").repeated(11));
}

void TestSettingsFile::loadVariants_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");  // the thirteen texts, in file order
    QTest::addColumn<bool>("malformed");

    const QStringList empty13(13);
    QStringList shortFile = empty13;
    shortFile[0] = QStringLiteral("C:\\ORFA.EXE");
    shortFile[1] = QStringLiteral("100");
    QTest::newRow("short file") << QByteArray("C:\\ORFA.EXE\r\n100\r\n") << shortFile << true;
    // An empty first line is the bundled player.
    QStringList emptyFile = empty13;
    emptyFile[0] = kBundled;
    QTest::newRow("empty file") << QByteArray() << emptyFile << true;

    QStringList longFile;
    QList<QByteArray> longLines;
    for (int k = 0; k < 15; ++k) {
        longLines.append(QByteArray::number(k));
        if (k < 13) {
            longFile.append(QString::number(k));
        }
    }
    QTest::newRow("longer file") << CrLfLines(longLines) << longFile << false;

    QStringList emptyFirst = empty13;
    emptyFirst[0] = kBundled;
    emptyFirst[1] = QStringLiteral("120");
    QTest::newRow("empty first line")
        << CrLfLines({"", "120", "", "", "", "", "", "", "", "", "", "", ""}) << emptyFirst
        << false;

    QStringList bareLf = empty13;
    bareLf[0] = QStringLiteral("a");
    bareLf[12] = QStringLiteral("z");
    QTest::newRow("bare LF, last line without end")
        << QByteArray("a\n\n\n\n\n\n\n\n\n\n\n\nz") << bareLf << false;

    QStringList bad = empty13;
    bad[0] = QStringLiteral("C:\\ORFA.EXE");
    bad[4] = QString::fromUtf8("ab┃");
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
    FakeHost host(settings);
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(loaded.fileFound);
    QCOMPARE(loaded.malformed, malformed);
    QCOMPARE(settings.PlayerPath, lines[0]);
    QCOMPARE(host.PValue, lines[1]);
    QCOMPARE(host.PBox, lines[1]);
    QCOMPARE(settings.EditorFontSize, lines[2]);
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        QCOMPARE(settings.Phrases[i], lines[3 + i]);
        QCOMPARE(host.PhraseBoxes[i], lines[3 + i]);
    }
}

// What is saved is PValue (taken over at the last play-file write) and the
// phrase boxes, not the P box nor the loaded phrases.
void TestSettingsFile::saveWritesBoxesAndPValue() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeHost host(settings);
    LoadSettings(settings, host, folder, kBundled);
    host.PBox = QStringLiteral("200");
    host.PhraseBoxes[0] = QString::fromUtf8("ド①");
    settings.EditorFontSize = QStringLiteral("24");
    QVERIFY(SaveSettings(settings, host, folder).ok);

    QList<QByteArray> expected = SplitAnsiLines(ThirteenLineFile());
    expected[2] = "24";
    expected[3] = "\x83\x68\x87\x40";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));
    QCOMPARE(settings.Phrases[0], QStringLiteral("[d4m4s4]4"));
}

void TestSettingsFile::saveFormat() {
    const QString folder = m_dir.filePath(QStringLiteral("format"));
    QVERIFY(QDir().mkpath(folder));
    Module1 settings;
    FakeHost host(settings);
    settings.PlayerPath = QStringLiteral("/a b/ORFA.EXE");
    host.PValue = QStringLiteral(" 1.50 ");
    settings.EditorFontSize = QStringLiteral("9");
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        host.PhraseBoxes[i] = QStringLiteral("p%1").arg(i);
    }
    host.PhraseBoxes[9] = QString::fromUtf8("ﾋﾞ┃");
    QVERIFY(SaveSettings(settings, host, folder).ok);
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
    FakeHost host(settings);
    LoadSettings(settings, host, folder, kBundled);
    QVERIFY(SaveSettings(settings, host, folder).ok);
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines.mid(0, 13)));
}

// Bytes that are not CP932 cannot come back from a text; an untouched line keeps
// them, an edited one is written from its new text.
void TestSettingsFile::undecodableLineSurvives() {
    QList<QByteArray> lines = SplitAnsiLines(ThirteenLineFile());
    lines[0] = "C:\\\xff\xfe\\ORFA.EXE";
    lines[5] = "d4\x80r4";
    const QString folder = folderWith(CrLfLines(lines));
    Module1 settings;
    FakeHost host(settings);
    QVERIFY(LoadSettings(settings, host, folder, kBundled).malformed);
    QCOMPARE(settings.PlayerPath, QStringLiteral("C:\\\\ORFA.EXE"));
    QCOMPARE(host.PhraseBoxes[2], QStringLiteral("d4r4"));

    QVERIFY(SaveSettings(settings, host, folder).ok);
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines));

    host.PhraseBoxes[2] += QStringLiteral("m4");
    QVERIFY(SaveSettings(settings, host, folder).ok);
    lines[5] = "d4r4m4";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(lines));
}

void TestSettingsFile::unencodableTextKeepsItsLine() {
    const QString folder = folderWith(ThirteenLineFile());
    Module1 settings;
    FakeHost host(settings);
    LoadSettings(settings, host, folder, kBundled);
    host.PhraseBoxes[6] = QString::fromUtf8("d4🎹");
    host.PhraseBoxes[7] = QStringLiteral("kept edit");
    const AnsiWriteResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok);
    QVERIFY2(saved.error.contains(QString::fromUtf8("🎹")), qPrintable(saved.error));

    QList<QByteArray> expected = SplitAnsiLines(ThirteenLineFile());
    expected[10] = "kept edit";
    QCOMPARE(ReadBytes(folder + QStringLiteral("/begin.ini")), CrLfLines(expected));
}

void TestSettingsFile::unreadableSettingsFile() {
    const QString folder = m_dir.filePath(QStringLiteral("dir-in-place"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/begin.ini")));
    Module1 settings;
    FakeHost host(settings);
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(!loaded.fileFound);
    QVERIFY(!loaded.error.isEmpty());
    QCOMPARE(settings.PlayerPath, kBundled);
    QCOMPARE(host.PBox, QStringLiteral("120"));

    const AnsiWriteResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok);
    QVERIFY(!saved.error.isEmpty());
    QVERIFY(QFileInfo(folder + QStringLiteral("/begin.ini")).isDir());
}

// Root writes through permission bits, so the application folder is a regular file.
void TestSettingsFile::unwritableFolder() {
    const QString folder = m_dir.filePath(QStringLiteral("not-a-folder"));
    QVERIFY(WriteBytes(folder, "a file"));
    Module1 settings;
    FakeHost host(settings);
    const SettingsLoadResult loaded = LoadSettings(settings, host, folder, kBundled);
    QVERIFY(!loaded.fileFound);
    QCOMPARE(settings.PlayerPath, kBundled);

    host.PhraseBoxes[0] = QStringLiteral("typed");
    const AnsiWriteResult saved = SaveSettings(settings, host, folder);
    QVERIFY(!saved.ok);
    QVERIFY(!saved.error.isEmpty());
    QCOMPARE(ReadBytes(folder), QByteArray("a file"));
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestSettingsFile)
#include "tst_settings_file.moc"
