#include "ui/controls/FontFields.h"

#include "core/model/BindingKey.h"
#include "core/model/VariableValue.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/TokenTabs.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QFontMetrics>
#include <QPainter>

namespace pelto {
namespace {

QString fontFieldsSym(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string fontFieldsKey(std::string_view key) {
    return std::string(key);
}

} // namespace

// ---- Button

FontFieldButton::FontFieldButton(OverlayManager& overlays, OverlayPlacement placement, const QString& help,
                                 QWidget* parent)
    : ClickArea(parent), host_(new OverlayHost(overlays, *this, overlayWidth, placement)) {
    setFixedHeight(fieldHeight);
    setToolTip(help);
    setCursor(Qt::ArrowCursor);
    host_->onPresentedChanged = [this](bool) { update(); };
}

bool FontFieldButton::isOpen() const {
    return host_->isPresented();
}

void FontFieldButton::setOpen(bool open) {
    if (open != host_->isPresented()) {
        host_->setPresented(open);
        update();
    }
}

void FontFieldButton::setLabel(const QString& text, bool token) {
    if (text != text_ || token != token_) {
        text_ = text;
        token_ = token;
        update();
    }
}

void FontFieldButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(DS::Opacity::disabled);
    }
    fillRounded(p, QRectF(rect()), 8, tokenColor(isOpen() ? DS::Color::fieldHover : DS::Color::field, *this));
    const QFont font = DS::Font::body().font();
    p.setFont(font);
    p.setPen(tokenColor(token_ ? DS::Color::component : DS::Color::text, *this));
    const double chevronSize = DS::Icon::xs().size();
    const QRectF textRect(8, 0, width() - 16 - chevronSize - 4, height());
    const QString shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, int(textRect.width()));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    paintIconAt(p, Sym::chevronDown, chevronSize, QPointF(width() - 8 - chevronSize / 2, height() / 2.0),
                tokenColor(DS::Color::textSecondary, *this));
}

void FontFieldButton::clicked() {
    setOpen(!isOpen());
}

// ---- Family

FontFamilyField::FontFamilyField(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                                 Options options, QWidget* parent)
    : FontFieldButton(overlays, options.placement, QStringLiteral("Font family"), parent), editor_(editor),
      menus_(menus), options_(std::move(options)) {
    host().content = [this]() -> std::unique_ptr<QWidget> {
        if (!options_.tokens) {
            return fontList(QStringLiteral("Fonts"));
        }
        auto tabs = std::make_unique<TokenTabs>(
            QStringLiteral("Fonts"), binding(), [this] { return fontList(std::nullopt); },
            [this] { setOpen(false); });
        tabs_ = tabs.get();
        return tabs;
    };
    refresh();
}

FontFamilyField::~FontFamilyField() = default;

TokenTabs* FontFamilyField::tokenTabs() const {
    return tabs_;
}

FontPicker* FontFamilyField::picker() const {
    return picker_;
}

FieldBinding FontFamilyField::binding() const {
    return FieldBinding(editor_, fontFieldsKey(BindKey::fontFamily), options_.bound, VariableType::string);
}

void FontFamilyField::setOptions(Options options) {
    options_ = std::move(options);
    refresh();
    if (tabs_ && isOpen()) {
        tabs_->setBinding(binding());
    }
}

void FontFamilyField::refresh() {
    const FieldBinding bind = binding();
    if (options_.tokens && bind.name) {
        setLabel(FieldBinding::shortName(QString::fromStdString(*bind.name)), true);
    } else {
        setLabel(options_.family.value_or(QStringLiteral("Mixed")), false);
    }
}

std::unique_ptr<QWidget> FontFamilyField::fontList(std::optional<QString> header) {
    FontPicker::Options o{
        .current = options_.family,
        .title = header.value_or(QStringLiteral("Fonts")),
        .showsHeader = header.has_value(),
        .families = Fonts::families(),
        .onPick =
            [this](const QString& family) {
                setOpen(false);
                if (options_.onPick) {
                    const auto pick = options_.onPick;
                    pick(family);
                }
            },
        .close = [this] { setOpen(false); },
    };
    if (options_.onPickStyle) {
        o.onPickStyle = [this](const QString& family, const QString& style) {
            setOpen(false);
            if (options_.onPickStyle) {
                const auto pick = options_.onPickStyle;
                pick(family, style);
            }
        };
    }
    auto picker = std::make_unique<FontPicker>(menus_, std::move(o));
    picker->setFixedWidth(overlayWidth);
    picker_ = picker.get();
    return picker;
}

// ---- Style

FontStyleField::FontStyleField(Editor& editor, OverlayManager& overlays, Options options, QWidget* parent)
    : FontFieldButton(overlays, OverlayPlacement::leftOfColumn, QStringLiteral("Font style"), parent),
      editor_(editor), options_(std::move(options)) {
    host().content = [this]() -> std::unique_ptr<QWidget> {
        auto tabs = std::make_unique<TokenTabs>(
            QStringLiteral("Weights"), binding(),
            [this]() -> std::unique_ptr<QWidget> {
                return std::make_unique<PickList>(PickList::Options{
                    .title = QStringLiteral("Search weights"),
                    .items = items(options_.family, options_.style),
                    .emptyText = QStringLiteral("No weights"),
                    .onPick =
                        [this](const QString& id) {
                            setOpen(false);
                            if (options_.onPick) {
                                const auto pick = options_.onPick;
                                pick(id);
                            }
                        },
                });
            },
            [this] { setOpen(false); });
        tabs_ = tabs.get();
        return tabs;
    };
    refresh();
}

FontStyleField::~FontStyleField() = default;

TokenTabs* FontStyleField::tokenTabs() const {
    return tabs_;
}

FieldBinding FontStyleField::binding() const {
    return FieldBinding(editor_, fontFieldsKey(BindKey::fontWeight), options_.bound, VariableType::number);
}

void FontStyleField::setOptions(Options options) {
    options_ = std::move(options);
    refresh();
    if (tabs_ && isOpen()) {
        tabs_->setBinding(binding());
    }
}

void FontStyleField::refresh() {
    setEnabled(options_.family.has_value());
    if (!options_.family && isOpen()) {
        setOpen(false);
    }
    const FieldBinding bind = binding();
    if (bind.name) {
        setLabel(FieldBinding::shortName(QString::fromStdString(*bind.name)), true);
    } else {
        setLabel(options_.style.value_or(QStringLiteral("Mixed")), false);
    }
}

std::vector<PickItem> FontStyleField::items(const std::optional<QString>& family,
                                            const std::optional<QString>& style) {
    std::vector<PickItem> out;
    for (const QString& name : Fonts::styles(family.value_or(QString()))) {
        out.push_back(PickItem{.id = name, .title = name, .isSelected = style && *style == name});
    }
    return out;
}

// ---- Size

FontSizeField::FontSizeField(MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                             QWidget* parent)
    : QWidget(parent), menus_(menus), overlays_(overlays), options_(std::move(options)) {
    field_ = new NumberField({}, this);
    chevron_ = new PlainIconButton(fontFieldsSym(Sym::chevronDown), DS::Icon::xs().size(),
                                   NumberField::tokenButtonWidth, QStringLiteral("Sizes and tokens"));
    chevron_->setFixedSize(NumberField::tokenButtonWidth, NumberField::height);
    host_ = new OverlayHost(overlays_, *chevron_, FontFieldButton::overlayWidth, OverlayPlacement::leftOfColumn);
    host_->content = [this]() -> std::unique_ptr<QWidget> {
        if (!options_.bind) {
            return makeSizeList();
        }
        auto tabs = std::make_unique<TokenTabs>(
            QStringLiteral("Sizes"), *options_.bind, [this] { return makeSizeList(); },
            [this] { host_->setPresented(false); });
        tabs_ = tabs.get();
        return tabs;
    };
    QObject::connect(chevron_, &QAbstractButton::clicked, this,
                     [this] { host_->setPresented(!host_->isPresented()); });
    field_->setTrailing(chevron_);
    setFixedHeight(NumberField::height);
    setOptions(options_);
}

FontSizeField::~FontSizeField() = default;

TokenTabs* FontSizeField::tokenTabs() const {
    return tabs_;
}

PickList* FontSizeField::sizeList() const {
    return list_;
}

bool FontSizeField::isOpen() const {
    return host_->isPresented();
}

void FontSizeField::setOptions(Options options) {
    options_ = std::move(options);
    NumberField::Options o{
        .value = options_.value,
        .unit = QString(),
        .range = {1, 2000},
        .step = 1,
        .precision = 2,
        .placeholder = QStringLiteral("Mixed"),
        .help = QStringLiteral("Font size"),
        .isEnabled = true,
        .bind = options_.bind,
        .menus = &menus_,
        .overlays = &overlays_,
        .boxed = true,
        .unitOutside = false,
        .onEdit = [this](const NumberEdit& edit) {
            if (options_.onEdit) {
                const auto onEdit = options_.onEdit;
                onEdit(edit);
            }
        },
    };
    if (options_.bind && options_.bind->name) {
        o.boundTo = QString::fromStdString(*options_.bind->name);
    }
    field_->setOptions(std::move(o));
    if (tabs_ && options_.bind && isOpen()) {
        tabs_->setBinding(*options_.bind);
    }
}

void FontSizeField::resizeEvent(QResizeEvent*) {
    field_->setGeometry(rect());
}

std::vector<PickItem> FontSizeField::items(std::optional<double> value) {
    std::vector<PickItem> out;
    for (double size : sizes) {
        const QString text = NumberExpression::format(size, 2);
        out.push_back(PickItem{.id = text, .title = text, .isSelected = value && *value == size});
    }
    return out;
}

std::optional<NumberEdit> FontSizeField::pickEdit(const QString& id) {
    bool ok = false;
    const double size = id.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return NumberEdit::to(NumberEdit::Phase::commit, size);
}

std::unique_ptr<QWidget> FontSizeField::makeSizeList() {
    auto list = std::make_unique<PickList>(PickList::Options{
        .title = QStringLiteral("Size"),
        .items = items(options_.value),
        .emptyText = QString(),
        .onPick = [this](const QString& id) { pick(id); },
    });
    list_ = list.get();
    return list;
}

void FontSizeField::pick(const QString& id) {
    host_->setPresented(false);
    if (const std::optional<NumberEdit> edit = pickEdit(id); edit && options_.onEdit) {
        const auto onEdit = options_.onEdit;
        onEdit(*edit);
    }
}

} // namespace pelto
