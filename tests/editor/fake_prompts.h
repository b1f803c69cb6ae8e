/*
 * Replaces the editor's modal prompts with a test double. Each UserPrompts call appends its
 * arguments to a PromptLog and returns the answer the test stored there beforehand. The log is
 * held by reference, so a test can change answers or read recorded questions between actions. The
 * PromptLog must outlive the FakePrompts built on it.
 */
#pragma once
// Stands in for the person at the editor's modal prompts: answers come
// from the test and every question is recorded.

#include <optional>
#include <vector>

#include <QString>

#include "host/prompts.h"

struct PromptLog {
    std::vector<QString> saveQuestions;
    std::vector<std::pair<QString, QString>> errors;  // text, caption
    std::vector<QString> openFolders;
    std::vector<std::pair<QString, QString>> saveDialogs;  // folder, proposed name
    std::vector<QString> webPages;
    std::vector<std::pair<QString, QString>> warnings;  // text, caption
    std::vector<QString> malformedBytesQuestions;

    // With these defaults the save question is cancelled, both file dialogs report no choice
    // (empty optionals), web pages open, and malformed bytes are kept, until a test sets
    // otherwise.
    SaveAnswer saveAnswer = SaveAnswer::Cancel;
    std::optional<QString> fileToOpen;
    std::optional<QString> fileToSave;
    bool webPageOpens = true;
    MalformedBytesAnswer malformedBytesAnswer = MalformedBytesAnswer::Keep;
};

class FakePrompts : public UserPrompts {
public:
    explicit FakePrompts(PromptLog& log) : log(log) {}

    SaveAnswer AskSaveChanges(QWidget*, const QString& text) override {
        log.saveQuestions.push_back(text);
        return log.saveAnswer;
    }
    void ShowError(QWidget*, const QString& text, const QString& caption) override {
        log.errors.emplace_back(text, caption);
    }
    void ShowWarning(QWidget*, const QString& text, const QString& caption) override {
        log.warnings.emplace_back(text, caption);
    }
    MalformedBytesAnswer AskKeepMalformedBytes(QWidget*, const QString& text) override {
        log.malformedBytesQuestions.push_back(text);
        return log.malformedBytesAnswer;
    }
    std::optional<QString> ChooseFileToOpen(QWidget*, const QString& folder) override {
        log.openFolders.push_back(folder);
        return log.fileToOpen;
    }
    std::optional<QString> ChooseFileToSave(QWidget*, const QString& folder, const QString& name) override {
        log.saveDialogs.emplace_back(folder, name);
        return log.fileToSave;
    }
    bool OpenWebPage(const QString& address) override {
        log.webPages.push_back(address);
        return log.webPageOpens;
    }

private:
    // A reference, not a copy, so answers set on the test's log after construction are the ones
    // returned.
    PromptLog& log;
};
