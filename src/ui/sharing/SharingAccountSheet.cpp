#include "ui/sharing/SharingAccountSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelto {

namespace {

QLabel* accountSheetText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

SharingAccountSheet::SharingAccountSheet(const Account& account, Save save, QWidget* parent)
    : QDialog(parent), save_(std::move(save)) {
    setWindowTitle(QStringLiteral("Sharing Account"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* title = accountSheetText(QStringLiteral("Sharing Account"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(accountSheetText(
        QStringLiteral("Shared files and invitations go through your sharing account on a sharing server. "
                       "Leave the server empty to share only between accounts of this computer."),
        this));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    server_ = new QLineEdit(account.server, this);
    server_->setPlaceholderText(QStringLiteral("This computer"));
    login_ = new QLineEdit(account.login, this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(account.passwordKept ? QStringLiteral("Kept (type to replace)")
                                                       : QStringLiteral("From the password file"));
    form->addRow(QStringLiteral("Server:"), server_);
    form->addRow(QStringLiteral("Account:"), login_);
    form->addRow(QStringLiteral("Password:"), password_);
    layout->addLayout(form);
    layout->addWidget(accountSheetText(
        QStringLiteral("The password is kept by the desktop's secret service, or else in a file only you can "
                       "read. A new sharing account is used from the next start of Pelto."),
        this));
    if (account.overridden)
        layout->addWidget(accountSheetText(
            QStringLiteral("PELTO_CLOUD chooses the sharing account of this session; what you save here "
                           "applies when it is not set."),
            this));
    problem_ = accountSheetText(QString(), this);
    problem_->setStyleSheet(QStringLiteral("color: #d93025;"));
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    saveButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton_, &QPushButton::clicked, this, &SharingAccountSheet::submit);
    setFixedWidth(sheetWidth);
}

SharingAccountSheet::~SharingAccountSheet() {
    // What was typed leaves memory with the sheet, not later.
    password_->clear();
}

void SharingAccountSheet::submit() {
    const QString typed = password_->text();
    const std::optional<QString> password = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    const std::optional<QString> problem =
        save_ ? save_(server_->text().trimmed(), login_->text().trimmed(), password) : std::nullopt;
    if (problem) {
        problem_->setText(*problem);
        problem_->show();
        adjustSize(); // taller, so the fields keep their height
        return;
    }
    password_->clear();
    accept();
}

} // namespace pelto
