#include "ui/paint/PaintEditor.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/SlashName.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/ColorControls.h"
#include "ui/paint/GradientBar.h"
#include "ui/paint/PaintDrawing.h"
#include "ui/paint/PaintToggles.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "ui/controls/PickList.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

using Phase = NumberEdit::Phase;

/// A stop row: the selection fill behind it, and a click on its background selects the stop.
class StopRow final : public QWidget {
public:
    std::function<void()> onClick;
    bool selected = false;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        if (selected) {
            QPainter p(this);
            p.fillRect(rect(), DS::Color::selection.resolve(appearanceOf(palette())));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) {
            onClick();
        }
    }
};

/// The token row of a solid paint bound to a colour variable.
class TokenRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DS::Color::component.resolve(appearanceOf(palette()));
        fill.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        PaintDrawing::icon(p, "variables", QRectF(8, (height() - 14) / 2.0, 14, 14),
                           DS::Color::component.resolve(appearanceOf(palette())));
    }
};

/// A chip that acts on a click (document colours, stop swatches).
class ChipButton final : public ClickArea {
public:
    ChipButton(Paint paint, double side, std::function<void()> action, QWidget* parent)
        : ClickArea(parent), paint_(std::move(paint)), action_(std::move(action)) {
        setFixedSize(int(side), int(side));
    }
    void setPaint(Paint paint) {
        paint_ = std::move(paint);
        update();
    }
    bool active = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ColorChip::paint(p, QRectF(rect()), paint_, nullptr, false, appearanceOf(palette()));
        if (active) {
            p.setPen(QPen(DS::Color::accent.resolve(appearanceOf(palette())), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    void clicked() override {
        if (action_) {
            action_();
        }
    }

private:
    Paint paint_;
    std::function<void()> action_;
};

QString gradientTitle(PaintKind kind) {
    switch (kind) {
    case PaintKind::radialGradient:
        return QStringLiteral("Radial");
    case PaintKind::angularGradient:
        return QStringLiteral("Angular");
    case PaintKind::diamondGradient:
        return QStringLiteral("Diamond");
    default:
        return QStringLiteral("Linear");
    }
}

QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

PaintEditor::PaintEditor(Editor& editor, MenuPanel::Session& menus, OverlayManager* overlays,
                         ScreenColorSampler* sampler, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), sampler_(sampler),
      options_(std::move(options)) {
    build();
    documentColors_ = PaintEdits::collectColors(editor_.document(), editor_.currentPage());
    rebuildSwatches();
    refresh();
    connect(&editor_, &Editor::revisionPublished, this, [this] { refresh(); });
}

PaintEditor::~PaintEditor() = default;

void PaintEditor::build() {
    setFixedWidth(width);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    tab_ = options_.allowsVariable && !options_.embedded ? options_.initialTab : Tab::custom;
    if (!options_.embedded && options_.allowsVariable) {
        auto tabs =
            std::make_unique<OverlayTabs>(std::vector<std::pair<int, QString>>{{0, QStringLiteral("Custom")},
                                                                               {1, QStringLiteral("Tokens")}},
                                          tab_ == Tab::custom ? 0 : 1);
        tabs->onSelect = [this](int value) { setTab(value == 0 ? Tab::custom : Tab::libraries); };
        tabs_ = tabs.get();
        outer->addWidget(new OverlayHeader(std::move(tabs)));
    } else if (!options_.embedded) {
        const QString title =
            options_.title.value_or(options_.solidOnly ? QStringLiteral("Color") : QStringLiteral("Fill"));
        outer->addWidget(new OverlayHeader(title));
    }
    if (options_.allowsVariable && !options_.embedded) {
        tokensPage_ = new PickList({.title = QStringLiteral("Search"),
                                    .items = tokenItems(),
                                    .emptyText = QStringLiteral("No color tokens in this file."),
                                    .onPick =
                                        [this](const QString& id) {
                                            applyVariable(id.toStdString());
                                            returnKeyboard();
                                        },
                                    .metrics = {.rowHeight = 32,
                                                .maximumHeight = 360,
                                                .padding = 16,
                                                .ungroupedHeading = QStringLiteral("Color tokens"),
                                                .strongHeadings = true,
                                                .squareSwatches = true,
                                                .emptyTextFollowsQuery = true}},
                                   this);
        outer->addWidget(tokensPage_);
    }
    auto* body = new QWidget(this);
    body_ = body;
    outer->addWidget(body);
    layout_ = new QVBoxLayout(body);
    layout_->setSpacing(16);
    const int vertical = options_.embedded ? 0 : 16;
    layout_->setContentsMargins(16, vertical, 16, vertical);
    missing_ = new QLabel(QStringLiteral("This paint no longer exists"), body);
    missing_->setTextFormat(Qt::PlainText);
    missing_->setFont(DS::Font::body().font());
    layout_->addWidget(missing_);

    if (!options_.solidOnly) {
        typeRow_ = new QWidget(body);
        auto* row = new QHBoxLayout(typeRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        kindToggles_[0] = new ToggleIcon(QStringLiteral("square.fill"), QStringLiteral("Solid"), false, false,
                                         [this] { setKind(PaintKind::solid); });
        kindToggles_[1] =
            new ToggleIcon(QStringLiteral("square.bottomhalf.filled"), QStringLiteral("Gradient"), false,
                           false, [this] { setKind(PaintKind::linearGradient); });
        kindToggles_[2] = new ToggleIcon(QStringLiteral("images-2"), QStringLiteral("Image"), false, false,
                                         [this] { setKind(PaintKind::image); });
        for (ToggleIcon* t : kindToggles_) {
            row->addWidget(t);
        }
        row->addStretch(1);
        blend_ = new IconMenu(menus_, QStringLiteral("drop"), QStringLiteral("Blend mode"), [this] {
            std::vector<std::optional<DarkMenu::Item>> entries;
            const auto current = options_.access.get();
            for (std::size_t i = 1; i < EnumNames<BlendMode>::names.size(); ++i) {
                const auto mode = static_cast<BlendMode>(i);
                if (mode == BlendMode::darken || mode == BlendMode::lighten || mode == BlendMode::overlay ||
                    mode == BlendMode::difference || mode == BlendMode::hue) {
                    entries.emplace_back(std::nullopt);
                }
                entries.push_back(DarkMenu::Item{.title = qstr(displayName(mode)),
                                                 .checked = current && current->blendMode == mode,
                                                 .action = [this, mode] {
                                                     write(Phase::commit,
                                                           [mode](Paint& p) { p.blendMode = mode; });
                                                 }});
            }
            return entries;
        });
        row->addWidget(blend_);
        layout_->addWidget(typeRow_);
    }

    // Solid page: the token row when bound, then the colour controls.
    solidPage_ = new QWidget(body);
    auto* solid = new QVBoxLayout(solidPage_);
    solid->setContentsMargins(0, 0, 0, 0);
    solid->setSpacing(16);
    tokenRow_ = new TokenRow(solidPage_);
    tokenRow_->setFixedHeight(32);
    auto* tokenLayout = new QHBoxLayout(tokenRow_);
    tokenLayout->setContentsMargins(30, 0, 0, 0);
    tokenName_ = new QLabel(tokenRow_);
    tokenName_->setTextFormat(Qt::PlainText);
    tokenName_->setFont(DS::Font::body().font());
    tokenLayout->addWidget(tokenName_, 1);
    tokenLayout->addWidget(new IconButton(
        {.symbol = QStringLiteral("broken-chain-link-1"),
         .help = QStringLiteral("Detach token"),
         .size = 32,
         .action = [this] { write(Phase::commit, [](Paint& p) { p.colorVariable = std::nullopt; }); }}));
    solid->addWidget(tokenRow_);
    solidControls_ = new ColorControls(menus_, editor_.clock(), sampler_,
                                       {.showsAlpha = true, .onChange = [this](RGBA c, Phase phase) {
                                            write(phase, [c](Paint& p) {
                                                p.color = c;
                                                p.colorVariable = std::nullopt;
                                            });
                                        }});
    solid->addWidget(solidControls_);
    layout_->addWidget(solidPage_);

    // Gradient page.
    gradientPage_ = new QWidget(body);
    auto* gradient = new QVBoxLayout(gradientPage_);
    gradient->setContentsMargins(0, 0, 0, 0);
    gradient->setSpacing(16);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    std::vector<MenuOption<PaintKind>> kinds;
    for (PaintKind k : {PaintKind::linearGradient, PaintKind::radialGradient, PaintKind::angularGradient,
                        PaintKind::diamondGradient}) {
        kinds.push_back({k, gradientTitle(k)});
    }
    gradientKind_ = new MenuField<PaintKind>(menus_, {.options = kinds});
    gradientKind_->setFixedWidth(128);
    head->addWidget(gradientKind_);
    head->addStretch(1);
    head->addWidget(new IconButton({.symbol = QStringLiteral("arrow-left-right"),
                                    .help = QStringLiteral("Flip gradient"),
                                    .size = 32,
                                    .action = [this] { write(Phase::commit, PaintEdits::flip); }}));
    head->addWidget(new SymbolButton(QStringLiteral("rotate.right"), QStringLiteral("Rotate gradient 90°"),
                                     32, [this] { write(Phase::commit, PaintEdits::rotate); }));
    gradient->addLayout(head);
    bar_ = new GradientBar(gradientPage_);
    bar_->onSelect = [this](int i) { selectStop(i); };
    bar_->onMove = [this](int i, double position, Phase phase) {
        write(phase, [i, position](Paint& p) {
            if (i >= 0 && std::size_t(i) < p.stops.size()) {
                p.stops[std::size_t(i)].position = position;
            }
        });
    };
    bar_->onAdd = [this](double x) {
        const auto paint = options_.access.get();
        if (!paint) {
            return;
        }
        const RGBA c = GradientBar::colorAt(x, paint->stops);
        const int count = int(paint->stops.size());
        write(Phase::commit, [x, c](Paint& p) { p.stops.emplace_back(x, c); });
        selectStop(count);
    };
    gradient->addWidget(bar_);
    auto* stopsHead = new QHBoxLayout;
    auto* stopsTitle = new QLabel(QStringLiteral("Stops"));
    stopsTitle->setFont(DS::Font::bodyStrong().font());
    stopsHead->addWidget(stopsTitle, 1);
    stopsHead->addWidget(new IconButton({.symbol = QStringLiteral("plus-large"),
                                         .help = QStringLiteral("Add stop"),
                                         .size = 32,
                                         .action = [this] { addStop(); }}));
    gradient->addLayout(stopsHead);
    stopsBox_ = new QWidget(gradientPage_);
    stopsLayout_ = new QVBoxLayout(stopsBox_);
    stopsLayout_->setContentsMargins(0, 0, 0, 0);
    stopsLayout_->setSpacing(2);
    gradient->addWidget(stopsBox_);
    layout_->addWidget(gradientPage_);

    image_ = new ImageOptions(
        editor_, menus_,
        PaintAccess{options_.access.get,
                    [this](Phase phase, const PaintAccess::Mutation& m) { write(phase, m); }},
        options_.chooser, body);
    layout_->addWidget(image_);

    swatches_ = new QWidget(body);
    layout_->addWidget(swatches_);
    layout_->addStretch(1);
}

void PaintEditor::write(Phase phase, const PaintAccess::Mutation& mutation) {
    if (options_.access.set) {
        options_.access.set(phase, mutation);
    }
}

void PaintEditor::setKind(PaintKind kind) {
    const auto paint = options_.access.get();
    if (!paint) {
        return;
    }
    // The type row's toggles do nothing for the kind already shown (any gradient for "Gradient").
    if (kind == paint->kind || (isGradient(kind) && isGradient(paint->kind))) {
        return;
    }
    write(Phase::commit, [kind](Paint& p) { PaintEdits::setKind(p, kind); });
}

void PaintEditor::selectStop(int index) {
    if (index == selectedStop_) {
        return;
    }
    selectedStop_ = index;
    // Through refresh: the stops may have changed since the rows were built (a write whose
    // announcement is still to come), and the rows are rebuilt before anything addresses them.
    refresh();
}

void PaintEditor::addStop() {
    const auto paint = options_.access.get();
    if (!paint) {
        return;
    }
    const double at = PaintEdits::addStopPosition(paint->stops, selectedStop_);
    const RGBA c = GradientBar::colorAt(at, paint->stops);
    const int count = int(paint->stops.size());
    write(Phase::commit, [at, c](Paint& p) { p.stops.emplace_back(at, c); });
    selectStop(count);
}

void PaintEditor::removeStop(int index) {
    write(Phase::commit, [index](Paint& p) {
        if (p.stops.size() > 2 && index >= 0 && std::size_t(index) < p.stops.size()) {
            p.stops.erase(p.stops.begin() + index);
        }
    });
    selectStop(0);
}

void PaintEditor::applyDocumentColor(const RGBA& color) {
    const int stop = selectedStop_;
    write(Phase::commit, [color, stop](Paint& p) { PaintEdits::applyDocumentColor(p, color, stop); });
}

void PaintEditor::setTab(Tab tab) {
    if (!tokensPage_ || tab == tab_) {
        return;
    }
    tab_ = tab;
    // The tab strip shows the page on show: it keeps no selection of its own.
    if (tabs_ != nullptr) {
        tabs_->setSelection(tab_ == Tab::custom ? 0 : 1);
    }
    refresh();
}

void PaintEditor::returnKeyboard() {
    // The editor stays open on its tokens after a pick, but the search is done with: the keys typed
    // next are the document's again (a tool letter, a nudge), not more of the query.
    if (const QWidget* focus = QApplication::focusWidget(); focus == nullptr || !isAncestorOf(focus)) {
        return;
    }
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<OverlayPanel*>(w)) {
            panel->returnFocus();
            return;
        }
    }
}

void PaintEditor::applyVariable(const std::string& id) {
    const std::optional<RGBA> resolved = Variables::resolveColor(editor_.document(), id, {});
    write(Phase::commit, [id, resolved](Paint& p) { PaintEdits::applyVariable(p, id, resolved); });
}

std::vector<PickItem> PaintEditor::tokenItems() const {
    std::vector<PickItem> items;
    const auto paint = options_.access.get();
    const std::optional<std::string> selected =
        paint && paint->colorVariable ? std::optional<std::string>(*paint->colorVariable) : std::nullopt;
    for (const PaintEdits::ColorToken& token : PaintEdits::colorVariables(editor_.document(), selected)) {
        items.push_back(
            {.id = QString::fromStdString(token.id),
             .title = QString::fromStdString(token.title),
             .subtitle = QString::fromStdString(token.collection),
             .swatch = token.color ? std::optional<Paint>(Paint::solid(*token.color, 1)) : std::nullopt,
             .isSelected = token.isSelected,
             .group = QString::fromStdString(token.group)});
    }
    return items;
}

bool PaintEditor::isMissing() const {
    return page_ == Page::missing;
}

QWidget* PaintEditor::stopRow(int storedIndex) const {
    for (std::size_t i = 0; i < stopOrder_.size(); ++i) {
        if (stopOrder_[i] == storedIndex) {
            return stopRows_[i];
        }
    }
    return nullptr;
}

void PaintEditor::rebuildSwatches() {
    delete swatches_->layout();
    for (QObject* child : swatches_->children()) {
        delete child;
    }
    swatches_->setVisible(!documentColors_.empty());
    if (documentColors_.empty()) {
        return;
    }
    auto* column = new QVBoxLayout(swatches_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* divider = new QWidget(swatches_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    followToken(*divider, QPalette::Window, DS::Color::border);
    column->addWidget(divider);
    column->addWidget(new Caption(QStringLiteral("On this page"), swatches_));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (std::size_t i = 0; i < documentColors_.size(); ++i) {
        const RGBA c = documentColors_[i];
        auto* chip = new ChipButton(
            Paint::solid(c, 1), 16, [this, c] { applyDocumentColor(c); }, swatches_);
        chip->setToolTip(QStringLiteral("#") + QString::fromStdString(c.hex()));
        grid->addWidget(chip, int(i / 9), int(i % 9));
    }
    grid->setColumnStretch(9, 1);
    column->addLayout(grid);
}

void PaintEditor::rebuildStops(const Paint& paint) {
    for (QWidget* row : stopRows_) {
        delete row;
    }
    stopRows_.clear();
    stopOrder_ = PaintEdits::displayOrder(paint.stops);
    for (int index : stopOrder_) {
        auto* row = new StopRow(stopsBox_);
        row->onClick = [this, index] { selectStop(index); };
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(4);
        auto* position = new NumberField({.unit = QStringLiteral("%"),
                                          .range = {0, 100},
                                          .step = 1,
                                          .precision = 0,
                                          .placeholder = QStringLiteral("Mixed"),
                                          .help = QStringLiteral("Stop position"),
                                          .onEdit =
                                              [this, index](const NumberEdit& e) {
                                                  write(e.phase, [index, e](Paint& p) {
                                                      if (std::size_t(index) < p.stops.size()) {
                                                          GradientStop& s = p.stops[std::size_t(index)];
                                                          s.position =
                                                              std::clamp(e(s.position * 100) / 100, 0.0, 1.0);
                                                      }
                                                  });
                                              }},
                                         row);
        position->setObjectName(QStringLiteral("position"));
        position->setFixedWidth(48);
        h->addWidget(position);
        auto* chip = new ChipButton(
            Paint(), 16, [this, index] { openStopColor(index); }, row);
        chip->setObjectName(QStringLiteral("swatch"));
        h->addWidget(chip);
        auto* hex = new TextInput(false, row);
        hex->setObjectName(QStringLiteral("hex"));
        hex->setMinimumWidth(40);
        hex->field().onCommit = [this, index](const QString& text) {
            if (const auto c = RGBA::fromHex(text.toStdString())) {
                write(Phase::commit, [index, c](Paint& p) {
                    if (std::size_t(index) < p.stops.size()) {
                        GradientStop& s = p.stops[std::size_t(index)];
                        s.color = {c->r, c->g, c->b, s.color.a};
                        s.variable = std::nullopt;
                    }
                });
            }
        };
        h->addWidget(hex, 1);
        auto* opacity = new NumberField({.unit = QStringLiteral("%"),
                                         .range = {0, 100},
                                         .step = 1,
                                         .precision = 0,
                                         .placeholder = QStringLiteral("Mixed"),
                                         .help = QStringLiteral("Opacity"),
                                         .onEdit =
                                             [this, index](const NumberEdit& e) {
                                                 write(e.phase, [index, e](Paint& p) {
                                                     if (std::size_t(index) < p.stops.size()) {
                                                         GradientStop& s = p.stops[std::size_t(index)];
                                                         s.color.a =
                                                             std::clamp(e(s.color.a * 100) / 100, 0.0, 1.0);
                                                         s.variable = std::nullopt;
                                                     }
                                                 });
                                             }},
                                        row);
        opacity->setObjectName(QStringLiteral("opacity"));
        opacity->setFixedWidth(48);
        h->addWidget(opacity);
        auto* remove = new IconButton({.symbol = QStringLiteral("minus-large"),
                                       .help = QStringLiteral("Remove stop"),
                                       .size = 24,
                                       .isEnabled = paint.stops.size() > 2,
                                       .action = [this, index] { removeStop(index); }},
                                      row);
        remove->setObjectName(QStringLiteral("remove"));
        h->addWidget(remove);
        stopsLayout_->addWidget(row);
        stopRows_.push_back(row);
    }
}

void PaintEditor::updateStops(const Paint& paint) {
    const int selected = PaintEdits::clampedStop(selectedStop_, paint.stops.size());
    bar_->setStops(paint.stops, selected);
    for (std::size_t i = 0; i < stopRows_.size(); ++i) {
        const int index = stopOrder_[i];
        const GradientStop& stop = paint.stops[std::size_t(index)];
        auto* row = static_cast<StopRow*>(stopRows_[i]);
        row->selected = index == selected;
        row->update();
        row->findChild<NumberField*>(QStringLiteral("position"))->setValue(std::round(stop.position * 100));
        row->findChild<NumberField*>(QStringLiteral("opacity"))->setValue(std::round(stop.color.a * 100));
        row->findChild<TextInput*>(QStringLiteral("hex"))->setText(QString::fromStdString(stop.color.hex()));
        auto* chip = static_cast<ChipButton*>(row->findChild<ClickArea*>(QStringLiteral("swatch")));
        chip->setPaint(Paint::solid(stop.color.withAlpha(1), 1));
        chip->active = stopColorOpen_ == index;
    }
    if (stopColorControls_ && stopColorOpen_ && std::size_t(*stopColorOpen_) < paint.stops.size()) {
        stopColorControls_->setColor(paint.stops[std::size_t(*stopColorOpen_)].color);
    }
}

void PaintEditor::openStopColor(int index) {
    selectStop(index);
    if (stopColorOpen_ == index) {
        stopColorOpen_.reset();
        if (stopColorHost_) {
            stopColorHost_->setPresented(false);
        }
        refresh();
        return;
    }
    stopColorOpen_ = index;
    QWidget* anchor = stopRow(index);
    if (!overlays_ || !anchor) {
        refresh();
        return;
    }
    delete stopColorHost_;
    stopColorHost_ = new OverlayHost(*overlays_, *anchor, width, OverlayPlacement::leftOfColumn);
    stopColorHost_->onPresentedChanged = [this](bool presented) {
        if (!presented) {
            stopColorOpen_.reset();
            refresh();
        }
    };
    stopColorHost_->content = [this, index]() -> std::unique_ptr<QWidget> {
        auto content = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(content.get());
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);
        column->addWidget(new OverlayHeader(QStringLiteral("Stop color")));
        const auto paint = options_.access.get();
        const RGBA c = paint && std::size_t(index) < paint->stops.size()
                           ? paint->stops[std::size_t(index)].color
                           : RGBA::black();
        auto* controls = new ColorControls(
            menus_, editor_.clock(), sampler_,
            {.color = c, .showsAlpha = true, .onChange = [this, index](RGBA next, Phase phase) {
                 write(phase, [index, next](Paint& p) {
                     if (std::size_t(index) < p.stops.size()) {
                         p.stops[std::size_t(index)].color = next;
                         p.stops[std::size_t(index)].variable = std::nullopt;
                     }
                 });
             }});
        auto* padded = new QWidget;
        auto* pad = new QVBoxLayout(padded);
        pad->setContentsMargins(16, 16, 16, 0);
        pad->addWidget(controls);
        column->addWidget(padded);
        stopColorControls_ = controls;
        return content;
    };
    stopColorHost_->setPresented(true);
    refresh();
}

void PaintEditor::refresh() {
    const std::optional<Paint> paint = options_.access.get();
    Page page = Page::missing;
    if (paint) {
        page = paint->kind == PaintKind::solid ? Page::solid
               : isGradient(paint->kind)       ? Page::gradient
                                               : Page::image;
    }
    page_ = page;
    if (tokensPage_) {
        // The list follows the document: a pick moves the check, a token made elsewhere appears.
        tokensPage_->setItems(tokenItems());
        tokensPage_->setVisible(tab_ == Tab::libraries && page != Page::missing);
        body_->setVisible(tab_ == Tab::custom || page == Page::missing);
    }
    missing_->setVisible(page == Page::missing);
    if (typeRow_) {
        typeRow_->setVisible(page != Page::missing);
    }
    solidPage_->setVisible(page == Page::solid);
    gradientPage_->setVisible(page == Page::gradient);
    image_->setVisible(page == Page::image);
    swatches_->setVisible(!documentColors_.empty() && (page == Page::solid || page == Page::gradient));
    if (!paint) {
        return;
    }
    if (typeRow_) {
        kindToggles_[0]->setSelected(paint->kind == PaintKind::solid);
        kindToggles_[1]->setSelected(isGradient(paint->kind));
        kindToggles_[2]->setSelected(paint->kind == PaintKind::image);
        blend_->button().setToolTip(QStringLiteral("Blend mode: ") + qstr(displayName(paint->blendMode)));
    }
    switch (page) {
    case Page::solid: {
        tokenRow_->setVisible(paint->colorVariable.has_value());
        if (paint->colorVariable) {
            const auto& vars = editor_.document().variables.get();
            const auto it = vars.find(*paint->colorVariable);
            tokenName_->setText(it == vars.end() ? QStringLiteral("Token")
                                                 : SlashName::leaf(QString::fromStdString(it->second.name)));
            tokenName_->setToolTip(
                it == vars.end() ? QString() : QString::fromStdString(it->second.name).toHtmlEscaped());
        }
        solidControls_->setColor(paint->color);
        break;
    }
    case Page::gradient: {
        // The selected stop stays inside the list when stops vanish (undo, a peer, removal), so every
        // control that addresses it acts on the stop the list shows as selected.
        selectedStop_ = PaintEdits::clampedStop(selectedStop_, paint->stops.size());
        gradientKind_->setOptions({.title = gradientTitle(paint->kind),
                                   .options = gradientKind_->options().options,
                                   .selection = paint->kind,
                                   .onSelect = [this](PaintKind k) {
                                       if (const auto p = options_.access.get(); p && p->kind != k) {
                                           write(Phase::commit,
                                                 [k](Paint& paint) { PaintEdits::setKind(paint, k); });
                                       }
                                   }});
        if (PaintEdits::displayOrder(paint->stops) != stopOrder_ || stopRows_.size() != paint->stops.size()) {
            rebuildStops(*paint);
        } else {
            for (QWidget* row : stopRows_) {
                auto* remove = row->findChild<IconButton*>(QStringLiteral("remove"));
                IconButton::Options o = remove->options();
                o.isEnabled = paint->stops.size() > 2;
                remove->setOptions(std::move(o));
            }
        }
        updateStops(*paint);
        break;
    }
    case Page::image:
        image_->setPaint(*paint);
        break;
    case Page::missing:
        break;
    }
    updateGeometry();
    adjustSize();
}

void PaintEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusChecked_) {
        return;
    }
    focusChecked_ = true;
    // Opening the editor never leaves one of its text fields (hex, position, opacity) holding the
    // keyboard: the person clicks a field to type. The search field of the Tokens tab keeps it.
    editor_.clock().schedule(0, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus) && !(tokensPage_ && tokensPage_->isAncestorOf(focus))) {
            focus->clearFocus();
        }
    });
}

QSize PaintEditor::sizeHint() const {
    return {width, QWidget::sizeHint().height()};
}

} // namespace pelto
