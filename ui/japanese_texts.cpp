#include "ui/japanese_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ob {

namespace {

// Texts of Qt's that its Japanese translation lacks: the kinds of entry that the
// file dialogs list (the catalogue still has them under the class's old name).
class MissingQtTexts final : public QTranslator {
  public:
    explicit MissingQtTexts(QObject* parent) : QTranslator(parent) {}

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return QString();
        }
        static constexpr struct {
            const char* source;
            const char16_t* japanese;
        } kTexts[] = {
            {"Drive", u"ドライブ"},   {"Folder", u"フォルダ"}, {"Shortcut", u"ショートカット"},
            {"Alias", u"エイリアス"}, {"Unknown", u"不明"},
        };
        for (const auto& text : kTexts) {
            if (qstrcmp(sourceText, text.source) == 0) {
                return QString::fromUtf16(text.japanese);
            }
        }
        return QString();
    }
};

}  // namespace

bool UseJapaneseTexts() {
    // Some texts follow the default locale rather than a translation (the
    // dialogs' dates and sizes), and the translation is chosen for it too.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    // Owned by the application, so they live as long as the texts they serve.
    // The translator installed last is asked first.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ob
