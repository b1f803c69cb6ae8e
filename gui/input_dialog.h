#pragma once
// The input box scripts open with InputBox: one line of text with OK and
// Cancel, captioned and labelled by the request.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CNerlInputDialog : public QDialog {
public:
    // Empty button texts read "OK" and "Cancel".
    CNerlInputDialog(const QString& captionText, const QString& okText, const QString& cancelText,
                     const QString& defaultText, QWidget* owner);

    // The entered text after OK; empty until then and after Cancel.
    const QString& resultText() const { return resultText_; }

    QLineEdit* edit() const { return edit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void accept() override;
    void reject() override;

private:
    QString resultText_;
    QLineEdit* edit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};
