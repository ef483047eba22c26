#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringView>

namespace ob {

// Pictures of the application folder, loaded once per file and kept, with
// their scaled forms, so a repaint of 1386 cells never touches the disk.
// Pure white counts as transparent: the pictures are drawn on white, and the
// staff lines must show through around the symbols.
class PictureCache final {
  public:
    explicit PictureCache(QString appFolder);

    // The picture of a relative path ("\onpu\4.bmp"); null when the file is
    // missing or unreadable, which shows as an empty element.
    QPixmap picture(QStringView relativePath);
    // The same picture scaled to a size in device pixels.
    QPixmap scaled(QStringView relativePath, QSize deviceSize);

  private:
    struct Entry {
        QPixmap original;
        QHash<quint64, QPixmap> scaled;
    };
    Entry& Load(QStringView relativePath);

    QString m_appFolder;
    QHash<QString, Entry> m_entries;  // keyed by the full file path
};

}  // namespace ob
