#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "kit/message_boxes.h"

namespace ob::test {

// Answers the open and save dialogs from queues (nullopt: cancelled) and records
// the options each was shown with.
class ScriptedFileDialogs final : public FileDialogs {
  public:
    std::optional<QString> GetOpenFileName(const FileDialogOptions& options) override {
        openOptions.push_back(options);
        return Next(openAnswers);
    }
    std::optional<QString> GetSaveFileName(const FileDialogOptions& options) override {
        saveOptions.push_back(options);
        return Next(saveAnswers);
    }

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<FileDialogOptions> openOptions;
    std::vector<FileDialogOptions> saveOptions;
    int unscripted = 0;

  private:
    std::optional<QString> Next(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) {
            ++unscripted;
            return std::nullopt;
        }
        std::optional<QString> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace ob::test
