#pragma once

// The styles button of a section header (fill, stroke, text, effects, layout guides): it opens the
// shared styles of the section's slot in a floating overlay beside the column, with a check on the
// style the selection uses. The overlay's own header creates styles; its rows apply and edit them.
//
//     auto* styles = new StyleButton(context, StyleSlot::fill);
//     section->setHeaderTool(styles);
//     styles->setCurrent(record.style); // in setRecord

#include "ui/controls/Mixed.h"
#include "ui/inspector/SectionContext.h"

#include <QWidget>

#include <optional>
#include <string>

namespace pelto {

class IconButton;
class InspectorSection;
class OverlayHost;
enum class StyleSlot;

class StyleButton final : public QWidget {
public:
    StyleButton(SectionContext context, StyleSlot slot, QWidget* parent = nullptr);
    ~StyleButton() override;

    /// The style the selection uses in this slot (none or mixed: no check mark).
    void setCurrent(const Mixed<std::optional<std::string>>& style);
    [[nodiscard]] bool isOpen() const;
    void setOpen(bool open);
    [[nodiscard]] IconButton& button() const { return *button_; }

    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

    /// Puts a styles button into a section's header.
    static StyleButton* install(InspectorSection& section, SectionContext context, StyleSlot slot);
    /// The styles button of a section's header, if it has one.
    [[nodiscard]] static StyleButton* of(const InspectorSection& section);

private:
    SectionContext context_;
    StyleSlot slot_;
    std::optional<std::string> current_;
    IconButton* button_;
    OverlayHost* host_;
};

} // namespace pelto
