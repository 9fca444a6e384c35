#pragma once

#include "platform/base/Result.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform::ui {
class MessageService;
}

namespace platform::db {

// Our own data-link dialog, in place of the Windows one: it edits a .udl
// file (provider, data source, user, password), tests the link, and on OK
// writes the file. As on Windows the password is stored only when
// "允许保存密码" is ticked; a file holding one is readable by its owner only.
// Messages go through the injected MessageService. User-interface thread.
class DataLinkDialog : public QDialog
{
    Q_OBJECT

public:
    DataLinkDialog(const QString& udlPath, ui::MessageService& messages, QWidget* parent = nullptr);

    // The init string the fields describe; with the password only when it
    // is to be saved, or when `forTest` asks for it to open a connection.
    QString connectionString(bool forTest = false) const;

    // Opens a connection with the fields and says how it went.
    void testConnection();
    // Writes the data-link file; the dialog closes only when that worked.
    void accept() override;

    QComboBox* providerCombo() const { return m_provider; }
    QLineEdit* dataSourceEdit() const { return m_dataSource; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QCheckBox* savePasswordCheck() const { return m_savePassword; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* okButton() const { return m_ok; }

private:
    void load();

    QString m_path;
    ui::MessageService& m_messages;
    QComboBox* m_provider;
    QLineEdit* m_dataSource;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QPushButton* m_test;
    QPushButton* m_ok;
};

} // namespace platform::db
