#pragma once

#include "inspector/StampFilePicker.h"

#include <QStringList>

namespace vesk::test {

// Answers the stamp import's question with what the test wrote down (nothing: the user
// cancelled), and keeps the prompts it was asked with.
class ScriptedStampFilePicker final : public StampFilePicker {
public:
    std::optional<QString> answer;
    QStringList prompts;

    void pickPng(const QString& prompt, std::function<void(std::optional<QString>)> completion) override {
        prompts << prompt;
        completion(answer);
    }
};

} // namespace vesk::test
