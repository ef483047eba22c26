/*
 * Data-driven checks of the score grid's arithmetic and tables: cell index to column and row and
 * back, row to octave group and pitch letter under each clef, and note lengths to picture files.
 * Cells run up a column from row 1 at the bottom to row 21 at the top, then on to the next of 64
 * columns. The octave and letter tests lean on each other, since a new group has to begin where
 * the letter is d.
 */
#include <QTest>
#include <algorithm>

#include "assets/pictures.h"
#include "common/numeric_text.h"
#include "score/score_grid.h"

namespace ob {

// The addressing of the cells, the pitch of a line, and the lengths against the
// pictures the application folder holds.
class TestScoreGrid : public QObject {
    Q_OBJECT

  private slots:
    // QTest calls columnAndRow once for each row that this slot adds, pairing the two by the _data
    // suffix. Values are fetched by column name, so the strings in addColumn and the names in
    // QFETCH have to match.
    void columnAndRow_data();
    void columnAndRow();
    void formulasAgreeWithIntegerDivision();
    void octaveGroup_data();
    void octaveGroup();
    void pitchLetters_data();
    void pitchLetters();
    void noteLengths_data();
    void noteLengths();
};

void TestScoreGrid::columnAndRow_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    QTest::newRow("first cell") << 0 << 1 << 1;
    QTest::newRow("top of column 1") << 20 << 1 << 21;
    QTest::newRow("bottom of column 2") << 21 << 2 << 1;
    // 335 is 15 * 21 + 20: fifteen full columns come before it, which makes it column 16, and 20
    // cells lie below it, which makes it row 21. Index 336 then opens column 17.
    QTest::newRow("top of column 16") << 335 << 16 << 21;
    QTest::newRow("bottom of column 17") << 336 << 17 << 1;
    QTest::newRow("last cell") << 1343 << 64 << 21;
}

void TestScoreGrid::columnAndRow() {
    QFETCH(int, index);
    QFETCH(int, column);
    QFETCH(int, row);
    QCOMPARE(ColumnOf(index), column);
    QCOMPARE(RowOf(index), row);
    QCOMPARE(CellIndexOf(column, row), index);
}

// The floating-point column formula must never be off by one near a column's
// end, and the index past the last cell must land in column 65.
void TestScoreGrid::formulasAgreeWithIntegerDivision() {
    // The bound is inclusive so that the index one past the grid goes through the round trip too.
    for (int i = 0; i <= ScoreGrid::kCells; ++i) {
        QCOMPARE(ColumnOf(i), i / 21 + 1);
        QCOMPARE(RowOf(i), i % 21 + 1);
        QCOMPARE(CellIndexOf(ColumnOf(i), RowOf(i)), i);
    }
    QCOMPARE(ColumnOf(1344), 65);
}

void TestScoreGrid::octaveGroup_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("group");

    // Groups begin at rows 5, 12 and 19 in treble and at rows 3, 10 and 17 in bass, seven rows
    // apart. The rows below take the last row of one group and the first of the next.
    const int treble = 0;
    const int bass = 1;
    QTest::newRow("treble row 1") << treble << 1 << 1;
    QTest::newRow("treble row 4 (c)") << treble << 4 << 1;
    QTest::newRow("treble row 5 (d)") << treble << 5 << 2;
    QTest::newRow("treble row 11") << treble << 11 << 2;
    QTest::newRow("treble row 12") << treble << 12 << 3;
    QTest::newRow("treble row 18") << treble << 18 << 3;
    QTest::newRow("treble row 19") << treble << 19 << 4;
    QTest::newRow("treble row 21") << treble << 21 << 4;
    QTest::newRow("bass row 1") << bass << 1 << 1;
    QTest::newRow("bass row 2 (c)") << bass << 2 << 1;
    QTest::newRow("bass row 3 (d)") << bass << 3 << 2;
    QTest::newRow("bass row 9") << bass << 9 << 2;
    QTest::newRow("bass row 10") << bass << 10 << 3;
    QTest::newRow("bass row 16") << bass << 16 << 3;
    QTest::newRow("bass row 17") << bass << 17 << 4;
    QTest::newRow("bass row 21") << bass << 21 << 4;
    // Group 0 stands for a row outside 1 to 21.
    QTest::newRow("below the grid") << treble << 0 << 0;
    QTest::newRow("above the grid") << bass << 22 << 0;
}

void TestScoreGrid::octaveGroup() {
    QFETCH(int, clef);
    QFETCH(int, row);
    QFETCH(int, group);
    QCOMPARE(OctaveGroup(clef, row), group);
}

void TestScoreGrid::pitchLetters_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<QString>("letters");  // rows 1..21

    // Both strings are the same seven-letter cycle entered at different points: the first d is row
    // 5 in treble and row 3 in bass.
    QTest::newRow("treble") << 0 << "fslcdrmfslcdrmfslcdrm";
    QTest::newRow("bass") << 1 << "lcdrmfslcdrmfslcdrmfs";
}

void TestScoreGrid::pitchLetters() {
    QFETCH(int, clef);
    QFETCH(QString, letters);
    QString actual;
    // Row 1 is exempt from the d check: its group differs from that of row 0, yet its letter is f
    // or l.
    for (int row = 1; row <= ScoreGrid::kRows; ++row) {
        const QString letter = PitchLetter(clef, row);
        QCOMPARE(letter.size(), 1);
        actual += letter;
        // Every group from 2 on begins at a "d".
        if (OctaveGroup(clef, row) != OctaveGroup(clef, row - 1) && row > 1) {
            QCOMPARE(letter, QStringLiteral("d"));
        }
    }
    QCOMPARE(actual, letters);
    QVERIFY(PitchLetter(clef, 0).isEmpty());
    QVERIFY(PitchLetter(clef, 22).isEmpty());
}

void TestScoreGrid::noteLengths_data() {
    QTest::addColumn<int>("index");
    for (int k = 0; k < kNoteLengthCount; ++k) {
        QTest::addRow("%s", qPrintable(NoteLengthTable()[k].text)) << k;
    }
}

// Every length has a note and a rest picture of its own that the application
// folder holds, and the dotted length follows its plain one and reads as its number.
void TestScoreGrid::noteLengths() {
    QFETCH(int, index);
    const NoteLength& entry = NoteLengthTable()[index];
    const QStringList pictures = PictureRelativePaths();
    // Note and rest pictures differ only in the prefix, so one pictureName has to complete both
    // paths.
    QVERIFY(pictures.contains(QStringLiteral("\\onpu") + entry.pictureName));
    QVERIFY(pictures.contains(QStringLiteral("\\kyufu") + entry.pictureName));
    // Clearing the lowest bit leads to the plain length of a pair: entries 6 and 7 both give 6.
    // The table therefore has to keep plain lengths at even indexes.
    const NoteLength& plain = NoteLengthTable()[index & ~1];
    QCOMPARE(entry.text, index % 2 == 0 ? plain.text : plain.text + u'.');
    QVERIFY(NumericValue(entry.text) > 0);
    QCOMPARE(NumericValue(entry.text), NumericValue(plain.text));
    // No two lengths share a picture.
    const auto& table = NoteLengthTable();
    // The count includes the entry itself, so 1 means that no other length uses the picture.
    QCOMPARE(std::count_if(
                 table.begin(), table.end(),
                 [&](const NoteLength& other) { return other.pictureName == entry.pictureName; }),
             1);
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestScoreGrid)
#include "tst_score_grid.moc"
