/*
 * Builds the QApplication first, because the windows need one, then runs.
 */
#include <QApplication>

#include "app/application.h"
#include "ui/japanese_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ob::UseJapaneseTexts();
    return ob::RunApplication();
}
