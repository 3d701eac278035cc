#include "app/windows/RenameSheet.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace pelto {
namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Layer names are the document's text: shown as written, never as markup or links.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void tint(QWidget& widget, const QColor& colour) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, colour);
    widget.setPalette(colours);
}

} // namespace

RenameSheet::RenameSheet(Editor& editor, QWidget* window) : QDialog(window), editor_(editor) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Rename layers"));
    setFixedWidth(width);
    const Appearance look = appearanceOf(palette());
    const QColor secondary = DS::Color::textSecondary.resolve(look);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    title_ = plainLabel(QString(), this);
    title_->setFont(DS::Font::title().font());
    column->addWidget(title_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const auto gridLabel = [&](const char* text, int row) {
        QLabel* label = plainLabel(QString::fromUtf8(text), this);
        tint(*label, secondary);
        grid->addWidget(label, row, 0);
    };
    gridLabel("Match", 0);
    match_ = new QLineEdit(this);
    match_->setPlaceholderText(QStringLiteral("Leave empty to rename the whole name"));
    grid->addWidget(match_, 0, 1);
    gridLabel("Rename to", 1);
    replace_ = new QLineEdit(this);
    replace_->setPlaceholderText(QStringLiteral("e.g. Card $n"));
    grid->addWidget(replace_, 1, 1);

    auto* tokenRow = new QHBoxLayout;
    tokenRow->setSpacing(8);
    const std::pair<const char*, const char*> tokens[] = {
        {"Current name", "$&"}, {"Number \u2191", "$n"}, {"Number \u2193", "$N"}};
    for (const auto& [titleText, token] : tokens) {
        auto* button = new QPushButton(QString::fromUtf8(titleText), this);
        button->setFont(DS::Font::small().font());
        button->setAutoDefault(false);
        const QString text = QString::fromUtf8(token);
        button->setToolTip(QStringLiteral("Insert ") + text);
        connect(button, &QPushButton::clicked, this, [this, text] { appendToken(text); });
        tokenRow->addWidget(button);
        tokens_.push_back(button);
    }
    regex_ = new QCheckBox(QStringLiteral("Regular expression"), this);
    tokenRow->addWidget(regex_);
    tokenRow->addStretch(1);
    grid->addLayout(tokenRow, 2, 1);

    gridLabel("Start at", 3);
    auto* startRow = new QHBoxLayout;
    startRow->setSpacing(8);
    start_ = new QSpinBox(this);
    start_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    start_->setValue(1);
    start_->setFixedWidth(64 + 24); // the number's 64 points and the stepper's arrows
    startRow->addWidget(start_);
    QLabel* note = plainLabel(QStringLiteral("$nn / $nnn pad numbers with zeros"), this);
    note->setFont(DS::Font::small().font());
    tint(*note, secondary);
    startRow->addWidget(note);
    startRow->addStretch(1);
    grid->addLayout(startRow, 3, 1);
    column->addLayout(grid);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    QLabel* previewTitle = plainLabel(QStringLiteral("Preview"), this);
    previewTitle->setFont(DS::Font::small().font());
    tint(*previewTitle, secondary);
    column->addWidget(previewTitle);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(previewHeight);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    rowsHost_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    rowsLayout_->addStretch(1);
    scroll->setWidget(rowsHost_);
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    rename_ = new QPushButton(QStringLiteral("Rename"), this);
    rename_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(rename_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename_, &QPushButton::clicked, this, &RenameSheet::renameLayers);
    connect(match_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rule_.match = text.toStdString();
        refresh();
    });
    connect(replace_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rule_.replace = text.toStdString();
        refresh();
    });
    connect(regex_, &QCheckBox::toggled, this, [this](bool on) {
        rule_.regex = on;
        refresh();
    });
    connect(start_, &QSpinBox::valueChanged, this, [this](int value) {
        rule_.start = value;
        refresh();
    });

    // Opening keeps every name as it is, ready for the person to type around the current name.
    replace_->setText(QStringLiteral("$&"));
    replace_->setFocus(Qt::OtherFocusReason);
    refresh();
}

RenameSheet::~RenameSheet() = default;

std::vector<std::string> RenameSheet::originals() const {
    std::vector<std::string> names;
    const Document& doc = editor_.document();
    for (const NodeID id : commands::selectionInListOrder(editor_)) {
        if (const Node* node = doc.find(id))
            names.push_back(node->name);
    }
    return names;
}

void RenameSheet::appendToken(const QString& token) {
    // At the end whatever the cursor's place, so a click never splits a token already typed.
    replace_->setText(replace_->text() + token);
    replace_->setFocus(Qt::OtherFocusReason);
}

void RenameSheet::refresh() {
    const std::vector<std::string> before = originals();
    const std::vector<std::string> after = commands::renamer::preview(before, rule_);
    title_->setText(QStringLiteral("Rename %1 layers").arg(before.size()));
    rename_->setEnabled(!rule_.replace.empty());

    const std::size_t count = std::min({before.size(), after.size(), maxPreviewRows});
    rows_.clear();
    for (std::size_t i = 0; i < count; ++i)
        rows_.push_back({before[i], after[i], before[i] != after[i]});

    const Appearance look = appearanceOf(palette());
    const QColor primary = DS::Color::text.resolve(look);
    const QColor secondary = DS::Color::textSecondary.resolve(look);
    const QColor tertiary = DS::Color::textTertiary.resolve(look);
    // Row widgets are kept and retitled, so typing does not rebuild hundreds of labels.
    const int shown = rowsLayout_->count() - 1; // the stretch closes the list
    for (int i = shown; i < static_cast<int>(count); ++i) {
        auto* row = new QWidget(rowsHost_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (int part = 0; part < 3; ++part) {
            QLabel* label = plainLabel(part == 1 ? QStringLiteral("\u2192") : QString(), row);
            label->setFont(DS::Font::menu().font());
            if (part == 1)
                tint(*label, tertiary);
            line->addWidget(label, 0, Qt::AlignVCenter);
        }
        line->addStretch(1);
        rowsLayout_->insertWidget(i, row);
    }
    for (int i = 0; i < rowsLayout_->count() - 1; ++i) {
        QWidget* row = rowsLayout_->itemAt(i)->widget();
        const bool used = i < static_cast<int>(count);
        row->setVisible(used);
        if (!used)
            continue;
        const Row& shownRow = rows_[static_cast<std::size_t>(i)];
        auto* oldLabel = static_cast<QLabel*>(row->layout()->itemAt(0)->widget());
        auto* newLabel = static_cast<QLabel*>(row->layout()->itemAt(2)->widget());
        oldLabel->setText(QString::fromStdString(shownRow.before));
        tint(*oldLabel, secondary);
        newLabel->setText(QString::fromStdString(shownRow.after));
        tint(*newLabel, shownRow.changed ? primary : secondary);
    }
}

void RenameSheet::renameLayers() {
    if (rule_.replace.empty())
        return;
    commands::bulkRename(editor_, rule_);
    accept();
}

} // namespace pelto
