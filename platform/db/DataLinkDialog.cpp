/*
 * Shows one data-link file as a form and writes the form back to it. The constructor builds the
 * widgets and fills them through load; connectionString turns the fields into text again, which
 * testConnection opens and accept writes. The two uses differ in the password: a test takes
 * whatever is typed, while saving includes it only when the box is ticked.
 */
#include "DataLinkDialog.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "UdlFile.h"

#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform::db {

namespace {

const QString Caption = QStringLiteral("数据链接属性");

// One entry of the provider list: the title is what the user sees, and the provider id is kept as
// the item's data, from which connectionString takes it.
struct ProviderChoice
{
    const char* title;
    const char* provider;
};

// clang-format off
const ProviderChoice providers[] = {
    {"Microsoft OLE DB Provider for ODBC Drivers",                     "MSDASQL.1"},
    {"Microsoft Jet 4.0 OLE DB Provider",                              "Microsoft.Jet.OLEDB.4.0"},
    {"Microsoft Office 12.0 Access Database Engine OLE DB Provider",   "Microsoft.ACE.OLEDB.12.0"},
    {"Microsoft OLE DB Provider for Visual FoxPro",                    "VFPOLEDB.1"},
    {"Interbase / Firebird OLE DB Provider",                           "IBOLE.Provider.v4"},
};
// clang-format on

} // namespace

// The widgets get the dialog as parent, which deletes them with it. m_ok starts as null because
// its button exists only once the button box is made in the body. The message service is held by
// reference and has to outlive the dialog.
DataLinkDialog::DataLinkDialog(const QString& udlPath, ui::MessageService& messages, QWidget* parent)
    : QDialog(parent)
    , m_path(udlPath)
    , m_messages(messages)
    , m_provider(new QComboBox(this))
    , m_dataSource(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_savePassword(new QCheckBox(QStringLiteral("允许保存密码"), this))
    , m_test(new QPushButton(QStringLiteral("测试连接"), this))
    , m_ok(nullptr)
{
    setWindowTitle(Caption);
    m_provider->setObjectName(QStringLiteral("providerCombo"));
    m_dataSource->setObjectName(QStringLiteral("dataSourceEdit"));
    m_user->setObjectName(QStringLiteral("userEdit"));
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword->setObjectName(QStringLiteral("savePasswordCheck"));
    m_test->setObjectName(QStringLiteral("testButton"));
    // Adding the first item to the empty list also selects it, so a new link starts with the ODBC
    // provider.
    for (const auto& p : providers)
        m_provider->addItem(QString::fromUtf8(p.title), QString::fromUtf8(p.provider));

    // Made without a parent; addLayout below hands it over to the dialog's layout.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("提供程序"), m_provider);
    form->addRow(QStringLiteral("数据源"), m_dataSource);
    form->addRow(QStringLiteral("用户名称"), m_user);
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QString(), m_savePassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    m_ok->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_test);
    layout->addWidget(buttons);

    connect(m_test, &QPushButton::clicked, this, &DataLinkDialog::testConnection);
    // The button box only emits a signal; this connection is what makes OK write the file.
    connect(buttons, &QDialogButtonBox::accepted, this, &DataLinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DataLinkDialog::reject);
    // Comes last because it sets the widgets and searches the filled provider list.
    load();
}

// Leaves the fields as the constructor set them when the file is missing, empty, unreadable or
// does not parse, and shows no message in these cases. A missing file also reports size 0.
void DataLinkDialog::load()
{
    // A new link starts from an empty template: nothing to read.
    if (QFileInfo(m_path).size() == 0)
        return;
    const auto init = udl::read(m_path);
    if (!init.ok())
        return;
    const auto cs = ConnectionString::parse(init.value());
    if (!cs.ok())
        return;
    const QString provider = cs->value(u"Provider");
    for (int i = 0; i < m_provider->count(); ++i) {
        const QString id = m_provider->itemData(i).toString();
        if (provider.compare(id, Qt::CaseInsensitive) == 0 ||
            provider.section(QLatin1Char('.'), 0, 0).compare(id.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) ==
                0)
            m_provider->setCurrentIndex(i);
    }
    // One field stands for two keys: an ODBC driver string is shown when there is one, else the
    // data source. connectionString splits them again.
    const QString extended = cs->value(u"Extended Properties");
    m_dataSource->setText(extended.isEmpty() ? cs->value(u"Data Source") : extended);
    m_user->setText(cs->value(u"User ID"));
    m_password->setText(cs->value(u"Password"));
    // A stored password means saving was allowed before; without the tick, pressing OK on an
    // unchanged form would drop it.
    m_savePassword->setChecked(!cs->value(u"Password").isEmpty());
}

QString DataLinkDialog::connectionString(bool forTest) const
{
    // Starts empty and takes only what the fields hold, so other pairs of the opened file are not
    // carried over.
    ConnectionString cs;
    const QString provider = m_provider->currentData().toString();
    cs.set(QStringLiteral("Provider"), provider);
    const bool withPassword = forTest || m_savePassword->isChecked();
    if (!m_password->text().isEmpty() && withPassword)
        cs.set(QStringLiteral("Password"), m_password->text());
    // True only when the string really holds a password: a ticked box with an empty password field
    // gives False.
    cs.set(QStringLiteral("Persist Security Info"),
           withPassword && !m_password->text().isEmpty() ? QStringLiteral("True") : QStringLiteral("False"));
    if (!m_user->text().isEmpty())
        cs.set(QStringLiteral("User ID"), m_user->text());
    // With MSDASQL.1, "Driver=x;Server=y" contains "=" and goes to "Extended Properties", where
    // toString quotes it because of its ";". A name such as "payroll" goes to "Data Source".
    const QString source = m_dataSource->text().trimmed();
    // An ODBC driver string rather than a DSN name goes where ODBC reads it.
    if (provider.startsWith(QStringLiteral("MSDASQL")) && source.contains(QLatin1Char('=')))
        cs.set(QStringLiteral("Extended Properties"), source);
    else
        cs.set(QStringLiteral("Data Source"), source);
    return cs.toString();
}

void DataLinkDialog::testConnection()
{
    // A local connection, closed again when this function returns; the test leaves the file
    // untouched.
    Connection c;
    const Status s = c.open(connectionString(true));
    if (s.ok())
        m_messages.inform(Caption, QStringLiteral("测试连接成功。"), ui::MessageIcon::Information, this);
    else
        m_messages.inform(
            Caption, QStringLiteral("测试连接失败。\n%1").arg(s.error().message), ui::MessageIcon::Warning, this);
}

void DataLinkDialog::accept()
{
    const Status s = udl::write(m_path, connectionString());
    if (!s.ok()) {
        m_messages.inform(Caption,
                          QStringLiteral("无法保存数据链接文件。\n%1").arg(s.error().message),
                          ui::MessageIcon::Warning,
                          this);
        // Skips the base accept, so the fields stay on screen to be corrected or cancelled.
        return;
    }
    // Sets the Accepted result, which a caller of exec therefore gets only after the file was
    // written.
    QDialog::accept();
}

} // namespace platform::db
