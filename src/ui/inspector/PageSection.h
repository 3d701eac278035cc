#pragma once

// The section shown when nothing is selected: the current page's background, which follows the
// app's light or dark look ("Default") or is a colour of its own, and the page's theme mode in the
// header. One paint field (swatch opening the paint editor, hex text, opacity) and a reset button;
// one undo step "Page background" per typed value, scrub, editor gesture or reset.

#include "core/model/Color.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"

#include <QWidget>

#include <functional>

namespace pelto {

class IconButton;
class InspectorSection;
class NumberEdit;
class OverlayHost;
class PaintField;
class ThemeModeButton;

class PageSection final : public QWidget {
public:
    /// The colour a following page shows: the canvas colour of the app's current look.
    [[nodiscard]] static RGBA themeCanvas(const QWidget& widget);

    /// `openVariables` opens the document's variables window from the header's button.
    explicit PageSection(SectionContext context, std::function<void()> openVariables = {},
                         QWidget* parent = nullptr);
    ~PageSection() override;
    void setRecord(const DesignSnapshot::Page& s, const DesignSnapshot::Modes& modes = {});

    /// Hex text: the colour with the page's alpha; text that is no colour writes nothing.
    void commitHex(const QString& text);
    void editOpacity(const NumberEdit& edit);
    void reset();
    /// Opens or closes the background's paint editor, as the swatch does.
    void setPickerOpen(bool open);
    [[nodiscard]] bool isPickerOpen() const { return pickerOpen_; }

    [[nodiscard]] PaintField& paintField() const { return *field_; }
    [[nodiscard]] IconButton& resetButton() const { return *reset_; }
    [[nodiscard]] ThemeModeButton& themeModeButton() const { return *themeMode_; }
    /// The header's button that opens the variables window; null without a way to open it.
    [[nodiscard]] IconButton* variablesButton() const { return variables_; }
    [[nodiscard]] OverlayHost& pickerHost() const { return *host_; }
    /// The colour the swatch shows now.
    [[nodiscard]] RGBA shownColour() const { return shown_; }

protected:
    /// A following page's swatch changes with the app's light or dark look.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    /// The header places its accessory by size hint: the holder is as wide as the buttons it shows.
    void fitAccessory();
    void write(RGBA colour, bool commit);

    SectionContext context_;
    DesignSnapshot::Page s_;
    DesignSnapshot::Modes modes_;
    bool pickerOpen_ = false;
    PaintField* field_;
    OverlayHost* host_;
    IconButton* reset_;
    ThemeModeButton* themeMode_ = nullptr;
    std::function<void()> openVariables_;
    IconButton* variables_ = nullptr;
    QWidget* accessory_ = nullptr;
    InspectorSection* section_;
    RGBA shown_ = Node::defaultPageBackground;
};

} // namespace pelto
