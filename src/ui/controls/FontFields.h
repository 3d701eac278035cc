#pragma once

// The three compact pickers of the typography rows. They show values and report picks; what a pick
// does is the caller's. Each pick closes the field's overlay before the caller's closure runs.
//
// - FontFamilyField: the family (or the bound family token) and a chevron; opens the font picker,
//   inside token tabs when the field offers tokens.
// - FontStyleField: the style (or the bound weight token); opens the family's styles beside the
//   weight tokens. Inactive without a family.
// - FontSizeField: a numeric size field whose chevron lists common sizes (beside size tokens when
//   bound to a key).
//
// Family and style names come from documents: they are drawn as plain text and tool tips escape them.

#include "ui/controls/ClickArea.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/OverlayPlacement.h"
#include "ui/controls/PickList.h"

#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pelto {

class Editor;
class FontPicker;
class NumberField;
class OverlayHost;
class OverlayManager;
class PickList;
class PlainIconButton;
class TokenTabs;
namespace MenuPanel {
class Session;
}

/// The button of the family and style fields: a text, a chevron, the field fill (hover fill while
/// open); a click toggles its overlay.
class FontFieldButton : public ClickArea {
public:
    static constexpr int fieldHeight = 32;
    static constexpr int overlayWidth = 240;

    [[nodiscard]] bool isOpen() const;
    void setOpen(bool open);
    /// The text drawn, and whether it is a bound token's name (drawn in the component colour).
    [[nodiscard]] const QString& shownText() const { return text_; }
    [[nodiscard]] bool showsToken() const { return token_; }
    [[nodiscard]] OverlayHost& host() const { return *host_; }

    [[nodiscard]] QSize sizeHint() const override { return {120, fieldHeight}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {40, fieldHeight}; }

protected:
    FontFieldButton(OverlayManager& overlays, OverlayPlacement placement, const QString& help,
                    QWidget* parent);
    void setLabel(const QString& text, bool token);
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool takesClicks() const override { return isEnabled(); }
    void clicked() override;

private:
    OverlayHost* host_;
    QString text_;
    bool token_ = false;
};

/// The binding key → variable name map a text snapshot reports.
using BoundNames = std::map<std::string, std::string>;

class FontFamilyField final : public FontFieldButton {
public:
    struct Options {
        std::optional<QString> family = {};
        BoundNames bound = {};
        bool tokens = false;
        std::function<void(const QString& family, const QString& style)> onPickStyle = {};
        OverlayPlacement placement = OverlayPlacement::leftOfColumn;
        std::function<void(const QString& family)> onPick = {};
    };

    FontFamilyField(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                    QWidget* parent = nullptr);
    ~FontFamilyField() override;
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] FieldBinding binding() const;

    /// The overlay's parts while open.
    [[nodiscard]] TokenTabs* tokenTabs() const;
    [[nodiscard]] FontPicker* picker() const;

private:
    [[nodiscard]] std::unique_ptr<QWidget> fontList(std::optional<QString> header);
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    Options options_;
    QPointer<TokenTabs> tabs_;
    QPointer<FontPicker> picker_;
};

class FontStyleField final : public FontFieldButton {
public:
    struct Options {
        std::optional<QString> family = {};
        std::optional<QString> style = {};
        BoundNames bound = {};
        std::function<void(const QString& style)> onPick = {};
    };

    FontStyleField(Editor& editor, OverlayManager& overlays, Options options, QWidget* parent = nullptr);
    ~FontStyleField() override;
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] FieldBinding binding() const;

    /// The weights list's items: one per style of the family, the current one selected.
    [[nodiscard]] static std::vector<PickItem> items(const std::optional<QString>& family,
                                                            const std::optional<QString>& style);
    [[nodiscard]] TokenTabs* tokenTabs() const;

private:
    void refresh();

    Editor& editor_;
    Options options_;
    QPointer<TokenTabs> tabs_;
};

class FontSizeField final : public QWidget {
public:
    static constexpr std::array<double, 16> sizes{10, 11, 12, 13, 14, 15, 16, 20, 24, 32, 36, 40, 48, 64, 96, 128};

    struct Options {
        std::optional<double> value = {};
        std::optional<FieldBinding> bind = {};
        std::function<void(const NumberEdit&)> onEdit = {};
    };

    FontSizeField(MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                  QWidget* parent = nullptr);
    ~FontSizeField() override;
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }

    /// The size list's items for a shown value (none: mixed).
    [[nodiscard]] static std::vector<PickItem> items(std::optional<double> value);
    /// What a pick of an item id does: a commit edit to the size, none when the id is no number.
    [[nodiscard]] static std::optional<NumberEdit> pickEdit(const QString& id);

    [[nodiscard]] NumberField& field() const { return *field_; }
    [[nodiscard]] PlainIconButton& chevron() const { return *chevron_; }
    [[nodiscard]] OverlayHost& host() const { return *host_; }
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] TokenTabs* tokenTabs() const;
    [[nodiscard]] PickList* sizeList() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::unique_ptr<QWidget> makeSizeList();
    void pick(const QString& id);

    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    Options options_;
    NumberField* field_;
    PlainIconButton* chevron_;
    OverlayHost* host_;
    QPointer<TokenTabs> tabs_;
    QPointer<PickList> list_;
};

} // namespace pelto
