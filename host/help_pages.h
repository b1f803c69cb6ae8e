#pragma once
// The Help menu's web pages. The addresses are settings of the build.

#include <optional>

#include <QString>

struct HelpPage {
    QString address;
    QString failureText;  // shown when the page cannot be opened
};

// The page of a Help command, or nothing for another id.
std::optional<HelpPage> FindHelpPage(int id);
