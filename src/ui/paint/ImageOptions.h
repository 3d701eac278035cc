#pragma once

// The image page of the paint editor: a preview of the paint's image, its scale mode (with the tile
// scale), a quarter turn, the choice of another file and seven filters. Every change goes through the
// paint writer; a chosen file is registered in the document only once it is known to decode, inside
// the same undo step as the paint's new hash.

#include "core/model/Paint.h"
#include "ui/paint/PaintAccess.h"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QLabel;

namespace pelto {

class Document;
class Editor;
class IconButton;
class NumberField;
class SliderRow;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

/// Thumbnails of document images by hash, at most 128 pixels on their longer side, upright. An
/// image's bytes never change under its hash, so a failure is remembered too and never decoded again.
class ImageThumbs {
public:
    static constexpr int maxPixels = 128;
    /// The thumbnail of `hash` in `doc`; nothing without a hash, an image or a decodable file.
    [[nodiscard]] std::optional<QImage> thumb(const std::optional<std::string>& hash, const Document& doc);
    [[nodiscard]] std::size_t decodeCount() const { return decodes_; }
    [[nodiscard]] std::size_t size() const { return cache_.size(); }
    [[nodiscard]] std::size_t bytes() const;
    /// The one table of the process.
    [[nodiscard]] static ImageThumbs& shared();

private:
    std::map<std::string, std::optional<QImage>> cache_;
    std::size_t decodes_ = 0;
};

/// Asks for an image file; nothing when cancelled. The default is a modal file dialog for every kind
/// of image the reader decodes.
using ImageChooser = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;

class ImageOptions final : public QWidget {
public:
    /// The largest file "Choose image…" reads.
    static constexpr std::uint64_t fileSizeLimit = std::uint64_t{256} << 20;
    static constexpr const char* notDecodable =
        "This file is not a PNG, JPEG, WebP, GIF, TIFF, HEIC, AVIF or BMP image Pelto can read.";
    static constexpr const char* incomplete = "This image file is incomplete or damaged: Pelto cannot read all of it.";
    /// The open dialog's filter: every kind of file the image reader decodes.
    [[nodiscard]] static QString fileFilter();

    ImageOptions(Editor& editor, MenuPanel::Session& menus, PaintAccess access, ImageChooser chooser,
                 QWidget* parent = nullptr);
    void setPaint(const Paint& paint);

    /// Runs the chooser and puts the file into the paint. False (and a message under the button) when
    /// the file cannot be read or is not an image; nothing changes then.
    bool choose();
    [[nodiscard]] QString message() const;
    [[nodiscard]] static ImageChooser fileDialog();

    [[nodiscard]] NumberField* tileField() const { return tile_; }
    [[nodiscard]] QWidget* rotateButton() const { return rotate_; }
    [[nodiscard]] SliderRow& filterRow(int index) const { return *filters_[index]; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    [[nodiscard]] QRect chooseRect() const;

    Editor& editor_;
    PaintAccess access_;
    ImageChooser chooser_;
    Paint paint_;
    MenuField<ImageScaleMode>* scale_;
    NumberField* tile_;
    QWidget* rotate_;
    QLabel* message_;
    SliderRow* filters_[7];
};

} // namespace pelto
