#pragma once

// The body of a token-bindable field's overlay: the field's own picker (the primary tab: fonts, sizes,
// weights) and the document's fitting tokens as two tabs under one header. An unbound field opens on
// its picker, a bound one on its tokens; a click on a tab decides for as long as the body lives.
// Picking a token binds every key of the binding on the selection ("Apply token"), the footer
// detaches them ("Detach token"); both then call `onDone`. The close button only closes the overlay.
//
//     auto tabs = std::make_unique<TokenTabs>(u"Fonts"_s, binding, [] { return makeFontList(); },
//                                             [this] { host->setPresented(false); });

#include "ui/controls/FieldBinding.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pelto {

class IconButton;
class PickList;
class TokenTab;

class TokenTabs final : public QWidget {
public:
    static constexpr int headerHeight = 40;

    TokenTabs(std::optional<QString> primaryTitle, FieldBinding binding,
              std::function<std::unique_ptr<QWidget>()> primary, std::function<void()> onDone,
              QWidget* parent = nullptr);
    ~TokenTabs() override;

    /// The binding after the document changed: the token list follows it, the chosen tab stays.
    void setBinding(FieldBinding binding);
    [[nodiscard]] const FieldBinding& binding() const { return binding_; }

    /// Whether the Tokens tab shows: without a primary tab always; else the person's choice, else
    /// whether the field is bound to a token.
    [[nodiscard]] bool tokensActive() const;
    /// Shows the Tokens tab (true) or the primary one (false), as a click on the tab does.
    void choose(bool tokens);

    [[nodiscard]] QWidget* primaryTab() const;
    [[nodiscard]] QWidget& tokensTab() const;
    [[nodiscard]] IconButton& closeButton() const { return *close_; }
    /// The token list while the Tokens tab shows.
    [[nodiscard]] PickList* tokenList() const { return list_; }
    /// The primary editor while its tab shows.
    [[nodiscard]] QWidget* primaryContent() const { return primaryContent_; }

private:
    void showContent();
    void pick(const QString& variableID);

    std::optional<QString> primaryTitle_;
    FieldBinding binding_;
    std::function<std::unique_ptr<QWidget>()> primary_;
    std::function<void()> onDone_;
    std::optional<bool> showTokens_;
    TokenTab* primaryTab_ = nullptr;
    TokenTab* tokensTab_ = nullptr;
    IconButton* close_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<PickList> list_;
    QPointer<QWidget> primaryContent_;
};

} // namespace pelto
