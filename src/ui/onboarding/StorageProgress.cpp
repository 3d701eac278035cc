#include "ui/onboarding/StorageProgress.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/ElidedLabel.h"
#include "ui/controls/InspectorSection.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

namespace pelto {

StorageProgress::StorageProgress(std::string title, QObject* parent)
    : QObject(parent), title_(std::move(title)) {}

void StorageProgress::setTitle(std::string title) {
    title_ = std::move(title);
    Q_EMIT changed();
}

void StorageProgress::setDone(int done) {
    done_ = done;
    Q_EMIT changed();
}

void StorageProgress::setTotal(int total) {
    total_ = total;
    Q_EMIT changed();
}

void StorageProgress::setCurrent(std::string current) {
    current_ = std::move(current);
    Q_EMIT changed();
}

void StorageProgress::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    Q_EMIT changed();
    if (onStop)
        onStop();
}

std::string StorageProgress::status() const {
    if (stopped_)
        return "Stopping\u2026";
    if (total_ < 1)
        return waiting;
    std::string line = std::to_string(done_) + " of " + std::to_string(total_);
    if (!current_.empty())
        line += ": " + current_;
    return line;
}

StorageProgressView::StorageProgressView(StorageProgress& progress, QWidget* parent)
    : QWidget(parent), progress_(progress) {
    setFixedSize(width, height);
    setAutoFillBackground(true);
    followToken(*this, QPalette::Window, DS::Color::panel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText); // file names are text, never markup
    title_->setFont(DS::Font::title().font());
    followToken(*title_, QPalette::WindowText, DS::Color::text);
    column->addWidget(title_);

    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    followToken(*bar_, QPalette::Highlight, DS::Color::accent);
    column->addWidget(bar_);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Shortened in the middle, so the button beside it keeps its place and size.
    auto* status = new ElidedLabel(Qt::ElideMiddle, this);
    status->setFont(DS::Font::small().font());
    followToken(*status, QPalette::WindowText, DS::Color::textSecondary);
    status_ = status;
    row->addWidget(status_, 1);
    QPointer<StorageProgress> watched(&progress_);
    stop_ = new SecondaryButton(
        QStringLiteral("Stop"),
        [watched] {
            if (watched)
                watched->stop();
        },
        this);
    stop_->setToolTip(QString::fromStdString(progress_.stopHelp).toHtmlEscaped());
    row->addWidget(stop_, 0);
    column->addLayout(row);
    column->addStretch(1);

    connect(&progress_, &StorageProgress::changed, this, [this] { follow(); });
    follow();
}

void StorageProgressView::follow() {
    title_->setText(QString::fromStdString(progress_.title()));
    if (progress_.total() < 1) {
        bar_->setRange(0, 0); // the count is not known yet
    } else {
        bar_->setRange(0, progress_.total());
        bar_->setValue(std::min(progress_.done(), progress_.total()));
    }
    static_cast<ElidedLabel*>(status_)->setFullText(QString::fromStdString(progress_.status()));
    const bool stopped = progress_.stopped();
    stop_->setButtonEnabled(!stopped);
    if (stopped && !stop_->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(stop_);
        dim->setOpacity(0.45);
        stop_->setGraphicsEffect(dim);
    }
}

void StorageProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

StorageProgressSheet::StorageProgressSheet(StorageProgress& progress, QWidget* window)
    : QDialog(window), progress_(&progress), view_(new StorageProgressView(progress, this)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromStdString(progress.title()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFixedSize(StorageProgressView::width, StorageProgressView::height);
    connect(&progress, &QObject::destroyed, this, [this] { end(); });
}

StorageProgressSheet* StorageProgressSheet::present(StorageProgress& progress, QWidget* window) {
    auto* sheet = new StorageProgressSheet(progress, window);
    sheet->open();
    return sheet;
}

void StorageProgressSheet::end() {
    if (ended_)
        return;
    ended_ = true;
    hide();
    deleteLater();
}

void StorageProgressSheet::reject() {
    // Escape and the close button ask the work to stop; the sheet stays until the work has stopped.
    if (ended_) {
        QDialog::reject();
        return;
    }
    if (progress_)
        progress_->stop();
}

} // namespace pelto
