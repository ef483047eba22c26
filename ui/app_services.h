#pragma once

#include <QString>

namespace ob {

struct Module1;
class MessageBoxes;
class FileDialogs;
class Player;
class WindowRegistry;
class NotePreview;

// What every window of the application works with, handed in by main() and by
// the tests (which put scripted dialogs and a scripted player here).
struct AppServices {
    QString appFolder;
    // Where begin.ini and the play files are kept (see RunFileFoldersOf).
    QString settingsFolder;
    QString playFolder;
    QString bundledPlayerPath;  // the ORFA.EXE that ships in the application folder
    Module1& settings;
    MessageBoxes& messages;
    FileDialogs& files;
    Player& player;
    WindowRegistry& windows;
    // The sound of a note as it is placed; none is silence.
    NotePreview* notePreview = nullptr;
};

}  // namespace ob
