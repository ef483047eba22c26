#include <QApplication>

#include "app/application.h"
#include "kit/japanese_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ob::UseJapaneseTexts();
    return ob::RunApplication();
}
