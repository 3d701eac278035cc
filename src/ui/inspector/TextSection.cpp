#include "ui/inspector/TextSection.h"

#include "core/document/styles/Styles.h"
#include "core/model/BindingKey.h"
#include "core/model/VariableValue.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TokenTabs.h"
#include "ui/controls/VariableBinding.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/foundation/Sym.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/StyleButton.h"
#include "ui/inspector/TypeDetails.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace textsection {

QString trimmedLower(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t')) {
        ++first;
    }
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) {
        --last;
    }
    return text.mid(first, last - first).toLower();
}

std::string keyOf(std::string_view key) {
    return std::string(key);
}

EditPhase phaseOf(NumberEdit::Phase phase) {
    return phase == NumberEdit::Phase::live ? EditPhase::live : EditPhase::commit;
}

} // namespace textsection

// ---- Parsers and texts

std::optional<LineHeight> TextSection::parseLineHeight(const QString& text, const LineHeight& current) {
    const QString t = textsection::trimmedLower(text);
    if (t.isEmpty() || t == u"auto" || t == u"a") {
        return LineHeight::auto_;
    }
    const bool percent = t.endsWith(u'%');
    const std::optional<NumberExpression::Result> parsed =
        percent ? NumberExpression::parse(t.chopped(1), QString()) : NumberExpression::parse(t, QStringLiteral("px"));
    if (!parsed) {
        return std::nullopt;
    }
    const double value = parsed->resolve(current.value);
    if (!std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return LineHeight(percent ? LineHeightUnit::percent : LineHeightUnit::pixels, value);
}

std::optional<LetterSpacing> TextSection::parseLetterSpacing(const QString& text, const LetterSpacing& current) {
    QString t = textsection::trimmedLower(text);
    LetterSpacingUnit unit = current.unit;
    if (t.endsWith(u'%')) {
        t.chop(1);
        unit = LetterSpacingUnit::percent;
    } else if (t.endsWith(QStringLiteral("px"))) {
        t.chop(2);
        unit = LetterSpacingUnit::pixels;
    }
    const std::optional<NumberExpression::Result> parsed = NumberExpression::parse(t, QString());
    if (!parsed) {
        return std::nullopt;
    }
    const double value = parsed->resolve(current.value);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    LetterSpacing out;
    out.unit = unit;
    out.value = value;
    return out;
}

QString TextSection::lineHeightText(const Mixed<LineHeight>& m) {
    if (!m.value()) {
        return {};
    }
    switch (m.value()->unit) {
    case LineHeightUnit::auto_:
        return QStringLiteral("Auto");
    case LineHeightUnit::pixels:
        return NumberExpression::format(m.value()->value, 2);
    case LineHeightUnit::percent:
        return NumberExpression::format(m.value()->value, 2) + u'%';
    }
    return {};
}

QString TextSection::letterSpacingText(const Mixed<LetterSpacing>& m) {
    if (!m.value()) {
        return {};
    }
    return NumberExpression::format(m.value()->value, 2) +
           (m.value()->unit == LetterSpacingUnit::pixels ? QStringLiteral("px") : QStringLiteral("%"));
}

LineHeight TextSection::steppedLineHeight(const TextStyle& style, double d) {
    LineHeight out = style.lineHeight;
    double base = out.value;
    if (out.unit == LineHeightUnit::auto_) {
        out.unit = LineHeightUnit::pixels;
        base = std::round(style.fontSize * 1.2);
    }
    out.value = base + d >= 0 ? base + d : 0;
    return out;
}

LetterSpacing TextSection::steppedLetterSpacing(const LetterSpacing& current, double d) {
    LetterSpacing out = current;
    out.value += current.unit == LetterSpacingUnit::percent ? d : d * 0.1;
    return out;
}

// ---- Edits

void TextSection::clearBindings(Editor& editor, std::initializer_list<std::string_view> keys) {
    const std::vector<NodeID> targets = textTargets(editor);
    std::vector<NodeID> carrying;
    for (NodeID id : targets) {
        const Node* node = editor.document().find(id);
        if (!node) {
            continue;
        }
        for (std::string_view key : keys) {
            if (node->bindings->count(textsection::keyOf(key)) > 0) {
                carrying.push_back(id);
                break;
            }
        }
    }
    if (carrying.empty()) {
        return;
    }
    const std::vector<std::string> names(keys.begin(), keys.end());
    editor.edit([&carrying, &names](Document& d) {
        for (NodeID id : carrying) {
            d.mutate(id, [&names](Node& n) {
                for (const std::string& key : names) {
                    if (n.bindings->count(key) > 0) {
                        n.bindings.write().erase(key);
                    }
                }
            });
        }
    });
}

void TextSection::pickFamily(Editor& editor, const QString& family) {
    clearBindings(editor, {BindKey::fontFamily});
    const std::string f = family.toStdString();
    applyText(editor, "Font family", EditPhase::commit, true, [&f, &family](TextStyle& s) {
        s.fontFamily = f;
        s.fontStyle = Fonts::styleForFamily(Fonts::styles(family), QString::fromStdString(s.fontStyle)).toStdString();
    });
}

void TextSection::pickFamilyAndStyle(Editor& editor, const QString& family, const QString& style) {
    clearBindings(editor, {BindKey::fontFamily, BindKey::fontStyle, BindKey::fontWeight});
    const std::string f = family.toStdString();
    const std::string t = style.toStdString();
    applyText(editor, "Font", EditPhase::commit, true, [&f, &t](TextStyle& s) {
        s.fontFamily = f;
        s.fontStyle = t;
    });
}

void TextSection::pickStyle(Editor& editor, const QString& style) {
    clearBindings(editor, {BindKey::fontStyle, BindKey::fontWeight});
    const std::string t = style.toStdString();
    applyText(editor, "Font style", EditPhase::commit, true, [&t](TextStyle& s) { s.fontStyle = t; });
}

void TextSection::editSize(Editor& editor, const NumberEdit& edit) {
    clearBindings(editor, {BindKey::fontSize});
    applyText(editor, "Font size", textsection::phaseOf(edit.phase), true, [&edit](TextStyle& s) {
        const double size = edit(s.fontSize);
        s.fontSize = std::isnan(size) ? 1 : std::max(size, 1.0);
    });
}

void TextSection::commitLineHeight(Editor& editor, const Mixed<LineHeight>& shown, const QString& text) {
    if (!parseLineHeight(text, shown.value().value_or(LineHeight::auto_))) {
        return;
    }
    clearBindings(editor, {BindKey::lineHeight});
    applyText(editor, "Line height", EditPhase::commit, true, [&text](TextStyle& s) {
        if (const std::optional<LineHeight> parsed = parseLineHeight(text, s.lineHeight)) {
            s.lineHeight = *parsed;
        }
    });
}

void TextSection::stepLineHeight(Editor& editor, double d) {
    clearBindings(editor, {BindKey::lineHeight});
    applyText(editor, "Line height", EditPhase::commit, true,
              [d](TextStyle& s) { s.lineHeight = steppedLineHeight(s, d); });
}

void TextSection::commitLetterSpacing(Editor& editor, const Mixed<LetterSpacing>& shown, const QString& text) {
    LetterSpacing nothing;
    nothing.unit = LetterSpacingUnit::percent;
    nothing.value = 0;
    if (!parseLetterSpacing(text, shown.value().value_or(nothing))) {
        return;
    }
    clearBindings(editor, {BindKey::letterSpacing});
    applyText(editor, "Letter spacing", EditPhase::commit, true, [&text](TextStyle& s) {
        if (const std::optional<LetterSpacing> parsed = parseLetterSpacing(text, s.letterSpacing)) {
            s.letterSpacing = *parsed;
        }
    });
}

void TextSection::stepLetterSpacing(Editor& editor, double d) {
    clearBindings(editor, {BindKey::letterSpacing});
    applyText(editor, "Letter spacing", EditPhase::commit, true,
              [d](TextStyle& s) { s.letterSpacing = steppedLetterSpacing(s.letterSpacing, d); });
}

void TextSection::alignH(Editor& editor, TextAlignH value) {
    applyTextData(editor, "Text alignment", EditPhase::commit, [value](TextData& t) { t.alignH = value; });
}

void TextSection::alignV(Editor& editor, TextAlignV value) {
    applyTextData(editor, "Text alignment", EditPhase::commit, [value](TextData& t) { t.alignV = value; });
}

void TextSection::setAutoResize(Editor& editor, TextAutoResize mode) {
    const std::vector<NodeID> targets = textTargets(editor);
    if (targets.empty()) {
        return;
    }
    editor.update("Text resizing", targets, [mode](Node& n) {
        if (n.text) {
            n.text->write().autoResize = mode;
        }
        const auto unbind = [&n](std::string_view key) {
            if (n.bindings->count(std::string(key)) > 0) {
                n.bindings.write().erase(std::string(key));
            }
        };
        switch (mode) {
        case TextAutoResize::none:
            if (n.sizingH == SizingMode::hug) {
                n.sizingH = SizingMode::fixed;
            }
            if (n.sizingV == SizingMode::hug) {
                n.sizingV = SizingMode::fixed;
            }
            break;
        case TextAutoResize::widthAndHeight:
            unbind(BindKey::width);
            unbind(BindKey::height);
            n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
            break;
        case TextAutoResize::height:
            unbind(BindKey::height);
            if (n.sizingH == SizingMode::hug) {
                n.sizingH = SizingMode::fixed;
            }
            n.sizingV = SizingMode::hug;
            break;
        }
    });
}

// ---- Value field

TextValueField::TextValueField(MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                               QWidget* parent)
    : QWidget(parent), menus_(menus), overlays_(overlays) {
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    text_ = new FieldTextField(this);
    text_->onFocus = [this](bool focused) {
        focused_ = focused;
        update();
    };
    tokenButton_ = new PlainIconButton(QString::fromUtf8(Sym::chevronDown.data(), qsizetype(Sym::chevronDown.size())),
                                       DS::Icon::xs().size(), tokenButtonWidth, QStringLiteral("Apply token"), this);
    tokenButton_->setFixedSize(tokenButtonWidth, fieldHeight);
    host_ = new OverlayHost(overlays_, *this, 240, OverlayPlacement::leftOfColumn);
    host_->content = [this]() -> std::unique_ptr<QWidget> {
        if (!options_.bind) {
            return std::make_unique<QWidget>();
        }
        auto tabs = std::make_unique<TokenTabs>(std::nullopt, *options_.bind, nullptr,
                                                [this] { setTokensOpen(false); });
        tabs_ = tabs.get();
        return tabs;
    };
    connect(tokenButton_, &QAbstractButton::clicked, this, [this] { setTokensOpen(!tokensOpen()); });
    setOptions(std::move(options));
}

TextValueField::~TextValueField() {
    text_->detach();
}

TokenTabs* TextValueField::tokenTabs() const {
    return tabs_;
}

void TextValueField::setOptions(Options options) {
    options_ = std::move(options);
    setToolTip(plainToolTip(options_.help));
    text_->setPlaceholderText(options_.placeholder);
    text_->setModelText(options_.text);
    text_->setToolTip(plainToolTip(options_.help));
    text_->onCommit = [this](const QString& typed) {
        if (options_.onCommit) {
            const auto commit = options_.onCommit;
            commit(typed);
        }
    };
    if (options_.onStep) {
        text_->onStep = [this](double d, const QString&) -> std::optional<QString> {
            if (options_.onStep) {
                const auto step = options_.onStep;
                step(d);
            }
            return std::nullopt; // the next record brings the new value
        };
    } else {
        text_->onStep = nullptr;
    }
    text_->setVisible(tokenText().isEmpty());
    tokenButton_->setVisible(tokenButtonShown());
    if (options_.bind && !area_) {
        area_ = new VariableBinding::Area(menus_, overlays_, *this, options_.bind);
        area_->cover(*text_);
    } else if (area_) {
        area_->setBinding(options_.bind);
    }
    if (tabs_ && options_.bind) {
        tabs_->setBinding(*options_.bind);
    }
    relayout();
    update();
}

FieldTextField* TextValueField::textField() const {
    return tokenText().isEmpty() ? text_ : nullptr;
}

QString TextValueField::tokenText() const {
    if (options_.bind && options_.bind->name) {
        return FieldBinding::shortName(QString::fromStdString(*options_.bind->name));
    }
    return {};
}

bool TextValueField::tokenButtonShown() const {
    return options_.bind && (options_.bind->name || !VariableBinding::items(*options_.bind).empty());
}

bool TextValueField::tokensOpen() const {
    return host_->isPresented();
}

void TextValueField::setTokensOpen(bool open) {
    host_->setPresented(open && options_.bind.has_value());
}

void TextValueField::relayout() {
    const bool button = tokenButtonShown();
    const int right = button ? tokenButtonWidth : 4;
    text_->setGeometry(8, 0, std::max(0, width() - 8 - right), height());
    tokenButton_->move(width() - tokenButtonWidth, 0);
}

void TextValueField::resizeEvent(QResizeEvent*) {
    relayout();
}

void TextValueField::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !tokenText().isEmpty()) {
        setTokensOpen(true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TextValueField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 8, tokenColor(DS::Color::field, *this));
    if (focused_) {
        strokeRoundedInside(p, QRectF(rect()), 8, 1, tokenColor(DS::Color::accent, *this));
    }
    const QString token = tokenText();
    if (!token.isEmpty()) {
        const QFont font = DS::Font::body().font();
        p.setFont(font);
        p.setPen(tokenColor(DS::Color::component, *this));
        const int right = tokenButtonShown() ? tokenButtonWidth : 4;
        const QRect textRect(8, 0, std::max(0, width() - 8 - right), height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(token, Qt::ElideRight, textRect.width()));
    }
}

// ---- Section

TextSection::TextSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    section_ = new InspectorSection({.title = QStringLiteral("Typography")}, [this] { return build(); }, {}, this);
    column->addWidget(section_);
    StyleButton::install(*section_, SectionContext{editor_, menus_, overlays_}, StyleSlot::text);
    refresh();
}

TextSection::~TextSection() {
    if (detailsHost_) {
        detailsHost_->setPresented(false);
    }
}

TypeDetails* TextSection::typeDetails() const {
    return typeDetails_;
}

bool TextSection::detailsOpen() const {
    return detailsHost_ && detailsHost_->isPresented();
}

QWidget* TextSection::build() {
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    Editor& editor = editor_;

    family_ = new FontFamilyField(editor_, menus_, overlays_, {});
    family_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(new FullRow(family_));

    style_ = new FontStyleField(editor_, overlays_, {});
    style_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    size_ = new FontSizeField(menus_, overlays_, {});
    size_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(new Row2({std::nullopt, std::nullopt}, style_, size_));

    lineHeight_ = new TextValueField(menus_, overlays_, {});
    letterSpacing_ = new TextValueField(menus_, overlays_, {});
    rows->addWidget(new Row2({QStringLiteral("Line height"), QStringLiteral("Letter spacing")}, lineHeight_,
                             letterSpacing_));

    alignH_ = new SegmentedIcons<TextAlignH>(
        {{TextAlignH::left, QStringLiteral("alignment-left"), QStringLiteral("Align left")},
         {TextAlignH::center, QStringLiteral("alignment-center"), QStringLiteral("Align centre")},
         {TextAlignH::right, QStringLiteral("alignment-right"), QStringLiteral("Align right")}},
        std::nullopt, [&editor](TextAlignH v) { alignH(editor, v); });
    alignH_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    alignV_ = new SegmentedIcons<TextAlignV>(
        {{TextAlignV::top, QStringLiteral("layout-align-top"), QStringLiteral("Align top")},
         {TextAlignV::center, QStringLiteral("align-vertical-center"), QStringLiteral("Align middle")},
         {TextAlignV::bottom, QStringLiteral("layout-align-bottom"), QStringLiteral("Align bottom")}},
        std::nullopt, [&editor](TextAlignV v) { alignV(editor, v); });
    alignV_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    details_ = new IconButton({.symbol = QStringLiteral("settings-slider-hor"),
                               .help = QStringLiteral("Type settings"),
                               .size = 32,
                               .action =
                                   [this] {
                                       detailsHost_->setPresented(!detailsHost_->isPresented());
                                       refresh();
                                   }});
    detailsHost_ = new OverlayHost(overlays_, *details_, 240, OverlayPlacement::leftOfColumn);
    detailsHost_->content = [this]() -> std::unique_ptr<QWidget> {
        auto body = std::make_unique<TypeDetails>(editor_, menus_, overlays_, s_);
        typeDetails_ = body.get();
        return body;
    };
    detailsHost_->onPresentedChanged = [this](bool) { refresh(); };
    rows->addWidget(new Row2({QStringLiteral("Alignment"), std::nullopt}, alignH_, alignV_, details_));
    return content;
}

void TextSection::setRecord(const DesignSnapshot::Text& s) {
    s_ = s;
    if (StyleButton* styles = StyleButton::of(*section_)) {
        styles->setCurrent(s_.style);
    }
    refresh();
    if (typeDetails_ && detailsOpen()) {
        typeDetails_->setRecord(s_);
    }
}

void TextSection::refresh() {
    section_->setOptions({.title = s_.editingRange ? QStringLiteral("Typography (selected text)")
                                                   : QStringLiteral("Typography")});
    if (!family_) {
        return;
    }
    Editor& editor = editor_;
    const auto qstr = [](const std::string& s) { return QString::fromStdString(s); };
    const std::optional<QString> family = s_.family.value() ? std::optional(qstr(*s_.family.value())) : std::nullopt;
    const std::optional<QString> style =
        s_.fontStyle.value() ? std::optional(qstr(*s_.fontStyle.value())) : std::nullopt;
    family_->setOptions({.family = family,
                         .bound = s_.bound,
                         .tokens = true,
                         .onPickStyle = [&editor](const QString& f, const QString& t) { pickFamilyAndStyle(editor, f, t); },
                         .placement = OverlayPlacement::leftOfColumn,
                         .onPick = [&editor](const QString& f) { pickFamily(editor, f); }});
    style_->setOptions({.family = family,
                        .style = style,
                        .bound = s_.bound,
                        .onPick = [&editor](const QString& t) { pickStyle(editor, t); }});
    size_->setOptions({.value = s_.size.value(),
                       .bind = FieldBinding(editor_, textsection::keyOf(BindKey::fontSize), s_.bound, VariableType::number),
                       .onEdit = [&editor](const NumberEdit& e) { editSize(editor, e); }});
    const Mixed<LineHeight> lh = s_.lineHeight;
    lineHeight_->setOptions({
        .text = lineHeightText(lh),
        .placeholder = lh.isMixed() ? QStringLiteral("Mixed") : QStringLiteral("Auto"),
        .help = QStringLiteral("Line height (Auto, px or %)"),
        .bind = FieldBinding(editor_, textsection::keyOf(BindKey::lineHeight), s_.bound, VariableType::number),
        .onCommit = [&editor, lh](const QString& t) { commitLineHeight(editor, lh, t); },
        .onStep = [&editor](double d) { stepLineHeight(editor, d); },
    });
    const Mixed<LetterSpacing> ls = s_.letterSpacing;
    letterSpacing_->setOptions({
        .text = letterSpacingText(ls),
        .placeholder = QStringLiteral("Mixed"),
        .help = QStringLiteral("Letter spacing (px or %)"),
        .bind = FieldBinding(editor_, textsection::keyOf(BindKey::letterSpacing), s_.bound, VariableType::number),
        .onCommit = [&editor, ls](const QString& t) { commitLetterSpacing(editor, ls, t); },
        .onStep = [&editor](double d) { stepLetterSpacing(editor, d); },
    });
    std::optional<TextAlignH> h = s_.alignH.value();
    if (h == TextAlignH::justified) {
        h.reset(); // offered by the type settings only
    }
    alignH_->setSelection(h);
    alignV_->setSelection(s_.alignV.value());
    IconButton::Options detailsOptions = details_->options();
    detailsOptions.highlight = detailsOpen();
    details_->setOptions(std::move(detailsOptions));
}

} // namespace pelto
