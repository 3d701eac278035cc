#include "ui/inspector/BriefingSections.h"

#include "core/document/moodboard/BriefingPage.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Sliders.h"
#include "ui/controls/TextArea.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/foundation/Sym.h"
#include "ui/inspector/DesignTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelto {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString symbol(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

/// The feel words as the sliders show them: "warm" reads "Warm".
QString word(const std::string& text) {
    QString out = qs(text);
    if (!out.isEmpty()) {
        out[0] = out[0].toUpper();
    }
    return out;
}

QLabel* secondaryLabel(const QString& text, const DSColor& colour) {
    auto* label = new QLabel(text);
    // Board titles come from web services and peers: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(DS::Font::body().font());
    followToken(*label, QPalette::WindowText, colour);
    return label;
}

void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

BriefingSections::Record BriefingSections::Record::make(const Editor& editor) {
    Record record;
    const std::optional<NodeID> page = editor.briefingPage();
    if (!page || *page != editor.currentPage()) {
        return record;
    }
    const Node* node = editor.document().find(*page);
    if (!node || !node->briefing) {
        return record;
    }
    record.shown = true;
    record.brief = **node->briefing;
    record.sources = briefingSourceLines(editor.document());
    return record;
}

BriefingSections::BriefingSections(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("BriefingSections"));
    texts_[0] = {.field = &Briefing::goal, .step = "Briefing goal"};
    texts_[1] = {.field = &Briefing::audience, .step = "Briefing audience"};
    texts_[2] = {.field = &Briefing::success, .step = "Briefing success"};
    lists_[0].field = &Briefing::musts;
    lists_[0].noun = "must";
    lists_[1].field = &Briefing::mustNots;
    lists_[1].noun = "must-not";
    record_ = std::make_unique<Derived<Record>>(
        editor_, DerivedTriggers{.on = {EditorTick::revision, EditorTick::page}},
        [](const Editor& e) { return Record::make(e); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* brief = new InspectorSection({.title = QStringLiteral("Brief")}, [this]() -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        const char* captions[] = {"Goal", "Audience", "Success"};
        const char* hints[] = {"What is being designed, and what should it achieve?", "Who is it for?",
                               "How do we know it works?"};
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (i > 0) {
                column->addSpacing(4);
            }
            column->addWidget(new Caption(QString::fromUtf8(captions[i])));
            auto* area = new TextArea;
            area->setObjectName(QString::fromUtf8(captions[i]).toLower());
            area->setPlaceholder(QString::fromUtf8(hints[i]));
            TextBinding& binding = texts_[i];
            binding.area = area;
            area->onChange = [this, &binding](const QString& text) { typed(binding, text); };
            area->onEnd = [this, &binding] { endTyping(binding); };
            area->onCancel = [this, &binding] { cancelTyping(binding); };
            column->addWidget(area);
        }
        return content;
    });
    outer->addWidget(brief);

    auto* feel = new InspectorSection({.title = QStringLiteral("Feel")}, [this]() -> QWidget* {
        feelBox_ = new QWidget;
        auto* column = new QVBoxLayout(feelBox_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        return feelBox_;
    });
    outer->addWidget(feel);

    const char* titles[] = {"Must", "Must not"};
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        ListBinding& list = lists_[i];
        list.section = new InspectorSection({.title = QString::fromUtf8(titles[i]), .isEmpty = true},
                                            [this, &list] { return buildListRows(list); });
        outer->addWidget(list.section);
    }

    references_ = new InspectorSection({.title = QStringLiteral("References")}, [this]() -> QWidget* {
        referenceBox_ = new QWidget;
        auto* column = new QVBoxLayout(referenceBox_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        return referenceBox_;
    });
    outer->addWidget(references_);

    connect(record_.get(), &DerivedBase::valueChanged, this, [this] { show(record_->value()); });
    show(record_->value());
}

BriefingSections::~BriefingSections() {
    // A field with the focus hears it leave while the children go: it must not commit into a
    // half-destroyed panel.
    for (TextBinding& binding : texts_) {
        if (binding.area) {
            binding.area->onChange = nullptr;
            binding.area->onEnd = nullptr;
            binding.area->onCancel = nullptr;
        }
    }
}

BriefingSections& BriefingSections::install(SectionSlot& slot, Editor& editor) {
    auto* sections = new BriefingSections(editor);
    slot.setContent(sections);
    return *sections;
}

const BriefingSections::Record& BriefingSections::record() const {
    return record_->value();
}

std::vector<TextInput*> BriefingSections::listRows(List list) const {
    return lists_[static_cast<int>(list)].inputs;
}

QWidget* BriefingSections::removeButton(List list, std::size_t index) const {
    const ListBinding& binding = lists_[static_cast<int>(list)];
    return index < binding.removers.size() ? binding.removers[index] : nullptr;
}

std::vector<QLabel*> BriefingSections::referenceLabels() const {
    return referenceLabels_;
}

// ---- Showing the record ------------------------------------------------------------------------

void BriefingSections::show(const Record& record) {
    if (!record.shown) {
        // Hiding a field that is being typed in ends its editing, which commits what was typed.
        setVisible(false);
        return;
    }
    showTexts(record.brief);
    showFeel(record.brief);
    for (ListBinding& list : lists_) {
        showList(list, false);
    }
    showReferences(record.sources);
    setVisible(true);
}

void BriefingSections::showTexts(const Briefing& brief) {
    for (TextBinding& binding : texts_) {
        const QString stored = qs(brief.*binding.field);
        // While the person types, the document holds what the field shows; a difference is a change
        // made elsewhere (an undo that dropped the live writes), which the field takes.
        if (binding.area->text() != stored) {
            binding.live = false;
            binding.area->setText(stored);
        }
    }
}

void BriefingSections::showFeel(const Briefing& brief) {
    std::vector<std::pair<std::string, std::string>> words;
    for (const BriefingFeel& axis : brief.feel) {
        words.emplace_back(axis.low, axis.high);
    }
    if (words != feelWords_) {
        clearLayout(*feelBox_->layout());
        feel_.clear();
        feelWords_ = std::move(words);
        for (std::size_t i = 0; i < brief.feel.size(); ++i) {
            const BriefingFeel& axis = brief.feel[i];
            auto* slider = new PoleSlider(word(axis.low), word(axis.high), axis.value,
                                          [this, i](double value, bool ended) { slide(i, value, ended); });
            slider->setObjectName(qs(axis.id));
            feelBox_->layout()->addWidget(slider);
            feel_.push_back(slider);
        }
        return;
    }
    for (std::size_t i = 0; i < feel_.size(); ++i) {
        feel_[i]->setValue(brief.feel[i].value);
    }
}

QWidget* BriefingSections::buildListRows(ListBinding& list) {
    list.rows = new QWidget;
    auto* column = new QVBoxLayout(list.rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    list.inputs.clear();
    list.removers.clear();
    showList(list, true);
    return list.rows;
}

void BriefingSections::showList(ListBinding& list, bool force) {
    const std::vector<std::string>& items = record().brief.*list.field;
    const bool empty = items.empty() && !list.adding;
    const QString noun = QString::fromUtf8(list.noun);
    if (list.section->options().isEmpty != empty) {
        if (empty) {
            list.inputs.clear(); // the section drops the rows with its content
            list.removers.clear();
        }
        InspectorSection::Options options = list.section->options();
        options.isEmpty = empty;
        options.addHelp = QStringLiteral("Add a ") + noun;
        options.onAdd = [this, &list] { startAdding(list); };
        list.section->setOptions(std::move(options)); // builds or drops the rows
        return;
    }
    if (!list.section->options().onAdd) {
        InspectorSection::Options options = list.section->options();
        options.addHelp = QStringLiteral("Add a ") + noun;
        options.onAdd = [this, &list] { startAdding(list); };
        list.section->setOptions(std::move(options));
    }
    if (empty || !list.rows) {
        return;
    }
    const std::size_t wanted = items.size() + (list.adding ? 1 : 0);
    if (!force && list.inputs.size() == wanted) {
        // The same rows: each takes its item, and one being typed in keeps the typed text.
        for (std::size_t i = 0; i < items.size(); ++i) {
            list.inputs[i]->setText(qs(items[i]));
        }
        return;
    }
    clearLayout(*list.rows->layout());
    list.inputs.clear();
    list.removers.clear();
    for (std::size_t i = 0; i < wanted; ++i) {
        const bool pending = i == items.size();
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(Row2::gap);
        auto* input = new TextInput(true);
        input->setPlaceholder(pending ? QStringLiteral("Add a ") + noun + QStringLiteral("\u2026")
                                      : QString());
        input->setText(pending ? QString() : qs(items[i]));
        line->addWidget(input, 1);
        FieldTextField& field = input->field();
        if (pending) {
            field.onCommit = [this, &list](const QString& text) {
                if (text.trimmed().isEmpty()) {
                    return;
                }
                const std::string item = text.toStdString();
                editor_.editBriefing(std::string("Add ") + list.noun, false,
                                     [&](Briefing& brief) { (brief.*list.field).push_back(item); });
            };
            // The empty row goes once its editing ends, on the next turn: it may not be deleted from
            // inside its own focus change.
            const auto done = [this, &list] {
                QMetaObject::invokeMethod(
                    this,
                    [this, &list] {
                        if (list.adding) {
                            list.adding = false;
                            showList(list, true);
                        }
                    },
                    Qt::QueuedConnection);
            };
            field.onEnd = done;
            field.onCancel = done;
        } else {
            field.onCommit = [this, &list, i](const QString& text) { commitRow(list, i, text); };
            auto* remove = new IconButton({.symbol = symbol(Sym::minus),
                                           .help = QStringLiteral("Remove this ") + noun,
                                           .size = 32,
                                           .action = [this, &list, i] { removeRow(list, i); }});
            line->addWidget(remove);
            list.removers.push_back(remove);
        }
        list.rows->layout()->addWidget(row);
        list.inputs.push_back(input);
    }
}

void BriefingSections::showReferences(const std::vector<std::string>& sources) {
    if (!referenceBox_) {
        return;
    }
    std::vector<QString> shown;
    for (const QLabel* label : referenceLabels_) {
        shown.push_back(label->text());
    }
    std::vector<QString> wanted;
    for (const std::string& line : sources) {
        wanted.push_back(qs(line));
    }
    if (!referenceLabels_.empty() && shown == wanted) {
        return;
    }
    if (referenceLabels_.empty() && wanted.empty() && referenceBox_->layout()->count() > 0) {
        return;
    }
    clearLayout(*referenceBox_->layout());
    referenceLabels_.clear();
    if (wanted.empty()) {
        referenceBox_->layout()->addWidget(
            secondaryLabel(QStringLiteral("Moodboards placed on this page are the brief\u2019s references."),
                           DS::Color::textTertiary));
        return;
    }
    for (const QString& line : wanted) {
        QLabel* label = secondaryLabel(line, DS::Color::textSecondary);
        referenceBox_->layout()->addWidget(label);
        referenceLabels_.push_back(label);
    }
}

// ---- Changes -----------------------------------------------------------------------------------

void BriefingSections::typed(TextBinding& binding, const QString& text) {
    const std::string value = text.toStdString();
    // The keys that follow must not close the step one by one.
    editor_.setLiveField(binding.area);
    binding.live = true;
    editor_.editBriefing(binding.step, true, [&](Briefing& brief) { brief.*binding.field = value; });
}

void BriefingSections::endTyping(TextBinding& binding) {
    if (editor_.liveField() == binding.area) {
        editor_.setLiveField(nullptr);
    }
    if (!binding.live) {
        return;
    }
    binding.live = false;
    const std::string value = binding.area->text().toStdString();
    editor_.editBriefing(binding.step, false, [&](Briefing& brief) { brief.*binding.field = value; });
}

void BriefingSections::cancelTyping(TextBinding& binding) {
    if (editor_.liveField() == binding.area) {
        editor_.setLiveField(nullptr);
    }
    if (binding.live) {
        binding.live = false;
        if (editor_.isEditing()) {
            editor_.cancel();
        }
    }
    const Record now = Record::make(editor_);
    if (now.shown) {
        binding.area->setText(qs(now.brief.*binding.field));
    }
}

void BriefingSections::slide(std::size_t index, double value, bool ended) {
    const auto set = [index, value](Briefing& brief) {
        if (index < brief.feel.size()) {
            brief.feel[index].value = value;
        }
    };
    if (!ended) {
        feelLive_ = true;
        editor_.editBriefing("Briefing feel", true, set);
        return;
    }
    if (!feelLive_) {
        return; // a release that followed no change writes nothing
    }
    feelLive_ = false;
    if (index < feel_.size()) {
        feel_[index]->setValue(value);
    }
    editor_.editBriefing("Briefing feel", false, set);
}

void BriefingSections::commitRow(ListBinding& list, std::size_t index, const QString& text) {
    if (text.trimmed().isEmpty()) {
        removeRow(list, index);
        return;
    }
    const std::string item = text.toStdString();
    editor_.editBriefing(std::string("Edit ") + list.noun, false, [&](Briefing& brief) {
        std::vector<std::string>& items = brief.*list.field;
        if (index < items.size()) {
            items[index] = item;
        }
    });
}

void BriefingSections::removeRow(ListBinding& list, std::size_t index) {
    editor_.editBriefing(std::string("Remove ") + list.noun, false, [&](Briefing& brief) {
        std::vector<std::string>& items = brief.*list.field;
        if (index < items.size()) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        }
    });
}

void BriefingSections::startAdding(ListBinding& list) {
    if (list.adding) {
        return;
    }
    list.adding = true;
    showList(list, true);
    if (!list.inputs.empty()) {
        list.inputs.back()->field().setFocus(Qt::OtherFocusReason);
    }
}

} // namespace pelto
