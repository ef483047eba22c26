/*
 * Serves the read error, if there is one, and the score's problems as one list: the error takes
 * row 0 and moves each problem down by one, which problemIndex undoes, giving -1 for the error's
 * row.
 */
#include "player/window/problem_list_model.h"

namespace ob::player::window {

ProblemListModel::ProblemListModel(QString readError, QList<mml::Problem> problems, QObject* parent)
    : QAbstractListModel(parent),
      m_readError(std::move(readError)),
      m_problems(std::move(problems)) {}

int ProblemListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return int(m_problems.size()) + (m_readError.isEmpty() ? 0 : 1);
}

QVariant ProblemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    const int problem = problemIndex(index.row());
    return problem < 0 ? m_readError : mml::FormatProblem(m_problems[problem]);
}

std::optional<mml::Problem> ProblemListModel::problemAt(int row) const {
    const int problem = problemIndex(row);
    // An invalid index has row -1 and also ends here.
    if (problem < 0 || problem >= m_problems.size()) {
        return std::nullopt;
    }
    return m_problems[problem];
}

}  // namespace ob::player::window
