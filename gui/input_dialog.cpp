/*
 * Builds the modal one-line input box and keeps its answer. The constructor lays out the edit
 * field and two buttons at fixed pixel positions and connects OK to accept and Cancel to reject.
 * accept copies the field's text into the result and reject empties it, each before QDialog closes
 * the box.
 */
#include "gui/input_dialog.h"

#include <QLineEdit>
#include <QPushButton>

CNerlInputDialog::CNerlInputDialog(const QString& captionText, const QString& okText, const QString& cancelText,
                                   const QString& defaultText, QWidget* owner)
    : QDialog(owner),
      edit_(new QLineEdit(defaultText, this)),
      okButton_(new QPushButton(okText.isEmpty() ? QStringLiteral("OK") : okText, this)),
      cancelButton_(new QPushButton(cancelText.isEmpty() ? QStringLiteral("Cancel") : cancelText, this)) {
    setWindowTitle(captionText);
    setModal(true);
    // The fixed layout of the box, in pixels of the client area.
    setFixedSize(220, 80);
    edit_->setGeometry(12, 14, 196, 22);
    okButton_->setGeometry(48, 46, 60, 24);
    cancelButton_->setGeometry(116, 46, 72, 24);
    // The default button makes Enter in the field act as OK.
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &CNerlInputDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CNerlInputDialog::reject);
    edit_->setFocus();
}

void CNerlInputDialog::accept() {
    resultText_ = edit_->text();
    QDialog::accept();
}

void CNerlInputDialog::reject() {
    // QDialog also calls reject for Escape, so each way of cancelling leaves the result empty.
    resultText_.clear();
    QDialog::reject();
}
