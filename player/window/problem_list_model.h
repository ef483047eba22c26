#pragma once

#include <QAbstractListModel>
#include <optional>

#include "player/mml/mml_parser.h"

namespace ob::player::window {

// The rows of the player's problem list: why the file could not be read, if it
// could not, then each problem of the score. A row's text is made only when the
// view asks for it, so a thousand problems cost a thousand rows and nothing more.
class ProblemListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    ProblemListModel(QString readError, QList<mml::Problem> problems, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The problem of a row; none for the read error or a row out of range.
    std::optional<mml::Problem> problemAt(int row) const;

  private:
    int problemIndex(int row) const { return m_readError.isEmpty() ? row : row - 1; }

    QString m_readError;
    QList<mml::Problem> m_problems;
};

}  // namespace ob::player::window
