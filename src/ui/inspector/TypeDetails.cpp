#include "ui/inspector/TypeDetails.h"

#include "core/model/BindingKey.h"
#include "core/model/VariableValue.h"
#include "editor/Editor.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/TextSection.h"

#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace pelto {
namespace typedetails {

EditPhase phaseOf(NumberEdit::Phase phase) {
    return phase == NumberEdit::Phase::live ? EditPhase::live : EditPhase::commit;
}

QWidget* page(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    return w;
}

} // namespace typedetails

const std::array<std::pair<const char*, const char*>, 15> TypeDetails::features{{
    {"liga", "Standard ligatures"},
    {"dlig", "Discretionary ligatures"},
    {"calt", "Contextual alternates"},
    {"kern", "Kerning"},
    {"tnum", "Tabular numbers"},
    {"onum", "Old-style numbers"},
    {"frac", "Fractions"},
    {"zero", "Slashed zero"},
    {"sups", "Superscript"},
    {"subs", "Subscript"},
    {"ordn", "Ordinals"},
    {"case", "Case-sensitive forms"},
    {"ss01", "Stylistic set 1"},
    {"ss02", "Stylistic set 2"},
    {"ss03", "Stylistic set 3"},
}};

const std::set<std::string>& TypeDetails::defaultOn() {
    static const std::set<std::string> tags{"liga", "calt", "kern"};
    return tags;
}

const std::vector<MenuOption<TextCase>>& TypeDetails::caseOptions() {
    static const std::vector<MenuOption<TextCase>> options{
        {TextCase::original, QStringLiteral("As typed")},
        {TextCase::upper, QStringLiteral("Uppercase")},
        {TextCase::lower, QStringLiteral("Lowercase")},
        {TextCase::title, QStringLiteral("Title case")},
        {TextCase::smallCaps, QStringLiteral("Small caps")},
        {TextCase::smallCapsForced, QStringLiteral("Forced small caps")},
    };
    return options;
}

bool TypeDetails::featureOn(const std::map<std::string, bool>& stored, const std::string& tag) {
    if (const auto found = stored.find(tag); found != stored.end()) {
        return found->second;
    }
    return defaultOn().count(tag) > 0;
}

// ---- Edits

void TypeDetails::setDecoration(Editor& editor, TextDecoration value) {
    applyText(editor, "Text decoration", EditPhase::commit, true, [value](TextStyle& s) { s.decoration = value; });
}

void TypeDetails::setCase(Editor& editor, TextCase value) {
    applyText(editor, "Letter case", EditPhase::commit, true, [value](TextStyle& s) { s.textCase = value; });
}

void TypeDetails::setList(Editor& editor, ListType value) {
    applyTextData(editor, "List style", EditPhase::commit, [value](TextData& t) {
        std::size_t paragraphs = 1;
        for (char16_t c : t.characters) {
            if (c == u'\n') {
                ++paragraphs;
            }
        }
        while (t.lines.size() < paragraphs) {
            t.lines.push_back(TextLine{});
        }
        bool indented = false;
        for (TextLine& line : t.lines) {
            line.list = value;
            indented = indented || line.indent != 0;
        }
        if (value == ListType::none && !indented) {
            t.lines.clear();
        }
    });
}

void TypeDetails::editParagraphSpacing(Editor& editor, const NumberEdit& edit) {
    TextSection::clearBindings(editor, {BindKey::paragraphSpacing});
    applyTextData(editor, "Paragraph spacing", typedetails::phaseOf(edit.phase), [&edit](TextData& t) {
        const double v = edit(t.paragraphSpacing);
        t.paragraphSpacing = v < 0 ? 0 : v;
    });
}

void TypeDetails::editParagraphIndent(Editor& editor, const NumberEdit& edit) {
    applyTextData(editor, "Paragraph indent", typedetails::phaseOf(edit.phase), [&edit](TextData& t) {
        const double v = edit(t.paragraphIndent);
        t.paragraphIndent = v < 0 ? 0 : v;
    });
}

void TypeDetails::setTruncate(Editor& editor, bool value) {
    applyTextData(editor, "Truncate text", EditPhase::commit, [value](TextData& t) { t.truncate = value; });
}

void TypeDetails::editMaxLines(Editor& editor, const NumberEdit& edit) {
    applyTextData(editor, "Max lines", typedetails::phaseOf(edit.phase), [&edit](TextData& t) {
        const double v = std::round(edit(double(t.maxLines.value_or(0))));
        if (!(v >= 1)) {
            t.maxLines.reset();
            return;
        }
        t.maxLines = static_cast<std::int64_t>(std::min(v, 1e15));
        t.truncate = true;
    });
}

void TypeDetails::setFeature(Editor& editor, const std::string& tag, bool on) {
    const bool standard = defaultOn().count(tag) > 0;
    applyText(editor, "OpenType feature", EditPhase::commit, true, [&tag, on, standard](TextStyle& s) {
        if (on != standard) {
            s.features[tag] = on;
        } else {
            s.features.erase(tag);
        }
    });
}

// ---- View

TypeDetails::TypeDetails(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                         DesignSnapshot::Text s, QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays), s_(std::move(s)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto tabs = std::make_unique<OverlayTabs>(
        std::vector<std::pair<int, QString>>{{0, QStringLiteral("Basics")}, {1, QStringLiteral("Details")}}, 0);
    tabs_ = tabs.get();
    tabs_->onSelect = [this](int tab) { setTab(tab == 0 ? Tab::basics : Tab::details); };
    auto* header = new OverlayHeader(std::move(tabs), nullptr, this);
    QObject::connect(&header->closeButton(), &QAbstractButton::clicked, this,
                     [this] { OverlayChrome::closeOverlay(this); });
    column->addWidget(header);

    Editor& ed = editor_;
    basics_ = typedetails::page(this);
    auto* b = static_cast<QVBoxLayout*>(basics_->layout());
    const auto row = [b, this](const char* title, QWidget* control) {
        b->addWidget(new OverlayFormRow(QString::fromUtf8(title), 96, control, basics_));
    };
    align_ = new SegmentedIcons<TextAlignH>(
        {{TextAlignH::left, QStringLiteral("alignment-left"), QStringLiteral("Align left")},
         {TextAlignH::center, QStringLiteral("alignment-center"), QStringLiteral("Align centre")},
         {TextAlignH::right, QStringLiteral("alignment-right"), QStringLiteral("Align right")},
         {TextAlignH::justified, QStringLiteral("alignment-justify"), QStringLiteral("Justify")}},
        std::nullopt, [&ed](TextAlignH v) { TextSection::alignH(ed, v); });
    row("Alignment", align_);
    resize_ = new SegmentedIcons<TextAutoResize>(
        {{TextAutoResize::widthAndHeight, QStringLiteral("arrow-expand-hor"), QStringLiteral("Auto width")},
         {TextAutoResize::height, QStringLiteral("arrow-expand-ver"), QStringLiteral("Auto height")},
         {TextAutoResize::none, QStringLiteral("square-placeholder"), QStringLiteral("Fixed size")}},
        std::nullopt, [&ed](TextAutoResize v) { TextSection::setAutoResize(ed, v); });
    row("Resizing", resize_);
    decoration_ = new SegmentedIcons<TextDecoration>(
        {{TextDecoration::none, QStringLiteral("minus-large"), QStringLiteral("None")},
         {TextDecoration::underline, QStringLiteral("underline"), QStringLiteral("Underline")},
         {TextDecoration::strikethrough, QStringLiteral("strike-through"), QStringLiteral("Strikethrough")}},
        std::nullopt, [&ed](TextDecoration v) { setDecoration(ed, v); });
    row("Decoration", decoration_);
    case_ = new MenuField<TextCase>(menus_, {.options = caseOptions(), .onSelect = [&ed](TextCase v) { setCase(ed, v); }});
    row("Case", case_);
    list_ = new SegmentedIcons<ListType>(
        {{ListType::none, QStringLiteral("minus-large"), QStringLiteral("None")},
         {ListType::unordered, QStringLiteral("bullet-list"), QStringLiteral("Bulleted list")},
         {ListType::ordered, QStringLiteral("numbered-list"), QStringLiteral("Numbered list")}},
        std::nullopt, [&ed](ListType v) { setList(ed, v); });
    row("List style", list_);
    spacing_ = new NumberField({});
    row("Para. spacing", spacing_);
    indent_ = new NumberField({});
    row("Para. indent", indent_);
    truncate_ = new SegmentedIcons<bool>(
        {{false, QStringLiteral("minus-large"), QStringLiteral("Off")},
         {true, QStringLiteral("ellipsis.rectangle"), QStringLiteral("Truncate with an ellipsis")}},
        std::nullopt, [&ed](bool v) { setTruncate(ed, v); });
    row("Truncate text", truncate_);
    maxLines_ = new NumberField({});
    row("Max lines", maxLines_);
    column->addWidget(basics_);

    details_ = typedetails::page(this);
    auto* d = static_cast<QVBoxLayout*>(details_->layout());
    d->addWidget(new Caption(QStringLiteral("OpenType features"), details_));
    for (const auto& [tag, title] : features) {
        const std::string t = tag;
        auto* check = new SmallCheckbox(QString::fromUtf8(title), false,
                                        [&ed, t](bool on) { setFeature(ed, t, on); }, details_);
        check->setObjectName(QString::fromUtf8(tag));
        d->addWidget(check);
        checks_.push_back(check);
    }
    column->addWidget(details_);
    details_->hide();
    refresh();
}

TypeDetails::~TypeDetails() = default;

void TypeDetails::setTab(Tab tab) {
    tab_ = tab;
    tabs_->setSelection(tab == Tab::basics ? 0 : 1);
    basics_->setVisible(tab == Tab::basics);
    details_->setVisible(tab == Tab::details);
    updateGeometry();
    adjustSize();
}

void TypeDetails::setRecord(const DesignSnapshot::Text& s) {
    s_ = s;
    refresh();
}

void TypeDetails::refresh() {
    Editor& ed = editor_;
    align_->setSelection(s_.alignH.value());
    resize_->setSelection(s_.autoResize.value());
    decoration_->setSelection(s_.decoration.value());
    QString caseTitle = QStringLiteral("Mixed");
    if (s_.textCase.value()) {
        for (const MenuOption<TextCase>& o : caseOptions()) {
            if (o.value == *s_.textCase.value()) {
                caseTitle = o.title;
            }
        }
    }
    case_->setOptions({.title = caseTitle,
                       .options = caseOptions(),
                       .selection = s_.textCase.value(),
                       .onSelect = [&ed](TextCase v) { setCase(ed, v); }});
    list_->setSelection(s_.list.value());
    const auto number = [&](std::optional<double> value, double upper, int precision, QString placeholder,
                            std::function<void(const NumberEdit&)> onEdit) {
        return NumberField::Options{.value = value,
                                    .unit = QString(),
                                    .range = {0, upper},
                                    .step = 1,
                                    .precision = precision,
                                    .placeholder = std::move(placeholder),
                                    .help = QString(),
                                    .isEnabled = true,
                                    .boxed = true,
                                    .unitOutside = false,
                                    .onEdit = std::move(onEdit)};
    };
    NumberField::Options spacing = number(s_.paragraphSpacing.value(), 10000, 2, QStringLiteral("Mixed"),
                                          [&ed](const NumberEdit& e) { editParagraphSpacing(ed, e); });
    spacing.bind = FieldBinding(editor_, std::string(BindKey::paragraphSpacing), s_.bound, VariableType::number);
    spacing.menus = &menus_;
    spacing.overlays = &overlays_;
    spacing_->setOptions(std::move(spacing));
    indent_->setOptions(number(s_.paragraphIndent.value(), 10000, 2, QStringLiteral("Mixed"),
                               [&ed](const NumberEdit& e) { editParagraphIndent(ed, e); }));
    std::optional<double> lines;
    if (s_.maxLines.value() && *s_.maxLines.value()) {
        lines = double(**s_.maxLines.value());
    }
    maxLines_->setOptions(number(lines, 999, 0, s_.maxLines.isMixed() ? QStringLiteral("Mixed") : QStringLiteral("Auto"),
                                 [&ed](const NumberEdit& e) { editMaxLines(ed, e); }));
    truncate_->setSelection(s_.truncate.value());
    for (std::size_t i = 0; i < features.size(); ++i) {
        checks_[i]->setOn(featureOn(s_.features, features[i].first));
    }
}

} // namespace pelto
