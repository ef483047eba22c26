#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "kit/message_boxes.h"

namespace ob::test {

// Answers the open and save dialogs from queues (nullopt: cancelled) and records
// the options each was shown with. A dialog whose queue is empty is counted and
// cancelled, unless a fallback answers it: a step that may change the file system
// before it answers, or a user choosing at random.
class ScriptedFileDialogs final : public FileDialogs {
  public:
    enum class Dialog { Open, Save };
    using Fallback = std::function<std::optional<QString>(Dialog)>;

    std::optional<QString> GetOpenFileName(const FileDialogOptions& options) override {
        openOptions.push_back(options);
        return Next(openAnswers, Dialog::Open);
    }
    std::optional<QString> GetSaveFileName(const FileDialogOptions& options) override {
        saveOptions.push_back(options);
        return Next(saveAnswers, Dialog::Save);
    }

    int shown() const { return int(openOptions.size() + saveOptions.size()); }

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<FileDialogOptions> openOptions;
    std::vector<FileDialogOptions> saveOptions;
    int unscripted = 0;
    Fallback fallback;

  private:
    std::optional<QString> Next(std::deque<std::optional<QString>>& queue, Dialog dialog) {
        if (queue.empty()) {
            ++unscripted;
            return fallback ? fallback(dialog) : std::nullopt;
        }
        std::optional<QString> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace ob::test
