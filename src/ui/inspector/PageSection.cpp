#include "ui/inspector/PageSection.h"

#include "core/model/Paint.h"
#include "editor/Editor.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/foundation/DSColor.h"
#include "ui/inspector/ThemeModeControls.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

RGBA PageSection::themeCanvas(const QWidget& widget) {
    RGBA out = Node::defaultPageBackground;
    const QColor c = DS::Color::canvas.resolve(appearanceOf(widget.palette())).toRgb();
    if (c.isValid()) {
        out = RGBA{c.redF(), c.greenF(), c.blueF(), 1};
    }
    return out;
}

PageSection::PageSection(SectionContext context, std::function<void()> openVariables, QWidget* parent)
    : QWidget(parent), context_(context), openVariables_(std::move(openVariables)) {
    setObjectName(QStringLiteral("PageSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setToolTip(QStringLiteral("Page background"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field_ = new PaintField({});
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(field_, 1);
    reset_ = new IconButton({.symbol = QStringLiteral("arrow-rotate-counter-clockwise"),
                             .help = QStringLiteral("Back to the default (follows light and dark mode)"),
                             .size = 32,
                             .action = [this] { reset(); }});
    row->addWidget(reset_);

    host_ = new OverlayHost(context_.overlays, *field_, PaintEditor::width, OverlayPlacement::leftOfColumn);
    host_->onPresentedChanged = [this](bool presented) {
        if (!presented && pickerOpen_) {
            pickerOpen_ = false;
            refresh();
        }
    };
    const QPointer<PageSection> self(this);
    host_->content = [this, self]() -> std::unique_ptr<QWidget> {
        Editor& editor = context_.editor;
        // What the editor edits: the page's colour as an opaque-looking solid paint; only the
        // colour of whatever the editor does to it is written back.
        auto current = [&editor, self]() -> std::optional<Paint> {
            const std::optional<Node> page = editor.pageNode();
            if (!page) {
                return std::nullopt;
            }
            const RGBA colour = page->followsAppearance() && self ? themeCanvas(*self) : page->background;
            return Paint::solid(colour, 1);
        };
        PaintAccess access{.get = current,
                           .set = [self, current](NumberEdit::Phase phase, const PaintAccess::Mutation& change) {
                               if (!self) {
                                   return;
                               }
                               Paint paint = current().value_or(Paint::solid(RGBA::white(), 1));
                               change(paint);
                               self->write(paint.color, phase == NumberEdit::Phase::commit);
                           }};
        return std::make_unique<PaintEditor>(editor, context_.menus, &context_.overlays,
                                             ScreenColorSampler::platform(),
                                             PaintEditor::Options{.access = std::move(access),
                                                                  .solidOnly = true,
                                                                  .allowsVariable = false,
                                                                  .title = QStringLiteral("Background")});
    };

    section_ = new InspectorSection(
        {.title = QStringLiteral("Page")}, [content] { return content; },
        [this] {
            // The header shows whatever it is given: the mode button hides itself inside a holder.
            // With nothing selected this is where the document's variables are within reach.
            auto* holder = new QWidget;
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            if (openVariables_) {
                variables_ = new IconButton({.symbol = QStringLiteral("variables"),
                                             .help = QStringLiteral("Variables…"),
                                             .size = 32,
                                             .action = [this] { openVariables_(); }});
                variables_->setObjectName(QStringLiteral("OpenVariables"));
                line->addWidget(variables_);
            }
            themeMode_ = new ThemeModeButton(context_, true);
            themeMode_->setRecord(modes_);
            line->addWidget(themeMode_);
            accessory_ = holder;
            fitAccessory();
            return holder;
        });
    outer->addWidget(section_);
    refresh();
}

PageSection::~PageSection() {
    // The host outlives this body by a moment (it goes with the field); its callbacks name this section.
    host_->onPresentedChanged = {};
    host_->content = {};
}

void PageSection::setRecord(const DesignSnapshot::Page& s, const DesignSnapshot::Modes& modes) {
    s_ = s;
    if (!(modes == modes_)) {
        modes_ = modes;
        if (themeMode_) {
            themeMode_->setRecord(modes_);
            fitAccessory();
            section_->setOptions(section_->options());
        }
    }
    refresh();
}

void PageSection::fitAccessory() {
    if (accessory_ && themeMode_) {
        accessory_->setFixedSize((variables_ ? 32 : 0) + (themeMode_->isVisibleTo(accessory_) ? 32 : 0), 32);
    }
}

void PageSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && s_.followsAppearance) {
        refresh();
    }
}

void PageSection::setPickerOpen(bool open) {
    if (pickerOpen_ == open) {
        return;
    }
    pickerOpen_ = open;
    refresh();
}

void PageSection::refresh() {
    shown_ = s_.followsAppearance ? themeCanvas(*this) : RGBA{s_.background.r, s_.background.g, s_.background.b, 1};
    PaintField::Options o;
    o.paint = Paint::solid(shown_, 1);
    if (s_.followsAppearance) {
        o.label = PaintField::Label::plain(QStringLiteral("Default"));
    } else {
        o.label = PaintField::Label::hex(QString::fromStdString(s_.background.hex()),
                                         [this](const QString& text) { commitHex(text); });
        o.opacity = std::round(s_.background.a * 100);
        o.onOpacity = [this](const NumberEdit& edit) { editOpacity(edit); };
    }
    o.swatchActive = pickerOpen_;
    o.onSwatch = [this] { setPickerOpen(!pickerOpen_); };
    field_->setOptions(std::move(o));
    reset_->setVisible(!s_.followsAppearance);
    if (host_->isPresented() != pickerOpen_) {
        host_->setPresented(pickerOpen_);
    }
}

void PageSection::write(RGBA colour, bool commit) {
    context_.editor.updateLive(std::vector<NodeID>{s_.id}, [colour](Node& n) {
        n.background = colour;
        n.customBackground = true;
    });
    if (commit) {
        context_.editor.commit("Page background", false);
    }
}

void PageSection::commitHex(const QString& text) {
    const auto parsed = RGBA::fromHex(text.trimmed().toStdString());
    if (!parsed) {
        return;
    }
    write(RGBA{parsed->r, parsed->g, parsed->b, s_.background.a}, true);
}

void PageSection::editOpacity(const NumberEdit& edit) {
    double alpha = edit(s_.background.a * 100) / 100;
    alpha = alpha > 0 ? std::min(alpha, 1.0) : 0;
    write(RGBA{s_.background.r, s_.background.g, s_.background.b, alpha}, edit.phase == NumberEdit::Phase::commit);
}

void PageSection::reset() {
    context_.editor.updateLive(std::vector<NodeID>{s_.id}, [](Node& n) {
        n.customBackground = false;
        n.background = Node::defaultPageBackground;
    });
    context_.editor.commit("Page background", false);
}

} // namespace pelto
