// The application as installed, except that it ends once its score window is
// first shown and prints when that was: the timed side of scripts/bench-startup.sh.
#include <QApplication>

#include "app/application.h"
#include "bench/startup/startup_probe.h"
#include "ui/japanese_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ob::UseJapaneseTexts();
    return ob::RunApplication(&ob::ExitWhenShown);
}
