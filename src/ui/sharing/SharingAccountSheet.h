#pragma once

// "Sharing Account…" of the Preferences: the server, the account on it and its password, and the STUN
// server by which live links find their public address. The sheet only gathers them; the application stores
// them (the password where secrets are kept) and answers what went wrong, which the sheet then shows instead
// of closing.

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
        /// "host:port"; empty: none.
        QString stunServer;
        /// The account this session uses, as a person reads it ("alice on db.example.org").
        QString inUse;
        /// Whether the session's store opened. One that refused the program or was not reached yet
        /// takes what is saved here at once; an open one keeps its account until the next start.
        bool storeOpen = true;
    };
    /// What was typed, trimmed. `password` is none when the field was left empty.
    struct Choice {
        QString server;
        QString login;
        std::optional<QString> password;
        QString stunServer;
    };
    /// Stores the choice; answers what went wrong, or nothing when it was stored.
    using Save = std::function<std::optional<QString>(const Choice& choice)>;

    static constexpr int sheetWidth = 420;

    SharingAccountSheet(const Account& account, Save save, QWidget* parent = nullptr);
    ~SharingAccountSheet() override;

    [[nodiscard]] QLineEdit* serverField() const { return server_; }
    [[nodiscard]] QLineEdit* loginField() const { return login_; }
    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    [[nodiscard]] QLineEdit* stunField() const { return stun_; }
    [[nodiscard]] QPushButton* saveButton() const { return saveButton_; }
    [[nodiscard]] QLabel* problemLabel() const { return problem_; }
    [[nodiscard]] QLabel* inUseLabel() const { return inUse_; }

private:
    void submit();
    /// The sheet's width, and the height its fields and wrapped paragraphs need at that width.
    void fitHeight();

    Save save_;
    QLineEdit* server_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* stun_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* inUse_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace pelto
