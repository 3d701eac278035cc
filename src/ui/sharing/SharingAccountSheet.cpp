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
                       "Leave the server empty to keep them in a store in your own data folder, which "
                       "only programs on this computer can reach."),
        this));
    inUse_ = accountSheetText(account.inUse, this);
    inUse_->setVisible(!account.inUse.isEmpty());
    layout->addWidget(inUse_);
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
    const QString kept = QStringLiteral(
        "The password is kept by the desktop's secret service, or else in a file only you can read. ");
    layout->addWidget(accountSheetText(
        kept + (account.storeOpen
                    ? QStringLiteral("Pelto keeps the store and account it opened until it is "
                                     "started again: what you save here is used from the next "
                                     "start.")
                    : QStringLiteral("Pelto has not opened its sharing store yet: what you save "
                                     "here is tried at once, and shared files connect with it.")),
        this));
    auto* liveForm = new QFormLayout;
    liveForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    stun_ = new QLineEdit(account.stunServer, this);
    stun_->setPlaceholderText(QStringLiteral("None"));
    liveForm->addRow(QStringLiteral("STUN server:"), stun_);
    layout->addLayout(liveForm);
    layout->addWidget(accountSheetText(
        QStringLiteral("People with a file open together see each other's pointers and edits at once over a "
                       "direct connection. A STUN server (host:port) tells Pelto its public address, so "
                       "that the connection also forms when both are behind home routers. Left empty, "
                       "none is asked: people reach each other only on one network, through routers that "
                       "open a port, or through someone else who is reachable. Used for files opened "
                       "after saving."),
        this));
    if (account.overridden)
        layout->addWidget(accountSheetText(
            QStringLiteral("This session was started with its sharing account chosen for it. What you save "
                           "here is used when Pelto is started without that choice."),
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
    fitHeight();
}

void SharingAccountSheet::fitHeight() {
    // A window takes its height from the size hints, which measure a wrapped paragraph at a width of
    // its own choosing, not at the sheet's: the fields were squeezed to make room for lines the hints
    // never counted. The height the paragraphs need at this width is asked of the layout instead.
    setFixedWidth(sheetWidth);
    layout()->activate();
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(sheetWidth)
                                                 : layout()->totalSizeHint().height());
}

SharingAccountSheet::~SharingAccountSheet() {
    // What was typed leaves memory with the sheet, not later.
    password_->clear();
}

void SharingAccountSheet::submit() {
    const QString typed = password_->text();
    const std::optional<QString> password = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
    const std::optional<QString> problem =
        save_ ? save_(Choice{server_->text().trimmed(), login_->text().trimmed(), password,
                             stun_->text().trimmed()})
              : std::nullopt;
    if (problem) {
        problem_->setText(*problem);
        problem_->show();
        fitHeight(); // taller, so the fields keep their height
        return;
    }
    password_->clear();
    accept();
}

} // namespace pelto
