#include "ui/inspector/TypographyGallery.h"

#include "core/document/styles/Styles.h"
#include "editor/Editor.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/FontWeights.h"
#include "ui/controls/Fonts.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/StylesOverlay.h"
#include "ui/inspector/TypeDetails.h"

#include <QMenu>

namespace pelto::TypographyGallery {

std::unique_ptr<QWidget> view(std::string_view name, Editor& editor, MenuPanel::Session& menus,
                              OverlayManager& overlays) {
    const auto styles = [&](StyleSlot slot) {
        return std::make_unique<StylesOverlay>(editor, menus, overlays, StylesOverlay::Options{.slot = slot});
    };
    if (name == "text-styles") {
        return styles(StyleSlot::text);
    }
    if (name == "colour-styles") {
        return styles(StyleSlot::fill);
    }
    if (name == "effect-styles") {
        return styles(StyleSlot::effect);
    }
    if (name == "create-text-style" || name == "create-colour-style") {
        return std::make_unique<CreateStyleOverlay>(editor, menus, overlays,
                                                    name == "create-text-style" ? StyleSlot::text : StyleSlot::fill);
    }
    if (name == "type-details") {
        return std::make_unique<TypeDetails>(editor, menus, overlays, DesignSnapshot::make(editor).text);
    }
    if (name == "style-editor") {
        // The sample edits the document's first text style; without one there is no sample (it
        // never makes a style of its own in the document it is shown for).
        const std::vector<Style> text = pelto::styles(editor.document(), StyleKind::text);
        if (text.empty()) {
            return nullptr;
        }
        return std::make_unique<StyleEditor>(editor, menus, overlays, text.front().id);
    }
    if (name == "fonts") {
        auto picker = std::make_unique<FontPicker>(
            menus, FontPicker::Options{.current = QStringLiteral("Inter"),
                                       .title = QStringLiteral("Fonts"),
                                       .showsHeader = true,
                                       .families = Fonts::families()});
        picker->setFixedWidth(240);
        return picker;
    }
    if (name == "font-weight") {
        return std::make_unique<FontWeightField>(
            menus, FontWeightField::Options{.value = 400, .families = {QStringLiteral("Inter")}});
    }
    return nullptr;
}

} // namespace pelto::TypographyGallery
