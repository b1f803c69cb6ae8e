/*
 * Builds the modeless Find or Replace dialog and turns each of its buttons into a notify signal
 * that carries the dialog and an action. The replace flag decides which widgets exist: a Replace
 * dialog adds the replace field and the Replace and Replace All buttons, and a Find dialog adds
 * the Up/Down group. Settings reads the current widgets back and falls back to the values given at
 * construction for widgets that were not built. Button maps an action to its button. Every way of
 * closing emits DialogTerm, after which the dialog deletes itself.
 */
#include "host/find_replace_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindReplaceDialog::CFindReplaceDialog(QWidget* owner, bool replaceMode, const FindReplaceSettings& initial)
    : QDialog(owner), replace(replaceMode), initialReplaceText(initial.replaceText), initialDown(initial.down) {
    // Deleting itself on close lets an owner hold it through a QPointer that becomes null
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));

    auto* fields = new QGridLayout;
    findEdit = new QLineEdit(initial.findText);
    auto* findLabel = new QLabel(QStringLiteral("Find what:"));
    findLabel->setBuddy(findEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findEdit, 0, 1);
    // The replace field is built only for a Replace dialog, so replaceEdit stays null in a Find
    // dialog.
    if (replace) {
        replaceEdit = new QLineEdit(initial.replaceText);
        auto* replaceLabel = new QLabel(QStringLiteral("Replace with:"));
        replaceLabel->setBuddy(replaceEdit);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(replaceEdit, 1, 1);
    }

    wholeWordBox = new QCheckBox(QStringLiteral("Match whole word only"));
    wholeWordBox->setChecked(initial.wholeWord);
    matchCaseBox = new QCheckBox(QStringLiteral("Match case"));
    matchCaseBox->setChecked(initial.matchCase);
    auto* options = new QVBoxLayout;
    options->addWidget(wholeWordBox);
    options->addWidget(matchCaseBox);
    auto* optionRow = new QHBoxLayout;
    optionRow->addLayout(options);
    // Only a Find dialog has a direction; a Replace dialog keeps initialDown.
    if (!replace) {
        auto* direction = new QGroupBox(QStringLiteral("Direction"));
        upButton = new QRadioButton(QStringLiteral("Up"));
        downButton = new QRadioButton(QStringLiteral("Down"));
        (initial.down ? downButton : upButton)->setChecked(true);
        auto* directionRow = new QHBoxLayout(direction);
        directionRow->addWidget(upButton);
        directionRow->addWidget(downButton);
        optionRow->addWidget(direction);
    }

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(optionRow);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    // Each button reports its own action, which is captured by value in the click handler.
    auto addButton = [&](const QString& text, FindReplaceAction action) {
        auto* button = new QPushButton(text);
        // With auto-default off, Enter does not go to whichever button has focus; it goes to Find
        // Next, the one default button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] { emit notify(this, action); });
        buttons->addWidget(button);
        return button;
    };
    findNextButton = addButton(QStringLiteral("Find Next"), FindReplaceAction::FindNext);
    findNextButton->setDefault(true);
    if (replace) {
        replaceButton = addButton(QStringLiteral("Replace"), FindReplaceAction::Replace);
        replaceAllButton = addButton(QStringLiteral("Replace All"), FindReplaceAction::ReplaceAll);
    }
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setAutoDefault(false);
    // Cancel rejects the dialog, which ends in the finished handler below and so reports
    // DialogTerm.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    // Cancel, Escape and the window's close button all end up here.
    connect(this, &QDialog::finished, this, [this] { emit notify(this, FindReplaceAction::DialogTerm); });
    // The seeded find text is selected, so typing replaces it.
    findEdit->selectAll();
    findEdit->setFocus();
}

FindReplaceSettings CFindReplaceDialog::Settings() const {
    FindReplaceSettings settings;
    settings.findText = findEdit->text();
    // A Find dialog reports the replace text it was given, so switching to Replace later does not
    // lose it.
    settings.replaceText = replaceEdit ? replaceEdit->text() : initialReplaceText;
    settings.down = downButton ? downButton->isChecked() : initialDown;
    settings.matchCase = matchCaseBox->isChecked();
    settings.wholeWord = wholeWordBox->isChecked();
    return settings;
}

// Returns null for a button this kind of dialog does not have, for example Replace in a Find
// dialog.
QPushButton* CFindReplaceDialog::Button(FindReplaceAction action) const {
    switch (action) {
        case FindReplaceAction::FindNext:
            return findNextButton;
        case FindReplaceAction::Replace:
            return replaceButton;
        case FindReplaceAction::ReplaceAll:
            return replaceAllButton;
        case FindReplaceAction::DialogTerm:
            return cancelButton;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}
