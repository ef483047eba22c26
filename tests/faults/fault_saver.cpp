// Saves the settings file and a document into a folder, over and over, until it
// is killed: save n writes begin.ini, then the document, then prints n.
//   fault_saver FOLDER FIRST
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <cstddef>
#include <cstdio>

#include "common/ansi_text_file.h"
#include "settings/module1.h"
#include "tests/faults/save_versions.h"
#include "tests/support/settings_host.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const qint64 first = args.size() == 3 ? args[2].toLongLong(&ok) : 0;
    if (!ok) {
        std::fprintf(stderr, "usage: fault_saver FOLDER FIRST\n");
        return 2;
    }
    const QString folder = args[1];
    // A saver whose test died must not run on for ever.
    const QDeadlineTimer deadline(60 * 1000);
    for (qint64 n = first; !deadline.hasExpired(); ++n) {
        const auto lines = ob::faults::SettingsVersion(n);
        ob::Module1 settings;
        settings.PlayerPath = lines[0];
        settings.EditorFontSize = lines[2];
        // The windows' side of the settings: the P number and the phrase boxes of save n.
        ob::test::FakeSettingsHost host;
        host.PValue = lines[1];
        for (std::size_t i = 0; i < host.Phrases.size(); ++i) {
            host.Phrases[i] = lines[3 + i];
        }
        // Made before the saves, so that a kill falls in them rather than in this.
        const QStringList document = ob::faults::DocumentVersion(n);
        const ob::FileResult saved = ob::SaveSettings(settings, host, folder);
        const ob::FileResult written =
            ob::WriteAnsiLines(folder + ob::faults::kDocumentName.toString(), document);
        if (!saved.ok() || !written.ok()) {
            std::fprintf(stderr, "save %lld failed: %s %s\n", static_cast<long long>(n),
                         qPrintable(saved.error), qPrintable(written.error));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
    return 0;
}
