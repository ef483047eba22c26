// Draws the picture folders of the application folder.
//   ob_draw_assets FOLDER              writes FOLDER/onpu, FOLDER/kyufu, FOLDER/mark
//   ob_draw_assets --icon FILE [SIZE]  writes the window icon as PNG (SIZE 256)
//   ob_draw_assets --scalable-icon FILE writes the window icon as SVG
#include <QString>
#include <cstdio>

#include "assets/app_icon.h"
#include "assets/pictures.h"
#include "assets/scalable_app_icon.h"

namespace {

int Usage() {
    std::fputs(
        "usage: ob_draw_assets OUTPUT_FOLDER\n"
        "       ob_draw_assets --icon FILE.png [SIZE]\n"
        "       ob_draw_assets --scalable-icon FILE.svg\n",
        stderr);
    return 2;
}

int Fail(const QString& error) {
    std::fprintf(stderr, "ob_draw_assets: %s\n", error.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const QString first = QString::fromLocal8Bit(argv[1]);
    if (first == QStringLiteral("--icon")) {
        if (argc < 3 || argc > 4) {
            return Usage();
        }
        bool ok = true;
        const int size = argc == 4 ? QString::fromLocal8Bit(argv[3]).toInt(&ok) : 256;
        if (!ok || size <= 0) {
            return Usage();
        }
        const ob::FileResult written = ob::WriteAppIconPng(QString::fromLocal8Bit(argv[2]), size);
        return written.ok() ? 0 : Fail(written.error);
    }
    if (first == QStringLiteral("--scalable-icon")) {
        if (argc != 3) {
            return Usage();
        }
        const ob::FileResult written = ob::WriteAppIconSvg(QString::fromLocal8Bit(argv[2]));
        return written.ok() ? 0 : Fail(written.error);
    }
    if (argc != 2 || first.startsWith(u'-')) {
        return Usage();
    }
    const ob::FileResult written = ob::WritePictures(first);
    return written.ok() ? 0 : Fail(written.error);
}
