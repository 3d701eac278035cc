#include "ui/controls/PromptSheet.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {

namespace {

constexpr int padding = 24;
constexpr int columnWidth = 320;
/// The list of `pick`: room for about ten rows of long version names.
constexpr QSize listSize(400, 224);

// Texts of the prompt show as written, never as markup.
QLabel* textLabel(const QString& text, const DSFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font.font());
    label->setWordWrap(true);
    followToken(*label, QPalette::WindowText, DS::Color::text);
    return label;
}

QVBoxLayout* column(QDialog& sheet) {
    auto* stack = new QVBoxLayout(&sheet);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(8);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    return stack;
}

} // namespace

PromptSheet::PromptSheet(QWidget* window, const QString& title, const QString& message) : QDialog(window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(title);
    QVBoxLayout* stack = column(*this);
    QLabel* heading = textLabel(title, DS::Font::title(), this);
    heading->setFixedWidth(columnWidth);
    stack->addWidget(heading);
    if (!message.isEmpty()) {
        QLabel* body = textLabel(message, DS::Font::body(), this);
        body->setFixedWidth(columnWidth);
        stack->addWidget(body);
    }
}

PromptSheet* PromptSheet::run(QWidget* window, const QString& title, const QString& message,
                              const std::vector<Field>& fields, const std::vector<Check>& checks,
                              const QStringList& buttons, Completion completion) {
    auto* sheet = new PromptSheet(window, title, message);
    auto* stack = static_cast<QVBoxLayout*>(sheet->layout());
    for (const Field& field : fields) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* label = textLabel(field.label, DS::Font::body(), sheet);
        label->setWordWrap(false);
        // A bare field draws no box of its own (no frame, a clear base): the form box shows where to
        // type.
        auto* box = new FormField(sheet);
        box->setFixedWidth(fieldWidth);
        FormTextField* edit = &box->field();
        edit->setText(field.value);
        edit->onSubmit = [sheet] { sheet->finish(sheet->defaultButton()); };
        edit->onCancel = [sheet] {
            sheet->finish(std::nullopt);
            return true;
        };
        label->setBuddy(edit);
        row->addWidget(label, 1);
        row->addWidget(box, 0);
        stack->addLayout(row);
        sheet->fields_.push_back(edit);
    }
    for (const Check& check : checks) {
        auto* box = new SmallCheckbox(check.label, check.on, {}, sheet);
        box->onChange = [box](bool on) { box->setOn(on); };
        stack->addWidget(box);
        sheet->checks_.push_back(box);
    }
    sheet->onFinish_ = [sheet, completion = std::move(completion)](std::optional<int> button) {
        if (!completion)
            return;
        if (!button) {
            completion(std::nullopt);
            return;
        }
        Result result;
        result.button = *button;
        for (const FormTextField* edit : sheet->fields_)
            result.values.push_back(edit->text());
        for (const SmallCheckbox* box : sheet->checks_)
            result.checks.push_back(box->isOn().value_or(false));
        completion(std::move(result));
    };
    sheet->addButtons(buttons);
    sheet->present();
    if (!sheet->fields_.empty()) {
        sheet->fields_.front()->selectAll();
        sheet->fields_.front()->setFocus();
    }
    return sheet;
}

std::optional<PromptSheet::Result> PromptSheet::ask(QWidget* window, const QString& title,
                                                    const QString& message, const std::vector<Field>& fields,
                                                    const QStringList& buttons) {
    std::optional<Result> answer;
    bool ended = false;
    QEventLoop wait;
    run(window, title, message, fields, {}, buttons, [&](std::optional<Result> result) {
        answer = std::move(result);
        ended = true;
        wait.quit();
    });
    if (!ended)
        wait.exec();
    return answer;
}

PromptSheet* PromptSheet::pick(QWidget* window, const QString& title, const QString& message,
                               const QStringList& rows, const QStringList& buttons,
                               std::function<void(int button, int row)> completion) {
    auto* sheet = new PromptSheet(window, title, message);
    auto* stack = static_cast<QVBoxLayout*>(sheet->layout());
    sheet->list_ = new QListWidget(sheet);
    sheet->list_->addItems(rows);
    sheet->list_->setSelectionMode(QAbstractItemView::SingleSelection);
    sheet->list_->setFixedSize(listSize);
    sheet->list_->setFont(DS::Font::body().font());
    sheet->list_->setAlternatingRowColors(true);
    sheet->list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sheet->list_->setTextElideMode(Qt::ElideMiddle);
    if (!rows.isEmpty())
        sheet->list_->setCurrentRow(0);
    stack->addWidget(sheet->list_);
    sheet->onFinish_ = [sheet, completion = std::move(completion)](std::optional<int> button) {
        const QList<QListWidgetItem*> selected = sheet->list_->selectedItems();
        if (!completion || !button || selected.isEmpty())
            return;
        completion(*button, sheet->list_->row(selected.front()));
    };
    sheet->addButtons(buttons);
    sheet->present();
    sheet->list_->setFocus();
    return sheet;
}

void PromptSheet::addButtons(const QStringList& titles) {
    // The first button is the default one and sits at the right end; "Cancel" comes last, leftmost.
    for (int i = 0; i < titles.size(); ++i) {
        const std::function<void()> press = [this, i] { finish(i); };
        if (i == 0)
            buttons_.push_back(new PrimaryButton(titles[i], true, press, this));
        else
            buttons_.push_back(new SecondaryButton(titles[i], press, this));
    }
    buttons_.push_back(new SecondaryButton(
        QStringLiteral("Cancel"), [this] { finish(std::nullopt); }, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it)
        row->addWidget(*it);
    auto* stack = static_cast<QVBoxLayout*>(layout());
    stack->addSpacing(8);
    stack->addLayout(row);
}

std::optional<int> PromptSheet::defaultButton() const {
    // The caller's first button; with none, only "Cancel" is there to press.
    return buttons_.size() > 1 ? std::optional<int>(0) : std::nullopt;
}

void PromptSheet::present() {
    layout()->activate();
    adjustSize();
    show();
    raise();
    activateWindow();
}

void PromptSheet::finish(std::optional<int> button) {
    // Once: a second key or click while the sheet is going away changes nothing.
    if (finished_)
        return;
    finished_ = true;
    hide();
    if (onFinish_)
        onFinish_(button);
    close();
}

void PromptSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        finish(std::nullopt);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(defaultButton());
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PromptSheet::closeEvent(QCloseEvent* event) {
    // Closing the window any other way is "Cancel".
    if (!finished_) {
        finished_ = true;
        if (onFinish_)
            onFinish_(std::nullopt);
    }
    QDialog::closeEvent(event);
}

void PromptSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tokenColor(DS::Color::panel, *this));
}

} // namespace pelto
