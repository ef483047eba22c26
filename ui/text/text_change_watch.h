#pragma once

#include <QObject>
#include <QString>

class QTextDocument;

namespace ob {

// Reports a change of a document's text, and only a change: Qt also says that
// the contents changed when an input method shows, restyles or withdraws a
// composition, when an edit block ends with nothing done, or when the same text
// is set again, while the text stays exactly as it was.
class TextChangeWatch final : public QObject {
    Q_OBJECT
  public:
    explicit TextChangeWatch(QTextDocument& document, QObject* parent = nullptr);

  signals:
    void textChanged();

  private:
    void Document_ContentsChange(int position, int removed, int added);
    void Document_ContentsChanged();
    QString range(int position, int length) const;

    QTextDocument& m_document;
    // The document's text at the last report, one block separator between blocks.
    QString m_text;
    // What Qt said changed since then, as one span: [m_from, m_oldEnd) of m_text
    // became [m_from, m_newEnd) of the document. m_from < 0: nothing was said.
    int m_from = -1;
    int m_oldEnd = 0;
    int m_newEnd = 0;
    // The document's length after the last change Qt said; a span that does
    // not match it leaves only a whole comparison.
    int m_length = 0;
    bool m_lost = false;
};

}  // namespace ob
