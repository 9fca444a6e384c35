#pragma once

class QDialog;

namespace platform::ui {

// Every modal dialog of a program is shown through one of these, handed to
// forms at construction, so tests can play the operator's part. User-interface
// thread only.
class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    // Shows the dialog modally; returns its result (QDialog::Accepted or
    // Rejected, or the value given to done()).
    virtual int showModal(QDialog& dialog) = 0;
};

// Production: QDialog::exec(), the dialog placed over its owner.
class QtDialogRunner final : public DialogRunner
{
public:
    int showModal(QDialog& dialog) override;
};

} // namespace platform::ui
