#include "ui/paint/ImageOptions.h"

#include "base/RegularFile.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "render/image/ImageCodec.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/controls/Sliders.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintDrawing.h"
#include "ui/paint/PaintToggles.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pelto {
namespace {

constexpr int previewHeight = 112;
constexpr int rowGap = 8;
constexpr int chooseHeight = 32;

const char* const filterTitles[7] = {"Exposure", "Contrast",   "Saturation", "Temperature",
                                     "Tint",     "Highlights", "Shadows"};
double ImageFilters::*const filterFields[7] = {
    &ImageFilters::exposure, &ImageFilters::contrast,   &ImageFilters::saturation, &ImageFilters::temperature,
    &ImageFilters::tint,     &ImageFilters::highlights, &ImageFilters::shadows};

QImage toQImage(const Bitmap& bitmap) {
    QImage image(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride(),
                 QImage::Format_ARGB32_Premultiplied);
    return image.copy();
}

} // namespace

ImageThumbs& ImageThumbs::shared() {
    static ImageThumbs thumbs;
    return thumbs;
}

std::optional<QImage> ImageThumbs::thumb(const std::optional<std::string>& hash, const Document& doc) {
    if (!hash) {
        return std::nullopt;
    }
    if (const auto it = cache_.find(*hash); it != cache_.end()) {
        return it->second;
    }
    const auto& images = doc.images().get();
    const auto found = images.find(*hash);
    if (found == images.end() || !found->second) {
        return std::nullopt; // another document may hold it: nothing is remembered
    }
    ++decodes_;
    std::optional<QImage> made;
    if (BitmapPtr bitmap = ImageCodec::thumbnail(found->second->data(), maxPixels)) {
        made = toQImage(*bitmap);
    }
    cache_.emplace(*hash, made);
    return made;
}

std::size_t ImageThumbs::bytes() const {
    std::size_t total = 0;
    for (const auto& [hash, image] : cache_) {
        total += hash.size() + (image ? std::size_t(image->sizeInBytes()) : 0);
    }
    return total;
}

QString ImageOptions::fileFilter() {
    return QStringLiteral("Images (%1)").arg(QString::fromStdString(ImageCodec::fileNamePatterns()));
}

ImageChooser ImageOptions::fileDialog() {
    return [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file =
            QFileDialog::getOpenFileName(parent, QStringLiteral("Choose Image"),
                                         DialogFolders::start(DialogFolders::Kind::pictures), fileFilter());
        if (file.isEmpty()) {
            return std::nullopt;
        }
        DialogFolders::remember(DialogFolders::Kind::pictures, file);
        return std::filesystem::path(file.toStdString());
    };
}

ImageOptions::ImageOptions(Editor& editor, MenuPanel::Session& menus, PaintAccess access,
                           ImageChooser chooser, QWidget* parent)
    : QWidget(parent), editor_(editor), access_(std::move(access)), chooser_(std::move(chooser)) {
    scale_ = new MenuField<ImageScaleMode>(menus, {}, this);
    tile_ = new NumberField({.unit = QStringLiteral("%"),
                             .range = {1, 1000},
                             .step = 1,
                             .precision = 0,
                             .placeholder = QStringLiteral("Mixed"),
                             .help = QStringLiteral("Tile scale"),
                             .onEdit =
                                 [this](const NumberEdit& e) {
                                     const double factor = e(paint_.scalingFactor * 100) / 100;
                                     access_.set(e.phase, [factor](Paint& p) { p.scalingFactor = factor; });
                                 }},
                            this);
    rotate_ = new SymbolButton(
        QStringLiteral("rotate.right"), QStringLiteral("Rotate 90°"), 32,
        [this] {
            access_.set(NumberEdit::Phase::commit,
                        [](Paint& p) { p.imageRotation = (p.imageRotation + 1) % 4; });
        },
        this);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(DS::Font::small().font());
    message_->hide();
    for (int i = 0; i < 7; ++i) {
        filters_[i] =
            new SliderRow({.title = QString::fromUtf8(filterTitles[i]),
                           .lower = -1,
                           .upper = 1,
                           .scale = 100,
                           .fieldWidth = 48,
                           .onEdit =
                               [this, i](const NumberEdit& e) {
                                   const double v = std::clamp(e(paint_.filters.*filterFields[i]), -1.0, 1.0);
                                   access_.set(e.phase, [i, v](Paint& p) { p.filters.*filterFields[i] = v; });
                               }},
                          this);
    }
}

void ImageOptions::setPaint(const Paint& paint) {
    paint_ = paint;
    const std::pair<ImageScaleMode, const char*> modes[] = {{ImageScaleMode::fill, "Fill"},
                                                            {ImageScaleMode::fit, "Fit"},
                                                            {ImageScaleMode::crop, "Crop"},
                                                            {ImageScaleMode::tile, "Tile"}};
    std::vector<MenuOption<ImageScaleMode>> options;
    QString title = QStringLiteral("Fill");
    for (const auto& [mode, name] : modes) {
        options.push_back({mode, QString::fromUtf8(name)});
        if (mode == paint.scaleMode) {
            title = QString::fromUtf8(name);
        }
    }
    scale_->setOptions({.title = title,
                        .options = std::move(options),
                        .selection = paint.scaleMode,
                        .onSelect = [this](ImageScaleMode m) {
                            access_.set(NumberEdit::Phase::commit, [m](Paint& p) { p.scaleMode = m; });
                        }});
    tile_->setVisible(paint.scaleMode == ImageScaleMode::tile);
    tile_->setValue(paint.scalingFactor * 100);
    for (int i = 0; i < 7; ++i) {
        filters_[i]->setValue(paint.filters.*filterFields[i]);
    }
    relayout();
    update();
}

QString ImageOptions::message() const {
    return message_->isVisible() ? message_->text() : QString();
}

bool ImageOptions::choose() {
    message_->hide();
    const auto path = chooser_ ? chooser_(this) : std::nullopt;
    if (!path) {
        return false;
    }
    RegularFile::Contents contents = RegularFile::read(*path, RegularFile::Links::follow, fileSizeLimit);
    // Decoded before anything is stored: a file the preview could never show must not sit in the
    // document as if it were an image.
    const bool decodes =
        contents.bytes &&
        ImageCodec::thumbnail(
            std::span(reinterpret_cast<const std::uint8_t*>(contents.bytes->data()), contents.bytes->size()),
            ImageThumbs::maxPixels) != nullptr;
    // A picture the codec refuses because rows of it would be made up (a JPEG cut short or with a
    // damaged segment) is refused with that reason; every other road refuses it too.
    const bool complete =
        !contents.bytes ||
        ImageCodec::isComplete(
            std::span(reinterpret_cast<const std::uint8_t*>(contents.bytes->data()), contents.bytes->size()));
    if (!decodes || !complete) {
        message_->setText(QString::fromUtf8(complete ? notDecodable : incomplete));
        message_->show();
        relayout();
        return false;
    }
    std::vector<std::uint8_t> bytes(contents.bytes->begin(), contents.bytes->end());
    std::optional<std::string> hash;
    editor_.edit([&](Document& doc) {
        if (ImageAssetPtr asset = doc.addImage(std::move(bytes))) {
            hash = asset->hash();
        }
    });
    if (!hash) {
        return false;
    }
    access_.set(NumberEdit::Phase::commit, [h = *hash](Paint& p) { p.imageHash = h; });
    return true;
}

QRect ImageOptions::chooseRect() const {
    return {0, previewHeight + rowGap + NumberField::height + rowGap, width(), chooseHeight};
}

QSize ImageOptions::sizeHint() const {
    int h = chooseRect().bottom() + 1 + rowGap;
    if (message_->isVisible()) {
        h += message_->heightForWidth(std::max(width(), 200)) + rowGap;
    }
    h += 1 + rowGap + 7 * (NumberField::height + rowGap);
    return {208, h};
}

void ImageOptions::resizeEvent(QResizeEvent*) {
    relayout();
}

void ImageOptions::relayout() {
    const int w = width();
    int y = previewHeight + rowGap;
    int x = 0;
    const int right = w - 32 - rowGap - (tile_->isVisible() ? 64 + rowGap : 0);
    scale_->setGeometry(x, y, std::max(0, right), NumberField::height);
    if (tile_->isVisible()) {
        tile_->setGeometry(right + rowGap, y, 64, NumberField::height);
    }
    rotate_->setGeometry(w - 32, y, 32, 32);
    y = chooseRect().bottom() + 1 + rowGap;
    if (message_->isVisible()) {
        const int mh = message_->heightForWidth(w);
        message_->setGeometry(0, y, w, mh);
        y += mh + rowGap;
    }
    y += 1 + rowGap;
    for (SliderRow* row : filters_) {
        row->setGeometry(0, y, w, NumberField::height);
        y += NumberField::height + rowGap;
    }
    updateGeometry();
}

void ImageOptions::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF preview(0, 0, width(), previewHeight);
    QPainterPath shape;
    shape.addRoundedRect(preview, 8, 8);
    p.save();
    p.setClipPath(shape);
    const std::optional<std::string> hash =
        paint_.imageHash ? std::optional<std::string>(*paint_.imageHash) : std::nullopt;
    if (const auto thumb = ImageThumbs::shared().thumb(hash, editor_.document())) {
        Swatch::paintCheckerboard(p, preview, 6, look);
        const int turns = paint_.quarterTurns();
        QSizeF size = thumb->size();
        if (turns % 2 == 1) {
            size.transpose();
        }
        size.scale(preview.size(), Qt::KeepAspectRatio);
        p.translate(preview.center());
        p.rotate(90.0 * turns);
        if (turns % 2 == 1) {
            size.transpose();
        }
        p.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), *thumb);
    } else {
        p.fillRect(preview, DS::Color::field.resolve(look));
        const QColor secondary = DS::Color::textSecondary.resolve(look);
        PaintDrawing::icon(p, "images-2",
                           QRectF(preview.center().x() - 12, preview.center().y() - 20, 24, 24), secondary);
        p.setPen(secondary);
        p.setFont(DS::Font::small().font());
        p.drawText(QRectF(0, preview.center().y() + 8, preview.width(), 16), Qt::AlignCenter,
                   QStringLiteral("No image"));
    }
    p.restore();
    PaintDrawing::innerBorder(p, shape, DS::Color::outline.resolve(look), 0.5);
    const QRect button = chooseRect();
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(look));
    p.drawRoundedRect(button, 8, 8);
    p.setPen(DS::Color::text.resolve(look));
    p.setFont(DS::Font::bodyMedium().font());
    p.drawText(button, Qt::AlignCenter,
               paint_.imageHash ? QStringLiteral("Replace image…") : QStringLiteral("Choose image…"));
    const int divider =
        chooseRect().bottom() + 1 + rowGap + (message_->isVisible() ? message_->height() + rowGap : 0);
    p.fillRect(QRect(0, divider, width(), 1), DS::Color::border.resolve(look));
}

void ImageOptions::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && chooseRect().contains(event->position().toPoint())) {
        choose();
    }
}

} // namespace pelto
