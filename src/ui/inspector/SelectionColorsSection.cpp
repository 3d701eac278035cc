#include "ui/inspector/SelectionColorsSection.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {

using Phase = NumberEdit::Phase;

struct SelectionColorsSection::Row final : public QWidget {
    Row() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        token = new IconButton(
            {.symbol = QStringLiteral("variables"), .help = QStringLiteral("Apply color token"), .size = 24});
        field = new PaintField({}, token);
        target = new IconButton({.symbol = QStringLiteral("target"),
                                 .help = QStringLiteral("Select layers using this color"),
                                 .size = 32});
        auto* spacer = new QWidget;
        spacer->setFixedSize(32, 1);
        line->addWidget(field, 1);
        line->addWidget(target);
        line->addWidget(spacer);
        setFixedHeight(32);
    }
    PaintField* field;
    IconButton* token;
    IconButton* target;
    OverlayHost* editorHost = nullptr;
    OverlayHost* tokensHost = nullptr;
};

SelectionColorsSection::SelectionColorsSection(SectionContext context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection({.title = QStringLiteral("Selection colors")}, [this]() -> QWidget* {
        content_ = new QWidget;
        auto* rows = new QVBoxLayout(content_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        return content_;
    });
    column->addWidget(section_);
    model_ = std::make_unique<Derived<SelectionColorsSnapshot>>(
        context_.editor,
        DerivedTriggers{.on = {EditorTick::revision},
                        .deferred = {EditorTick::selection},
                        .throttle = [](const Editor&) { return throttle; }},
        [](const Editor& e) { return SelectionColorsSnapshot::make(e); });
    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { refresh(); });
    refresh();
}

SelectionColorsSection::~SelectionColorsSection() {
    for (Row* row : rows_) {
        if (row->editorHost) {
            row->editorHost->setPresented(false);
            row->tokensHost->setPresented(false);
        }
    }
}

SelectionColorsSection* SelectionColorsSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new SelectionColorsSection(context);
    slot.setContent(section);
    slot.update = recordUpdate<bool>(
        slot, [](const DesignSnapshot& s) -> const bool& { return s.showsSelectionColors; }, nullptr);
    return section;
}

std::size_t SelectionColorsSection::rowCount() const {
    std::size_t shown = 0;
    for (Row* row : rows_) {
        shown += row->isHidden() ? 0 : 1;
    }
    return shown;
}

PaintField& SelectionColorsSection::field(std::size_t row) const {
    return *rows_.at(row)->field;
}

QWidget& SelectionColorsSection::targetButton(std::size_t row) const {
    return *rows_.at(row)->target;
}

LinkButton* SelectionColorsSection::moreLink() const {
    return more_ && !more_->isHidden() ? more_ : nullptr;
}

QWidget* SelectionColorsSection::truncatedNote() const {
    return note_ && !note_->isHidden() ? note_ : nullptr;
}

PaintEditor* SelectionColorsSection::paintEditor() const {
    return paintEditor_.data();
}

RGBA SelectionColorsSection::current(std::size_t row) const {
    const auto it = live_.find(row);
    return it != live_.end() ? it->second : snapshot().colors.at(row);
}

void SelectionColorsSection::toggleEditor(std::size_t row) {
    if (open_ == row) {
        open_.reset();
        live_.erase(row);
    } else {
        open_ = row;
    }
    refresh();
}

void SelectionColorsSection::replace(std::size_t row, const RGBA& to, Phase phase) {
    if (row >= snapshot().colors.size()) {
        return;
    }
    const RGBA from = current(row);
    if (to == from && phase == Phase::live) {
        return;
    }
    Editor& editor = context_.editor;
    editor.updateLive(snapshot().ids, [&](Node& node) { SelectionColors::replace(node, from, to); });
    if (phase == Phase::commit) {
        editor.commit("Selection color", false);
        live_.erase(row);
    } else {
        live_[row] = to;
    }
}

void SelectionColorsSection::applyToken(std::size_t row, const std::string& token) {
    tokensOpen_.reset();
    if (row >= snapshot().colors.size()) {
        return;
    }
    Editor& editor = context_.editor;
    const std::optional<RGBA> resolved = PaintStack::resolvedColor(editor.document(), token);
    if (!resolved) {
        refresh();
        return;
    }
    const RGBA from = current(row);
    const RGBA to{resolved->r, resolved->g, resolved->b, from.a};
    editor.updateLive(snapshot().ids, [&](Node& node) { SelectionColors::link(node, from, to, token); });
    editor.commit("Apply token", false);
    live_.erase(row);
    refresh();
}

void SelectionColorsSection::refresh() {
    const SelectionColorsSnapshot& s = snapshot();
    if (s.colors.empty()) {
        section_->hide();
        open_.reset();
        tokensOpen_.reset();
        live_.clear();
    } else {
        section_->show();
    }
    if (content_ == nullptr) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    Editor& editor = context_.editor;
    const bool anyTokens = !PaintStack::colorTokenItems(editor.document(), std::nullopt).empty();
    while (rows_.size() < s.colors.size()) {
        auto* row = new Row;
        column->insertWidget(int(rows_.size()), row);
        rows_.push_back(row);
    }
    while (rows_.size() > s.colors.size()) {
        if (rows_.back()->editorHost) {
            rows_.back()->editorHost->setPresented(false);
            rows_.back()->tokensHost->setPresented(false);
        }
        delete rows_.back();
        rows_.pop_back();
    }
    if (open_ && *open_ >= s.colors.size()) {
        open_.reset();
    }
    const QPointer<SelectionColorsSection> self(this);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = *rows_[i];
        row.setVisible(showAll_ || i < std::size_t(collapsedCount));
        const RGBA colour = current(i);
        PaintField::Options o;
        o.paint = Paint::solid({colour.r, colour.g, colour.b, 1}, 1);
        const auto name = s.tokenNames.find(s.colors[i]);
        if (name != s.tokenNames.end()) {
            o.label =
                PaintField::Label::plain(name->second, DS::Color::component.resolve(appearanceOf(palette())));
        } else {
            o.label =
                PaintField::Label::hex(QString::fromStdString(colour.hex()), [this, i](const QString& typed) {
                    if (const std::optional<RGBA> c = RGBA::fromHex(typed.toStdString())) {
                        const RGBA from = current(i);
                        replace(i, {c->r, c->g, c->b, from.a}, Phase::commit);
                    }
                });
        }
        o.opacity = std::round(colour.a * 100);
        o.swatchActive = open_ == i;
        o.onSwatch = [this, i] { toggleEditor(i); };
        o.onOpacity = [this, i](const NumberEdit& edit) {
            const RGBA from = current(i);
            const double a = std::clamp(edit(from.a * 100) / 100, 0.0, 1.0);
            replace(i, {from.r, from.g, from.b, a}, edit.phase);
        };
        row.field->setOptions(std::move(o));
        row.token->setVisible(anyTokens);
        row.token->setOptions({.symbol = QStringLiteral("variables"),
                               .help = QStringLiteral("Apply color token"),
                               .size = 24,
                               .highlight = tokensOpen_ == i,
                               .action = [this, i] {
                                   tokensOpen_ = tokensOpen_ == i ? std::nullopt : std::optional(i);
                                   refresh();
                               }});
        row.field->relayout();
        row.target->setOptions(
            {.symbol = QStringLiteral("target"),
             .help = QStringLiteral("Select layers using this color"),
             .size = 32,
             .action = [this, i, &editor] {
                 editor.select(SelectionColors::using_(editor.document(), snapshot().ids, current(i)));
             }});
        if (row.editorHost == nullptr) {
            row.editorHost = new OverlayHost(context_.overlays, *row.field, PaintEditor::width,
                                             OverlayPlacement::leftOfColumn);
            row.tokensHost = new OverlayHost(context_.overlays, *row.token, 240, OverlayPlacement::below);
            row.editorHost->onPresentedChanged = [self, i](bool presented) {
                if (self && !presented && self->open_ == i) {
                    self->open_.reset();
                    self->live_.erase(i);
                    self->refresh();
                }
            };
            row.tokensHost->onPresentedChanged = [self, i](bool presented) {
                if (self && !presented && self->tokensOpen_ == i) {
                    self->tokensOpen_.reset();
                    self->refresh();
                }
            };
            row.editorHost->content = [this, self, i]() -> std::unique_ptr<QWidget> {
                PaintAccess access{.get = [self, i]() -> std::optional<Paint> {
                                       if (!self || i >= self->snapshot().colors.size()) {
                                           return std::nullopt;
                                       }
                                       return Paint::solid(self->current(i), 1);
                                   },
                                   .set =
                                       [self, i](Phase phase, const PaintAccess::Mutation& change) {
                                           if (!self || i >= self->snapshot().colors.size()) {
                                               return;
                                           }
                                           Paint paint = Paint::solid(self->current(i), 1);
                                           change(paint);
                                           if (paint.colorVariable) {
                                               self->applyToken(i, *paint.colorVariable);
                                           } else {
                                               self->replace(i, paint.color, phase);
                                           }
                                       }};
                auto editor = std::make_unique<PaintEditor>(
                    context_.editor, context_.menus, &context_.overlays, ScreenColorSampler::platform(),
                    PaintEditor::Options{.access = std::move(access),
                                         .solidOnly = true,
                                         .allowsVariable = true,
                                         .title = QStringLiteral("Selection color")});
                paintEditor_ = editor.get();
                return editor;
            };
            row.tokensHost->content = [this, self, i]() -> std::unique_ptr<QWidget> {
                return std::make_unique<PickList>(PickList::Options{
                    .title = QStringLiteral("Search"),
                    .items = PaintStack::colorTokenItems(context_.editor.document(), std::nullopt),
                    .emptyText = QStringLiteral("No color tokens in this file"),
                    .onPick = [self, i](const QString& id) {
                        if (self) {
                            self->applyToken(i, id.toStdString());
                        }
                    }});
            };
        }
        const bool editorOpen = open_ == i;
        const bool tokensOpen = tokensOpen_ == i;
        if (row.editorHost->isPresented() != editorOpen) {
            row.editorHost->setPresented(editorOpen);
        }
        if (row.tokensHost->isPresented() != tokensOpen) {
            row.tokensHost->setPresented(tokensOpen);
        }
    }
    if (more_ == nullptr) {
        more_ = new LinkButton(QString(), [this] {
            showAll_ = !showAll_;
            refresh();
        });
        more_->setFixedHeight(24);
        column->addWidget(more_);
        auto* note = new QLabel(QStringLiteral("Showing the colors of the first 4,000 layers"));
        note->setFont(DS::Font::small().font());
        followToken(*note, QPalette::WindowText, DS::Color::textTertiary);
        note_ = note;
        column->addWidget(note_);
    }
    more_->setVisible(s.colors.size() > std::size_t(collapsedCount));
    more_->setTitle(showAll_ ? QStringLiteral("Show fewer")
                             : QStringLiteral("See all ") + QString::number(s.colors.size()) +
                                   QStringLiteral(" colors"));
    note_->setVisible(s.truncated);
    content_->updateGeometry();
    section_->updateGeometry();
}

} // namespace pelto
