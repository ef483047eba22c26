#include "assets/drawn_icon.h"

#include <QIconEngine>
#include <QPixmap>
#include <memory>
#include <utility>

namespace ob {
namespace {

// Draws the pictures into an ordinary icon on first use and hands every
// question to it, so sizes, modes (the disabled look included) and scaling are
// Qt's own.
class DrawnIconEngine final : public QIconEngine {
  public:
    struct Source {
        std::function<QImage(int)> draw;
        QList<int> sizes;
        QIcon drawn;
        bool isDrawn = false;
    };

    explicit DrawnIconEngine(std::shared_ptr<Source> source) : m_source(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return drawn().availableSizes(mode, state);
    }
    bool isNull() override { return m_source->sizes.isEmpty(); }
    QString key() const override { return QStringLiteral("ob-drawn"); }
    // The copies share the pictures: they are drawn once for all of them.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_source); }

  private:
    const QIcon& drawn() {
        Source& source = *m_source;
        if (!source.isDrawn) {
            source.isDrawn = true;
            for (const int size : source.sizes) {
                source.drawn.addPixmap(QPixmap::fromImage(source.draw(size)));
            }
        }
        return source.drawn;
    }

    std::shared_ptr<Source> m_source;
};

}  // namespace

QIcon DrawnIcon(std::function<QImage(int size)> draw, QList<int> sizes) {
    auto source = std::make_shared<DrawnIconEngine::Source>();
    source->draw = std::move(draw);
    source->sizes = std::move(sizes);
    return QIcon(new DrawnIconEngine(std::move(source)));
}

}  // namespace ob
