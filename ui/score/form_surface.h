#pragma once

#include <QRect>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <array>
#include <functional>

namespace ob {

class PictureCache;

// The client area of the score window. It paints the seven length pictures
// (Image2..Image8), which take the mouse but do nothing, and hands every other
// release on the bare window to the window's background handler.
class FormSurface final : public QWidget {
  public:
    static constexpr int kLengthPictures = 7;

    FormSurface(PictureCache& pictures, std::function<void(int button)> backgroundReleased,
                QWidget* parent = nullptr);

    // Length picture j (0..6, Image2..Image8).
    static QRect LengthPictureRect(int j);
    void SetLengthPicture(int j, QStringView relativePath);
    const QString& lengthPicture(int j) const { return m_lengthPictures.at(j); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool onLengthPicture(QPoint point) const;

    PictureCache& m_pictures;
    std::function<void(int)> m_backgroundReleased;
    std::array<QString, kLengthPictures> m_lengthPictures;
    bool m_captured = false;
    bool m_captureOnPicture = false;
};

}  // namespace ob
