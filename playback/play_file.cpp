/*
 * Builds the lines of the play file and writes them under one fixed name in the given folder. The
 * score path stores the P text in the grid, then combines a header line with the octave prefix and
 * the MML; the monitor path writes its text with no header. Both paths share the same file name.
 */
#include "playback/play_file.h"

#include "common/app_folder.h"
#include "common/numeric_text.h"

namespace ob {

QString PlayFileHeader(const QString& pValue, int monitorInstrument) {
    const QString n = ShortestDecimalText(NumericValue(pValue));
    if (monitorInstrument == 1) {
        return u'P' + n;
    }
    return QStringLiteral("@Z P") + n + QStringLiteral(" #Z0");
}

QString StartPrefix(int clef, int startOctaveGroup) {
    // The player starts at treble group 2 (bass group 4); "<" is one octave up.
    static const QString kTreble[] = {QStringLiteral(">"), QString(), QStringLiteral("<"),
                                      QStringLiteral("<<")};
    static const QString kBass[] = {QStringLiteral(">>>"), QStringLiteral(">>"),
                                    QStringLiteral(">"), QString()};
    // A group outside 1 to 4 gets no prefix, which also keeps the table index in range. Treble
    // group 4 gives "<<", two octaves up from group 2; bass group 1 gives ">>>", three down from
    // group 4.
    if (startOctaveGroup < 1 || startOctaveGroup > 4) {
        return {};
    }
    if (clef == 0) {
        return kTreble[startOctaveGroup - 1];
    }
    if (clef == 1) {
        return kBass[startOctaveGroup - 1];
    }
    return {};
}

QStringList ScorePlayFileLines(const QString& pValue, int monitorInstrument, int clef,
                               int startOctaveGroup, const QString& mml) {
    return {PlayFileHeader(pValue, monitorInstrument), StartPrefix(clef, startOctaveGroup) + mml};
}

FileResult WritePlayFile(ScoreGrid& grid, const QString& pBoxText, const QString& mml,
                         const QString& folder) {
    // Stored first, because the header below is built from grid.PValue and not from the box text.
    grid.PValue = pBoxText;
    return WriteAnsiLines(AppFile(folder, kPlayFileName),
                          ScorePlayFileLines(grid.PValue, grid.MonitorInstrument, grid.Clef,
                                             grid.StartOctaveGroup, mml));
}

FileResult WriteMonitorPlayFile(const QString& text, const QString& folder) {
    // The editor's text comes with "\n" line ends (and a selection with U+2029);
    // each becomes CR LF, as every line of the file ends.
    QString normalized = text;
    // CR LF is folded before the split; otherwise a CR would stay at the end of each such line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QChar(0x2029), u'\n');
    normalized.replace(QChar(0x2028), u'\n');
    return WriteAnsiLines(AppFile(folder, kPlayFileName), normalized.split(u'\n'));
}

}  // namespace ob
