#include "ui/inspector/PaintStackView.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/PaintField.h"
#include "ui/controls/PickList.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/EditorTicks.h"
#include "ui/inspector/StackRows.h"
#include "ui/paint/ImageOptions.h"
#include "ui/paint/PaintEditor.h"
#include "ui/paint/ScreenColorSampler.h"

#include <QLabel>

namespace pelto {

/// One row's content: the paint field (its token button inside) and the two overlays it opens.
struct PaintStackView::Row final : public QWidget {
    explicit Row(QWidget* parent = nullptr) : QWidget(parent) {
        token = new IconButton(
            {.symbol = QStringLiteral("variables"), .help = QStringLiteral("Apply color token"), .size = 24});
        field = new PaintField({}, token, this);
    }
    void resizeEvent(QResizeEvent*) override { field->setGeometry(rect()); }

    PaintField* field;
    IconButton* token;
    OverlayHost* editorHost = nullptr;
    OverlayHost* tokensHost = nullptr;
    std::size_t storage = 0;
};

PaintStackView::PaintStackView(SectionContext context, PaintSlot slot, QWidget& handleHost, QWidget* parent)
    : QWidget(parent), context_(context), slot_(slot) {
    mixed_ = new QLabel(QStringLiteral("Click + to replace mixed content"), this);
    mixed_->setFont(DS::Font::body().font());
    mixed_->setFixedHeight(32);
    followToken(*mixed_, QPalette::WindowText, DS::Color::textSecondary);
    mixed_->hide();
    rows_ = new StackRows(
        handleHost, [] { return new Row; }, this);
    // Rows are made as they come into view (a layer may carry thousands of paints); a row whose
    // editor or token list is open stays.
    rows_->setBinder([this](StackRow& row, std::size_t display) { bindRow(row, display); });
    rows_->keeps = [this](std::size_t display) {
        const std::size_t storage = paints_.size() - 1 - display;
        return display < paints_.size() && (openPaint_ == storage || openTokens_ == storage);
    };
    goneHost_ = new OverlayHost(context_.overlays, *this, PaintEditor::width, OverlayPlacement::leftOfColumn);
    goneHost_->content = [this]() -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<PaintEditor>(
            context_.editor, context_.menus, &context_.overlays, ScreenColorSampler::platform(),
            PaintEditor::Options{.access = PaintStack::access(context_.editor, slot_, openPaint_.value_or(0)),
                                 .allowsVariable = true});
        paintEditor_ = editor.get();
        return editor;
    };
    goneHost_->onPresentedChanged = [this](bool presented) {
        if (!presented && openPaint_ && *openPaint_ >= paints_.size()) {
            openPaint_.reset();
            refreshRows();
        }
    };
    // The editors write to whatever is selected: one opened for some layers closes when the selection
    // becomes other layers (Esc to the parent, a deselect), instead of editing those.
    connectTick(context_.editor, EditorTick::selection, this, [this] {
        if ((openPaint_ || openTokens_) && context_.editor.selection() != openedFor_) {
            openPaint_.reset();
            openTokens_.reset();
            refreshRows();
        }
    });
}

PaintStackView::~PaintStackView() {
    // Overlays first: their content reads this view's state.
    goneHost_->setPresented(false);
    rows_->forEachBuilt([](std::size_t, StackRow& stackRow) {
        auto& row = static_cast<Row&>(stackRow.content());
        if (row.editorHost) {
            row.editorHost->setPresented(false);
        }
        if (row.tokensHost) {
            row.tokensHost->setPresented(false);
        }
    });
}

PaintField& PaintStackView::field(std::size_t displayIndex) const {
    return *static_cast<Row&>(rows_->row(displayIndex).content()).field;
}

QWidget& PaintStackView::tokenButton(std::size_t displayIndex) const {
    return *static_cast<Row&>(rows_->row(displayIndex).content()).token;
}

PaintEditor* PaintStackView::paintEditor() const {
    return paintEditor_.data();
}

PickList* PaintStackView::tokenList() const {
    return tokenList_.data();
}

QSize PaintStackView::sizeHint() const {
    if (!mixed_->isHidden()) {
        return {200, 32};
    }
    return rows_->sizeHint();
}

void PaintStackView::resizeEvent(QResizeEvent*) {
    mixed_->setGeometry(0, 0, width(), 32);
    rows_->setGeometry(0, 0, width(), rows_->sizeHint().height());
}

void PaintStackView::setRecord(const DesignSnapshot::Paints& record) {
    record_ = record;
    refreshRows();
}

void PaintStackView::togglePaintEditor(std::size_t storage) {
    openPaint_ = openPaint_ == storage ? std::nullopt : std::optional(storage);
    openedFor_ = context_.editor.selection();
    refreshRows();
}

void PaintStackView::toggleTokens(std::size_t storage) {
    openTokens_ = openTokens_ == storage ? std::nullopt : std::optional(storage);
    openedFor_ = context_.editor.selection();
    refreshRows();
}

void PaintStackView::applyToken(std::size_t storage, const std::optional<std::string>& id) {
    openTokens_.reset();
    refreshOverlays();
    Editor& editor = context_.editor;
    const std::optional<RGBA> resolved =
        id ? PaintStack::resolvedColor(editor.document(), *id) : std::nullopt;
    PaintStack::edit(editor, PaintStack::names(slot_).paint, NumberEdit::Phase::commit, slot_, storage,
                     [&](Paint& paint) {
                         if (id) {
                             PaintStack::applyToken(paint, *id, resolved);
                         } else {
                             paint.colorVariable.reset();
                         }
                     });
}

void PaintStackView::refreshRows() {
    const bool mixed = record_.paints.isMixed();
    mixed_->setVisible(mixed);
    paints_ = record_.paints.value().value_or(std::vector<Paint>{});
    const std::size_t count = paints_.size();
    anyTokens_ = !PaintStack::colorTokenItems(context_.editor.document(), std::nullopt).empty();
    // An open paint editor stays with its index when its paint goes (a removal, a shorter list from
    // a peer) and says so, while the list has a paint to stand beside; the token list, which acts
    // on a paint, closes.
    if (openPaint_ && count == 0) {
        openPaint_.reset();
    }
    if (openTokens_ && *openTokens_ >= count) {
        openTokens_.reset();
    }
    rows_->setCount(count);
    refreshOverlays();
    rows_->setGeometry(0, 0, width(), rows_->sizeHint().height());
    updateGeometry();
}

void PaintStackView::bindRow(StackRow& stackRow, std::size_t display) {
    Editor& editor = context_.editor;
    const PaintSlot slot = slot_;
    const std::size_t count = paints_.size();
    if (display >= count) {
        return;
    }
    const std::size_t storage = count - 1 - display;
    const Paint& paint = paints_[storage];
    auto& row = static_cast<Row&>(stackRow.content());
    row.storage = storage;

    PaintField::Options o;
    o.paint = paint;
    if (paint.kind == PaintKind::solid && paint.colorVariable) {
        const auto it = record_.variableNames.find(*paint.colorVariable);
        o.label = PaintField::Label::plain(
            it == record_.variableNames.end() ? QStringLiteral("Token") : QString::fromStdString(it->second),
            DS::Color::component.resolve(appearanceOf(palette())));
    } else if (paint.kind == PaintKind::solid) {
        o.label = PaintField::Label::hex(
            QString::fromStdString(paint.color.hex()), [&editor, slot, storage](const QString& typed) {
                if (const auto entry = PaintStack::parseHex(typed.toStdString())) {
                    PaintStack::edit(editor, PaintStack::names(slot).paint, NumberEdit::Phase::commit, slot,
                                     storage, [&](Paint& p) { PaintStack::applyHex(p, *entry); });
                }
            });
    } else {
        o.label = PaintField::Label::plain(PaintStack::kindLabel(paint.kind));
    }
    if (paint.kind == PaintKind::image) {
        // The picture itself, from the thumbnails every image view shares.
        o.image = ImageThumbs::shared().thumb(paint.imageHash, editor.document());
    }
    o.opacity = PaintStack::shownOpacity(paint);
    o.swatchActive = openPaint_ == storage;
    o.onSwatch = [this, storage] { togglePaintEditor(storage); };
    o.onOpacity = [&editor, slot, storage](const NumberEdit& edit) {
        PaintStack::edit(editor, "Opacity", edit.phase, slot, storage,
                         [&](Paint& p) { PaintStack::applyOpacity(p, edit); });
    };
    row.field->setOptions(std::move(o));
    const bool showToken = paint.kind == PaintKind::solid && (paint.colorVariable || anyTokens_);
    row.token->setVisible(showToken);
    row.token->setOptions({.symbol = QStringLiteral("variables"),
                           .help = QStringLiteral("Apply color token"),
                           .size = 24,
                           .highlight = openTokens_ == storage,
                           .action = [this, storage] { toggleTokens(storage); }});
    row.field->relayout();

    if (row.editorHost == nullptr) {
        row.editorHost = new OverlayHost(context_.overlays, *row.field, PaintEditor::width,
                                         OverlayPlacement::leftOfColumn);
        row.tokensHost = new OverlayHost(context_.overlays, *row.token, 240, OverlayPlacement::below);
        Row* rowPtr = &row;
        row.editorHost->onPresentedChanged = [this, rowPtr](bool presented) {
            // A row that goes with its paint closes its host too: the editor moves to `goneHost_`.
            if (!presented && openPaint_ == rowPtr->storage && rowPtr->storage < paints_.size()) {
                openPaint_.reset();
                refreshRows();
            }
        };
        row.tokensHost->onPresentedChanged = [this, rowPtr](bool presented) {
            if (!presented && openTokens_ == rowPtr->storage) {
                openTokens_.reset();
                refreshRows();
            }
        };
    }
    row.editorHost->content = [this, storage]() -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<PaintEditor>(
            context_.editor, context_.menus, &context_.overlays, ScreenColorSampler::platform(),
            PaintEditor::Options{.access = PaintStack::access(context_.editor, slot_, storage),
                                 .allowsVariable = true});
        paintEditor_ = editor.get();
        return editor;
    };
    const std::optional<std::string> bound =
        paint.colorVariable ? std::optional<std::string>(*paint.colorVariable) : std::nullopt;
    row.tokensHost->content = [this, storage, bound]() -> std::unique_ptr<QWidget> {
        const QPointer<PaintStackView> self(this);
        std::optional<std::pair<QString, std::function<void()>>> footer;
        if (bound) {
            footer.emplace(QStringLiteral("Detach token"), [self, storage] {
                if (self) {
                    self->applyToken(storage, std::nullopt);
                }
            });
        }
        auto list = std::make_unique<PickList>(
            PickList::Options{.title = QStringLiteral("Search"),
                              .items = PaintStack::colorTokenItems(context_.editor.document(), bound),
                              .emptyText = QStringLiteral("No color tokens in this file"),
                              .footer = std::move(footer),
                              .onPick = [self, storage](const QString& id) {
                                  if (self) {
                                      self->applyToken(storage, id.toStdString());
                                  }
                              }});
        tokenList_ = list.get();
        return list;
    };

    const bool visible = paint.visible;
    const std::size_t n = count;
    stackRow.setOptions({.visible = visible,
                         .index = int(display),
                         .count = int(count),
                         .pitch = PaintStack::rowPitch,
                         .onMove =
                             [&editor, slot, n](int from, int to) {
                                 editor.update("Reorder", std::nullopt, [&](Node& node) {
                                     PaintStack::move(node, slot, n, from, to);
                                 });
                             },
                         .onToggle =
                             [&editor, slot, storage, visible] {
                                 PaintStack::edit(editor, visible ? "Hide paint" : "Show paint",
                                                  NumberEdit::Phase::commit, slot, storage,
                                                  [](Paint& p) { p.visible = !p.visible; });
                             },
                         .onRemove =
                             [&editor, slot, storage] {
                                 editor.update(PaintStack::names(slot).remove, std::nullopt,
                                               [&](Node& node) { PaintStack::remove(node, slot, storage); });
                             }});
}

void PaintStackView::refreshOverlays() {
    // The open one's row is made when it is not in view, so its overlay has an anchor.
    for (const std::optional<std::size_t> open : {openPaint_, openTokens_}) {
        if (open && *open < paints_.size()) {
            (void)rows_->row(paints_.size() - 1 - *open);
        }
    }
    rows_->forEachBuilt([this](std::size_t, StackRow& stackRow) {
        auto& row = static_cast<Row&>(stackRow.content());
        if (row.editorHost == nullptr) {
            return;
        }
        // Setting the flag rebuilds open content: only a change may touch it, so a drag in an open
        // paint editor survives the refresh its own edits cause.
        const bool paint = openPaint_ == row.storage;
        const bool tokens = openTokens_ == row.storage;
        if (row.editorHost->isPresented() != paint) {
            row.editorHost->setPresented(paint);
        }
        if (row.tokensHost->isPresented() != tokens) {
            row.tokensHost->setPresented(tokens);
        }
    });
    const bool gone = openPaint_ && *openPaint_ >= paints_.size();
    if (goneHost_->isPresented() != gone) {
        goneHost_->setPresented(gone);
    }
}

} // namespace pelto
