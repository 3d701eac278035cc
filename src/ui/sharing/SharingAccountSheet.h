#pragma once

// "Sharing Account…" of the Preferences: the server, the account on it and its password. The sheet
// only gathers them; the application stores them (the password where secrets are kept) and answers
// what went wrong, which the sheet then shows instead of closing.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelto {

class SharingAccountSheet final : public QDialog {
    Q_OBJECT
public:
    struct Account {
        /// Empty: sharing stays on this computer.
        QString server;
        QString login;
        /// A password for this account is kept already: an empty field keeps it.
        bool passwordKept = false;
        /// The environment chooses the store for this session, whatever is saved here.
        bool overridden = false;
    };
    /// Stores the choice; answers what went wrong, or nothing when it was stored. `password` is none
    /// when the field was left empty.
    using Save = std::function<std::optional<QString>(const QString& server, const QString& login,
                                                      const std::optional<QString>& password)>;

    static constexpr int sheetWidth = 420;

    SharingAccountSheet(const Account& account, Save save, QWidget* parent = nullptr);
    ~SharingAccountSheet() override;

    [[nodiscard]] QLineEdit* serverField() const { return server_; }
    [[nodiscard]] QLineEdit* loginField() const { return login_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QPushButton* saveButton() const { return saveButton_; }
    [[nodiscard]] QLabel* problemLabel() const { return problem_; }

private:
    void submit();

    Save save_;
    QLineEdit* server_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace pelto
