#include "ui/inspector/StyleButton.h"

#include "core/document/styles/Styles.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/OverlayHost.h"
#include "ui/inspector/StylesOverlay.h"

#include <QHBoxLayout>

namespace pelto {

StyleButton::StyleButton(SectionContext context, StyleSlot slot, QWidget* parent)
    : QWidget(parent), context_(context), slot_(slot) {
    setObjectName(QStringLiteral("StyleButton"));
    setFixedSize(32, 32);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    button_ = new IconButton({.symbol = QStringLiteral("dot-grid-2x3"),
                              .help = StyleWords::title(slot_),
                              .size = 32,
                              .action = [this] { setOpen(!isOpen()); }},
                             this);
    line->addWidget(button_);
    host_ = new OverlayHost(context_.overlays, *button_, 240, OverlayPlacement::leftOfColumn);
    host_->onPresentedChanged = [this](bool) {
        IconButton::Options o = button_->options();
        o.isOn = host_->isPresented();
        button_->setOptions(std::move(o));
    };
    host_->content = [this]() -> std::unique_ptr<QWidget> {
        // No pick of its own: a row applies its style to the selection and closes the overlay.
        return std::make_unique<StylesOverlay>(context_.editor, context_.menus, context_.overlays,
                                               StylesOverlay::Options{.slot = slot_, .current = current_});
    };
}

StyleButton::~StyleButton() {
    host_->onPresentedChanged = {};
    host_->content = {};
}

void StyleButton::setCurrent(const Mixed<std::optional<std::string>>& style) {
    const std::optional<std::string> current = style.value() && style.value()->has_value()
                                                   ? std::optional<std::string>(**style.value())
                                                   : std::nullopt;
    if (current == current_) {
        return;
    }
    current_ = current;
    if (host_->isPresented()) {
        host_->update();
    }
}

StyleButton* StyleButton::install(InspectorSection& section, SectionContext context, StyleSlot slot) {
    auto* button = new StyleButton(context, slot);
    section.setHeaderTool(button);
    return button;
}

StyleButton* StyleButton::of(const InspectorSection& section) {
    return dynamic_cast<StyleButton*>(section.headerTool());
}

bool StyleButton::isOpen() const {
    return host_->isPresented();
}

void StyleButton::setOpen(bool open) {
    host_->setPresented(open);
    IconButton::Options o = button_->options();
    o.isOn = open;
    button_->setOptions(std::move(o));
}

} // namespace pelto
