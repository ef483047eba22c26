// The converter against the reference walk (reference_converter.cpp) on seeded random
// grids: the MML line and every field of the model must come out the same, also for
// grids the window never makes (lengths on empty cells, odd states and clefs, working
// fields left in any state). OB_TEST_CONVERT_SEED and OB_TEST_CONVERT_GRIDS change
// the seed and the number of grids of each row.

#include <QTest>
#include <random>

#include "score/mml_converter.h"
#include "score/score_grid.h"
#include "tests/score/reference_converter.h"

namespace ob {
namespace {

constexpr quint32 kDefaultSeed = 20240611;
constexpr int kDefaultGrids = 250;

// Length texts the window never writes, next to the table's own.
const QStringList& OddLengths() {
    static const QStringList texts = {
        QString(),
        QStringLiteral(" 4"),
        QStringLiteral("4.5"),
        QStringLiteral("-2"),
        QStringLiteral("0"),
        QStringLiteral("00"),
        QStringLiteral("1e999"),
        QStringLiteral("abc"),
        QStringLiteral("8.."),
        QStringLiteral("+4"),
        QStringLiteral("064"),
        QStringLiteral("1e-999"),
        QStringLiteral("-0"),
        QStringLiteral("2e"),
        QStringLiteral("１"),
        QStringLiteral("4 ."),
        QStringLiteral("999"),
        QStringLiteral("1000"),
        QStringLiteral(".5"),
        QStringLiteral("-1e999"),
        QStringLiteral("1 2"),
        QStringLiteral(" 8"),
        QStringLiteral("4\t"),
    };
    return texts;
}

// How one row of the test makes its grids.
struct GridKind {
    double oddClef = 0;         // share of grids with a clef other than 0 and 1
    double noStartNote = 0;     // share of grids without a previous-note line
    std::vector<double> fills;  // share of filled cells, one of these per grid
    double fullColumns = 0;     // share of columns filled from bottom to top
    double oddLength = 0;       // share of notes and rests with an odd length text
    double strayLength = 0;     // share of empty and mark cells that hold a length text
    double oddState = 0;        // share of filled cells with a state outside 0..5
    bool staleFields = false;   // working fields left in any state before the conversion
    QStringList lengthPool{};   // when set, every length text is one of these
};

}  // namespace
}  // namespace ob

Q_DECLARE_METATYPE(ob::GridKind)

namespace ob {
namespace {

class GridMaker {
  public:
    GridMaker(quint32 seed, const GridKind& kind) : m_random(seed), m_kind(kind) {}

    ScoreGrid Make() {
        ScoreGrid grid;
        grid.Clef = Chance(m_kind.oddClef) ? Pick<int>({2, -1, 7}) : Below(2);
        grid.StartNoteSet = Chance(m_kind.noStartNote) ? 0 : Pick<int>({1, 1, 1, 3});
        // A line of the previous-note column, now and then a group no line gives.
        grid.StartOctaveGroup =
            Chance(0.1) ? Below(7) - 1 : OctaveGroup(grid.Clef, Below(ScoreGrid::kRows) + 1);
        grid.MonitorInstrument = 1 + Below(2);
        grid.PValue = Pick<QString>({QStringLiteral("120"), QString(), QStringLiteral("1.5")});
        grid.LengthIndex = Below(kNoteLengthCount);
        grid.RestInput = Below(2);
        for (int& key : grid.KeySignature) {
            key = Chance(0.05) ? Pick<int>({3, -1}) : Pick<int>({0, 0, 0, 1, 2});
        }

        const double fill = m_kind.fills[static_cast<std::size_t>(Below(int(m_kind.fills.size())))];
        for (int column = 1; column <= ScoreGrid::kColumns; ++column) {
            const bool full = Chance(m_kind.fullColumns);
            for (int row = 1; row <= ScoreGrid::kRows; ++row) {
                const int i = CellIndexOf(column, row);
                if (full || Chance(fill)) {
                    FillCell(grid, i);
                } else if (Chance(m_kind.strayLength)) {
                    grid.CellLength[i] = AnyLength();
                }
            }
        }

        if (m_kind.staleFields) {
            grid.CellIndex = Below(1400);
            grid.Column = Below(70) - 2;
            grid.Row = Below(25) - 2;
            grid.CurrentOctaveGroup = Below(7) - 1;
            grid.InChord = Below(3);
            // A chord length from before matters most with lengths of zero and below.
            grid.ChordLength =
                Chance(m_kind.lengthPool.isEmpty() ? 0.5 : 0.9) ? AnyLength() : QString();
            for (QString* token :
                 {&grid.ChordOpenToken, &grid.OctaveToken, &grid.NoteToken, &grid.AccidentalToken,
                  &grid.LengthToken, &grid.ChordCloseToken}) {
                *token = Chance(0.5) ? Pick<QString>({QStringLiteral("["), QStringLiteral("<<"),
                                                      QStringLiteral("x"), QStringLiteral("]4")})
                                     : QString();
            }
        }
        return grid;
    }

  private:
    void FillCell(ScoreGrid& grid, int i) {
        if (Chance(m_kind.oddState)) {
            grid.CellState[i] = Pick<int>({6, -1, 9});
        } else {
            grid.CellState[i] = Pick<int>({1, 1, 1, 1, 2, 2, 3, 4, 5});
        }
        const int state = grid.CellState[i];
        if (state == 1 || state == 2) {
            grid.CellLength[i] = !m_kind.lengthPool.isEmpty() ? PoolLength()
                                 : Chance(m_kind.oddLength)   ? AnyLength()
                                                              : TableLength();
        } else if (Chance(m_kind.strayLength)) {
            grid.CellLength[i] = AnyLength();
        }
    }

    QString PoolLength() { return m_kind.lengthPool[Below(int(m_kind.lengthPool.size()))]; }
    QString TableLength() {
        return NoteLengthTable()[static_cast<std::size_t>(Below(kNoteLengthCount))].text;
    }
    QString AnyLength() {
        if (!m_kind.lengthPool.isEmpty()) {
            return PoolLength();
        }
        return Chance(0.5) ? TableLength() : OddLengths()[Below(int(OddLengths().size()))];
    }

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    template <typename T>
    T Pick(std::initializer_list<T> values) {
        return values.begin()[Below(int(values.size()))];
    }

    std::mt19937 m_random;
    const GridKind& m_kind;
};

// The fields that differ between two grids, by name, with both values.
QStringList Differences(const ScoreGrid& a, const ScoreGrid& b) {
    QStringList out;
    auto number = [&](const char* name, int x, int y) {
        if (x != y) {
            out << QStringLiteral("%1: %2 / %3").arg(QLatin1String(name)).arg(x).arg(y);
        }
    };
    auto text = [&](const char* name, const QString& x, const QString& y) {
        if (x != y) {
            out << QStringLiteral("%1: \"%2\" / \"%3\"").arg(QLatin1String(name), x, y);
        }
    };
    number("CellIndex", a.CellIndex, b.CellIndex);
    number("Column", a.Column, b.Column);
    number("Row", a.Row, b.Row);
    number("CurrentOctaveGroup", a.CurrentOctaveGroup, b.CurrentOctaveGroup);
    number("InChord", a.InChord, b.InChord);
    text("ChordLength", a.ChordLength, b.ChordLength);
    text("ChordOpenToken", a.ChordOpenToken, b.ChordOpenToken);
    text("OctaveToken", a.OctaveToken, b.OctaveToken);
    text("NoteToken", a.NoteToken, b.NoteToken);
    text("AccidentalToken", a.AccidentalToken, b.AccidentalToken);
    text("LengthToken", a.LengthToken, b.LengthToken);
    text("ChordCloseToken", a.ChordCloseToken, b.ChordCloseToken);
    number("Clef", a.Clef, b.Clef);
    number("StartNoteSet", a.StartNoteSet, b.StartNoteSet);
    number("StartOctaveGroup", a.StartOctaveGroup, b.StartOctaveGroup);
    number("LengthIndex", a.LengthIndex, b.LengthIndex);
    number("RestInput", a.RestInput, b.RestInput);
    number("MonitorInstrument", a.MonitorInstrument, b.MonitorInstrument);
    number("LastScrollValue", a.LastScrollValue, b.LastScrollValue);
    text("PValue", a.PValue, b.PValue);
    if (a.CellState != b.CellState) {
        out << QStringLiteral("CellState");
    }
    if (a.CellLength != b.CellLength) {
        out << QStringLiteral("CellLength");
    }
    if (a.KeySignature != b.KeySignature) {
        out << QStringLiteral("KeySignature");
    }
    return out;
}

// The grid in a line to rebuild it by hand: "column:row:state:length" of each filled
// cell, the key signatures and the fields the conversion reads.
QString Describe(const ScoreGrid& grid) {
    QStringList cells;
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        if (grid.CellState[i] != 0 || !grid.CellLength[i].isEmpty()) {
            cells << QStringLiteral("%1:%2:%3:\"%4\"")
                         .arg(ColumnOf(i))
                         .arg(RowOf(i))
                         .arg(grid.CellState[i])
                         .arg(grid.CellLength[i]);
        }
    }
    QStringList keys;
    for (const int key : grid.KeySignature) {
        keys << QString::number(key);
    }
    return QStringLiteral(
               "clef %1, start %2/%3, chord length \"%4\", column %5, row %6, keys %7; %8")
        .arg(grid.Clef)
        .arg(grid.StartNoteSet)
        .arg(grid.StartOctaveGroup)
        .arg(grid.ChordLength)
        .arg(grid.Column)
        .arg(grid.Row)
        .arg(keys.join(u','), cells.join(u' '));
}

quint32 SeedFromEnvironment() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("OB_TEST_CONVERT_SEED").toUInt(&ok);
    return ok ? seed : kDefaultSeed;
}

int GridsFromEnvironment() {
    bool ok = false;
    const int grids = qEnvironmentVariableIntValue("OB_TEST_CONVERT_GRIDS", &ok);
    return ok && grids > 0 ? grids : kDefaultGrids;
}

}  // namespace

class TestConvertDifferential : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void sameAsReference_data();
    void sameAsReference();

  private:
    quint32 m_seed = kDefaultSeed;
    int m_grids = kDefaultGrids;
};

void TestConvertDifferential::initTestCase() {
    m_seed = SeedFromEnvironment();
    m_grids = GridsFromEnvironment();
    qInfo("seed %u, %d grids a row (OB_TEST_CONVERT_SEED, OB_TEST_CONVERT_GRIDS)", m_seed, m_grids);
}

void TestConvertDifferential::sameAsReference_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<GridKind>("kind");
    const std::vector<double> sparse = {0, 0.005, 0.02, 0.05};
    const std::vector<double> any = {0, 0.01, 0.03, 0.1, 0.2, 0.5, 1};
    QTest::newRow("melodies as the window makes them") << 1 << GridKind{.fills = sparse};
    QTest::newRow("chords of every size") << 2 << GridKind{.fills = any, .fullColumns = 0.1};
    QTest::newRow("no previous-note line")
        << 3 << GridKind{.noStartNote = 1, .fills = any, .staleFields = true};
    QTest::newRow("odd length texts on notes and rests")
        << 4 << GridKind{.fills = any, .fullColumns = 0.05, .oddLength = 0.3};
    QTest::newRow("length texts on empty and mark cells")
        << 5 << GridKind{.fills = any, .oddLength = 0.1, .strayLength = 0.05};
    QTest::newRow("states outside the six")
        << 6 << GridKind{.fills = any, .strayLength = 0.02, .oddState = 0.1};
    QTest::newRow("working fields left in any state")
        << 7 << GridKind{.fills = any, .fullColumns = 0.05, .oddLength = 0.1, .staleFields = true};
    // Empty cells inside a chord change a chord length of zero or below, which only a
    // chord length left from before the conversion can start from.
    QTest::newRow("chord lengths of zero and below")
        << 9
        << GridKind{
               .fills = {0.03, 0.1, 0.2},
               .strayLength = 0.05,
               .staleFields = true,
               .lengthPool = {QString(), QStringLiteral("-2"), QStringLiteral("-3"),
                              QStringLiteral("-1e999"), QStringLiteral("0"), QStringLiteral("-0"),
                              QStringLiteral("00"), QStringLiteral(" 0"), QStringLiteral("1e-999"),
                              QStringLiteral("4"), QStringLiteral("4."), QStringLiteral(" 4")}};
    QTest::newRow("clefs outside treble and bass")
        << 8 << GridKind{.oddClef = 1, .fills = sparse, .oddLength = 0.1, .staleFields = true};
}

void TestConvertDifferential::sameAsReference() {
    QFETCH(int, index);
    QFETCH(GridKind, kind);
    // Each row has a seed of its own, so that rows do not repeat each other's grids.
    const quint32 rowSeed = m_seed + static_cast<quint32>(index) * 1000003u;
    GridMaker maker(rowSeed, kind);
    // The converter writes into a result it has used before, as the window's does.
    QString mml = QStringLiteral("a line from before");
    for (int n = 0; n < m_grids; ++n) {
        ScoreGrid expected = maker.Make();
        ScoreGrid actual = expected;
        const ScoreGrid given = expected;
        // Every fourth grid twice: the second conversion starts from what the first
        // left in the fields.
        for (int pass = 1; pass <= (n % 4 == 0 ? 2 : 1); ++pass) {
            const QString before = mml;
            QString expectedMml = before;
            const ConvertResult expectedResult = reference::Convert(expected, expectedMml);
            const ConvertResult actualResult = Convert(actual, mml);
            const QStringList differences = Differences(actual, expected);
            if (actualResult != expectedResult || mml != expectedMml || !differences.isEmpty()) {
                QFAIL(qPrintable(
                    QStringLiteral("seed %1, row seed %2, grid %3, pass %4: %5\n"
                                   "  line:      %6\n  reference: %7\n  %8")
                        .arg(m_seed)
                        .arg(rowSeed)
                        .arg(n)
                        .arg(pass)
                        .arg(Describe(given), mml, expectedMml, differences.join(u'\n'))));
            }
        }
    }
}

}  // namespace ob

QTEST_APPLESS_MAIN(ob::TestConvertDifferential)
#include "tst_convert_differential.moc"
