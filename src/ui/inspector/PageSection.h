#pragma once

// The section shown when nothing is selected: the current page's background, which follows the
// app's light or dark look ("Default") or is a colour of its own. A swatch, the hex text, the
// opacity and a reset button; one undo step "Page background" per typed value, scrub or reset.

#include "core/model/Color.h"
#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

namespace pelto {

class ColorChip;
class Editor;
class IconButton;
class InspectorSection;
class NumberEdit;
class NumberField;
class TextInput;

class PageSection final : public QWidget {
public:
    /// The colour a following page shows: the canvas colour of the app's current look.
    [[nodiscard]] static RGBA themeCanvas(const QWidget& widget);

    explicit PageSection(Editor& editor, QWidget* parent = nullptr);
    void setRecord(const DesignSnapshot::Page& s);

    /// Hex text: the colour with the page's alpha; text that is no colour writes nothing.
    void commitHex(const QString& text);
    void editOpacity(const NumberEdit& edit);
    void reset();

    [[nodiscard]] TextInput& hexField() const { return *hex_; }
    [[nodiscard]] NumberField& opacityField() const { return *opacity_; }
    [[nodiscard]] IconButton& resetButton() const { return *reset_; }
    [[nodiscard]] QWidget& defaultLabel() const { return *default_; }
    /// The colour the swatch shows now.
    [[nodiscard]] RGBA shownColour() const { return shown_; }

protected:
    /// A following page's swatch changes with the app's light or dark look.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void write(RGBA colour, bool commit);

    Editor& editor_;
    DesignSnapshot::Page s_;
    ColorChip* swatch_;
    TextInput* hex_;
    QWidget* default_;
    NumberField* opacity_;
    IconButton* reset_;
    InspectorSection* section_;
    RGBA shown_ = Node::defaultPageBackground;
};

} // namespace pelto
