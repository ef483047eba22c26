// Speed of the conversion, the player start, the play file, the settings file,
// the score file and large CP932 files.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "common/ansi_text_file.h"
#include "common/regular_file.h"
#include "platform/process_start.h"
#include "playback/play_file.h"
#include "score/mml_converter.h"
#include "score/score_file.h"
#include "settings/module1.h"

namespace ob {
namespace {

// The base of every grid converted here: a start note and a start octave group are chosen, and all
// other fields keep their defaults.
ScoreGrid StartedGrid() {
    ScoreGrid grid;
    grid.StartNoteSet = 1;
    grid.StartOctaveGroup = 2;
    return grid;
}

// Every cell is in state 1 with the same dotted length, so each one goes through the conversion as
// a filled cell.
ScoreGrid FullGrid() {
    ScoreGrid grid = StartedGrid();
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        grid.CellState[i] = 1;
        grid.CellLength[i] = QStringLiteral("4.");
    }
    return grid;
}

// A melody of one note per column, a three-note chord every fourth column,
// accidental marks and a key signature, rests now and then.
ScoreGrid MelodyGrid() {
    ScoreGrid grid = StartedGrid();
    const int rows[] = {5, 7, 9, 12, 11, 9, 7, 6, 4, 5, 8, 10, 14, 12, 9, 5};
    const auto& lengths = NoteLengthTable();
    for (int column = 1; column <= ScoreGrid::kColumns; ++column) {
        // Columns count from 1 and the sixteen rows repeat, so column 17 takes rows[0], which is
        // 5, again.
        const int row = rows[(column - 1) % 16];
        const int index = CellIndexOf(column, row);
        grid.CellState[index] = column % 7 == 0 ? 2 : 1;
        // The index runs from 4 to 11, so the table needs at least twelve entries. Column 1 takes
        // 7, column 2 takes 10 and column 3 takes 5; as 3 and 8 share no factor, any eight columns
        // in a row use eight different lengths.
        grid.CellLength[index] = lengths[static_cast<std::size_t>((column * 3) % 8 + 4)].text;
        if (column % 4 == 0) {
            // Chord columns start from rows 12, 6, 10 or 5, so the added notes reach row 16 at
            // most and stay clear of the marks in row 19.
            for (const int above : {row + 2, row + 4}) {
                grid.CellState[CellIndexOf(column, above)] = 1;
                grid.CellLength[CellIndexOf(column, above)] = QStringLiteral("8");
            }
        }
        if (column % 5 == 0 && column < ScoreGrid::kColumns) {
            // Row 19 lies above every note of the melody, so a mark never overwrites a note, even
            // in column 20, which has a chord as well.
            grid.CellState[CellIndexOf(column, 19)] = 3;
        }
    }
    grid.KeySignature[3] = grid.KeySignature[10] = grid.KeySignature[17] = 2;
    return grid;
}

// The grid is taken by value, so the caller's copy is not involved, and all iterations share this
// one copy and one mml string. The counter reports the length of the last converted line.
void RunConvert(benchmark::State& state, ScoreGrid grid) {
    QString mml;
    for (auto _ : state) {
        ob::Convert(grid, mml);
        benchmark::DoNotOptimize(mml.constData());
    }
    state.counters["chars"] = static_cast<double>(mml.size());
}

void BM_ConvertEmptyGrid(benchmark::State& state) {
    RunConvert(state, StartedGrid());
}
void BM_ConvertFullGrid(benchmark::State& state) {
    RunConvert(state, FullGrid());
}
void BM_ConvertMelody(benchmark::State& state) {
    RunConvert(state, MelodyGrid());
}

// The full grid's line as the pieces its cells add, from the per-cell steps.
QStringList CellPieces(ScoreGrid grid) {
    QStringList pieces{QStringLiteral("┃")};
    // These fields carry state from one cell to the next, so they are set once before the loop;
    // resetting them per cell would lose an open chord or an octave change.
    grid.CurrentOctaveGroup = grid.StartOctaveGroup;
    grid.InChord = 0;
    // The loop counter is the grid's own field because the steps below receive nothing but the
    // grid and find their cell through it.
    for (grid.CellIndex = 0; grid.CellIndex < ScoreGrid::kCells; ++grid.CellIndex) {
        EmitTreblePitch(grid);
        OpenChord(grid);
        CloseChord(grid);
        // The order of the tokens is the order of the text: a chord opens before its octave and
        // note, and closes after the length.
        QString piece = grid.ChordOpenToken + grid.OctaveToken + grid.NoteToken +
                        grid.AccidentalToken + grid.LengthToken + grid.ChordCloseToken;
        // Cells are numbered column by column, so a bar line follows each block of 16 columns; the
        // first one comes with cell 16 * kRows - 1.
        if ((grid.CellIndex + 1) % (16 * ScoreGrid::kRows) == 0) {
            piece += QStringLiteral("   ┃");
        }
        // Cells that add no text are left out, so the timed loop makes no empty appends.
        if (!piece.isEmpty()) {
            pieces.append(piece);
        }
    }
    return pieces;
}

// The floor for the full grid: only appending its line, one piece per cell, into a
// reused buffer as the conversion does.
void BM_AppendFullGridLine(benchmark::State& state) {
    const QStringList pieces = CellPieces(FullGrid());
    ScoreGrid grid = FullGrid();
    QString converted;
    ob::Convert(grid, converted);
    // The floor means something only if both sides build the same text, so a mismatch ends the
    // benchmark before anything is timed.
    if (pieces.join(QString()) != converted) {
        state.SkipWithError("the pieces do not make the converted line");
        return;
    }
    QString text;
    for (auto _ : state) {
        // Resizing to zero keeps the capacity, so after the first pass the loop measures copying
        // rather than allocation.
        text.resize(0);
        for (const QString& piece : pieces) {
            text += piece;
        }
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["chars"] = static_cast<double>(text.size());
}

// Starting /bin/true detached: QProcess's double fork as the application did it, and
// the platform starter. The argument is memory in MB that the process has touched
// first, as a running application has: a fork copies the page tables of all of it.
std::vector<char> Ballast(const benchmark::State& state) {
    // Shifting by 20 turns MB into bytes, so 64 becomes 67,108,864. Filling with 1 writes to every
    // page, which makes the memory really present; an argument of 0 gives an empty vector as the
    // baseline.
    return std::vector<char>(static_cast<std::size_t>(state.range(0)) << 20, 1);
}

void BM_StartDetachedQProcess(benchmark::State& state) {
    const std::vector<char> ballast = Ballast(state);
    for (auto _ : state) {
        // A new QProcess is built for each start, so its construction and set-up count towards the
        // time.
        QProcess process;
        process.setProgram(QStringLiteral("/bin/true"));
        process.setArguments({QStringLiteral("/tmp/tyoi.txt")});
        if (!process.startDetached()) {
            state.SkipWithError("start failed");
            break;
        }
    }
}

void BM_StartDetachedPlatform(benchmark::State& state) {
    const std::vector<char> ballast = Ballast(state);
    // The starter is created once, outside the loop, so only the start itself is timed.
    const std::unique_ptr<ProcessStarter> starter = CreatePlatformProcessStarter();
    QString error;
    for (auto _ : state) {
        if (!starter->StartDetached(QStringLiteral("/bin/true"), QStringLiteral("/tmp/tyoi.txt"),
                                    &error)) {
            state.SkipWithError("start failed");
            break;
        }
    }
}

void BM_WritePlayFile(benchmark::State& state) {
    QTemporaryDir folder;
    ScoreGrid grid = MelodyGrid();
    QString mml;
    // The conversion runs once before the loop, which leaves only the writing of the file to be
    // timed. Each iteration writes into the same temporary folder, which is removed at the end.
    ob::Convert(grid, mml);
    for (auto _ : state) {
        const FileResult written = WritePlayFile(grid, QStringLiteral("120"), mml, folder.path());
        if (!written.ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

// Stands in for the window that the settings code reads from and writes to. The P value and the
// phrases are kept in memory so that a save finds what was set before; the P box text is only
// consumed. An index must lie between 0 and kPhraseCount - 1.
class NullHost final : public SettingsHost {
  public:
    QString pValue() const override { return m_pValue; }
    void setPValue(const QString& value) override { m_pValue = value; }
    void setPBoxText(const QString& text) override { benchmark::DoNotOptimize(text.constData()); }
    QString phraseBoxText(int index) const override { return m_phrases[index]; }
    void setPhraseBoxText(int index, const QString& text) override { m_phrases[index] = text; }

  private:
    QString m_pValue;
    std::array<QString, Module1::kPhraseCount> m_phrases;
};

// Saves a settings file with realistic values into folder, so that the benchmarks below start from
// an existing file. Each phrase ends in its own index, so no two lines are alike.
void PrepareSettings(const QString& folder) {
    Module1 settings;
    NullHost host;
    settings.PlayerPath = QStringLiteral("/usr/lib/orfa/ORFA.EXE");
    host.setPValue(QStringLiteral("120"));
    settings.EditorFontSize = QStringLiteral("14");
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        host.setPhraseBoxText(i, QString::fromUtf8("┃d4r4m4[d4m4s4]4 ﾌﾚｰｽﾞ%1").arg(i));
    }
    SaveSettings(settings, host, folder);
}

void BM_LoadSettings(benchmark::State& state) {
    QTemporaryDir folder;
    PrepareSettings(folder.path());
    // One settings object and one host serve all iterations, so every load after the first
    // overwrites values already there.
    Module1 settings;
    NullHost host;
    for (auto _ : state) {
        LoadSettings(settings, host, folder.path(), QStringLiteral("/x/ORFA.EXE"));
    }
}

void BM_SaveSettings(benchmark::State& state) {
    QTemporaryDir folder;
    PrepareSettings(folder.path());
    Module1 settings;
    NullHost host;
    // Loading comes before the edit; the other way round, the load would replace the edited phrase
    // with the stored one.
    LoadSettings(settings, host, folder.path(), QStringLiteral("/x/ORFA.EXE"));
    host.setPhraseBoxText(3, QStringLiteral("edited"));  // one line to encode, twelve to copy
    for (auto _ : state) {
        if (!SaveSettings(settings, host, folder.path()).ok()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// 50 MB of MML text, Japanese and ASCII lines mixed.
QStringList LargeText() {
    QStringList lines;
    const QString japanese = QString::fromUtf8("┃ドレミの歌　①～⑩ [d4m4s4]4 ﾋﾞｷﾞﾅｰ");
    const QString ascii = QStringLiteral("P120 d4r4m4f4s4l4c4<d4>c4l4s4f4m4r4d2");
    qsizetype bytes = 0;
    // The size is counted in encoded bytes, with two more per line for its ending, since Japanese
    // characters take a different number of bytes than of QChars. The loop stops with the line
    // that reaches 50,000,000, so the overshoot is less than one line.
    for (int i = 0; bytes < 50 * 1000 * 1000; ++i) {
        lines.append(i % 2 == 0 ? japanese : ascii);
        bytes += EncodeAnsi(lines.back()).bytes.size() + 2;
    }
    return lines;
}

void BM_WriteAnsiLines50MB(benchmark::State& state) {
    QTemporaryDir folder;
    // The lines are built before the loop, so generating and measuring them is not part of the
    // time; every iteration writes the same path.
    const QStringList lines = LargeText();
    const QString path = folder.filePath(QStringLiteral("large.txt"));
    for (auto _ : state) {
        if (!WriteAnsiLines(path, lines).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    // Each iteration writes the same content, so the size of the file left at the end stands for
    // all of them.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// Reading a text file as the player and the editor do: the bytes whole, then decoded.
void BM_ReadAnsiText50MB(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.txt"));
    WriteAnsiLines(path, LargeText());
    for (auto _ : state) {
        const RegularFileRead read = ReadRegularFile(path, kNoSizeCap);
        // Using the size of the decoded text keeps the compiler from dropping the decoding.
        benchmark::DoNotOptimize(DecodeAnsi(read.bytes).size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// Every cell filled, each with the longest line the format has: the largest score file.
ScoreContent FullContent() {
    ScoreContent content;
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        content.cellState[i] = 2;
        content.cellLength[i] = QStringLiteral("64.");
    }
    content.previousNoteLine = 20;
    content.pBox = QStringLiteral("120");
    return content;
}

void BM_ScoreFileTextFullGrid(benchmark::State& state) {
    const ScoreContent content = FullContent();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = ScoreFileText(content);
        // The content does not change, so the size of the last text holds for every iteration and
        // serves for the throughput.
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ParseScoreFileFullGrid(benchmark::State& state) {
    // The input comes from the writer itself, so the parser is measured on the format as it is
    // saved, and producing it is not timed.
    const QByteArray text = ScoreFileText(FullContent());
    for (auto _ : state) {
        const ScoreFileReadResult read = ParseScoreFile(text);
        benchmark::DoNotOptimize(read.ok());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

}  // namespace
}  // namespace ob

BENCHMARK(ob::BM_ConvertEmptyGrid);
BENCHMARK(ob::BM_ConvertFullGrid);
BENCHMARK(ob::BM_ConvertMelody);
BENCHMARK(ob::BM_AppendFullGridLine);
// A fixed count: every start leaves a process behind for a moment.
BENCHMARK(ob::BM_StartDetachedQProcess)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Arg(0)
    ->Arg(64);
// The same count and arguments as for QProcess, so the two starters can be compared line by line.
BENCHMARK(ob::BM_StartDetachedPlatform)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Arg(0)
    ->Arg(64);
BENCHMARK(ob::BM_WritePlayFile);
// Units are chosen by the expected scale of each result; benchmarks without one report in
// nanoseconds.
BENCHMARK(ob::BM_ScoreFileTextFullGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(ob::BM_ParseScoreFileFullGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(ob::BM_LoadSettings);
BENCHMARK(ob::BM_SaveSettings);
BENCHMARK(ob::BM_WriteAnsiLines50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(ob::BM_ReadAnsiText50MB)->Unit(benchmark::kMillisecond);

// Supplies main, which runs the benchmarks registered above and accepts the library's options,
// such as a name filter.
BENCHMARK_MAIN();
