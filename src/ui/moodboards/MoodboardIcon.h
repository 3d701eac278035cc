#pragma once

// The small picture of a moodboard's source, and what clicking it opens.
//
// - MoodboardIconImages: pictures of our own for a folder and a picture album; for a web service the
//   icon its site serves, decoded only by the image codec (favicons are untrusted web bytes; files past
//   `maxFaviconBytes` or the codec's pixel limit are not decoded) and drawn on a white plate, so a dark
//   or transparent favicon reads on dark panels too. Each picture is made once per service, scale and
//   icon file.
// - MoodboardIcon: a 16-point button showing it; a click opens the board (`boardPage`).
// - paintMoodboardIcon: how a frame's label on the canvas and its row in the layer list draw the
//   picture, so a folder board and a web board look the same wherever they are listed.
// - boardPage: where a moodboard layer leads. Item and board addresses come from documents and web
//   boards, so only http and https pages open; a local moodboard opens its folder in the file manager
//   when it is a folder on this computer. Anything else (file:, javascript:, custom schemes) opens
//   nothing.

#include "core/model/MoodboardService.h"
#include "core/model/NodeID.h"
#include "ui/controls/ClickArea.h"
#include "ui/foundation/DSColor.h"

#include <QImage>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace pelto {

class Document;

class MoodboardIconImages {
public:
    static constexpr std::size_t maxFaviconBytes = std::size_t{1} << 20;
    /// The points of the icon square, and of the favicon inside its plate.
    static constexpr double side = 16;
    static constexpr double faviconSide = 12;

    /// The picture of `service` at `scale` (device pixels per point), `side` points square; for a web
    /// service none until `favicon` holds decodable bytes.
    [[nodiscard]] std::optional<QImage>
    image(MoodboardService service, const std::optional<std::vector<std::uint8_t>>& favicon, double scale);
    /// Favicon files decoded so far.
    [[nodiscard]] int decodes() const { return decodes_; }

    /// A favicon file decoded by the image codec alone, its longer side at most `pixels`; none when
    /// the codec cannot read it.
    [[nodiscard]] static std::optional<QImage> decodeFavicon(const std::vector<std::uint8_t>& data, int pixels);
    /// Our own picture of a folder or a picture album, `side` points square at `scale`; drawn in
    /// colours of its own so it reads on light and dark panels alike.
    [[nodiscard]] static QImage localArt(MoodboardService service, double scale);
    /// Whether a service's picture is a favicon shown on a white plate: one from the web may be dark
    /// or transparent, our own art never is.
    [[nodiscard]] static bool isOnWhite(MoodboardService service) { return !isLocal(service); }

private:
    struct Decoded {
        std::vector<std::uint8_t> data;
        double scale = 1;
        std::optional<QImage> image;
    };
    std::map<MoodboardService, Decoded> favicons_;
    std::map<std::pair<MoodboardService, double>, QImage> art_;
    int decodes_ = 0;
};

/// The page or folder a click on a moodboard layer opens: an item's own page, else its board's page
/// (a short link until it is resolved), else the local folder of a folder or picture-album board.
/// Only http(s) pages and existing local folders; none for anything else. `picturesRoot` is the
/// folder whose sub-folders are albums.
[[nodiscard]] std::optional<QUrl> boardPage(const Document& doc, NodeID layer,
                                            const std::string& picturesRoot);

/// Draws a board's picture into `square` (view points) as labels and layer rows show it: fitted with
/// its proportions and clipped to a 4-point radius; a favicon sits on a white plate, which the light
/// appearance outlines in the border colour so the plate does not melt into a white panel.
void paintMoodboardIcon(QPainter& painter, const QRectF& square, const QImage& picture, MoodboardService service,
                        Appearance look, double opacity = 1);

class MoodboardIcon final : public ClickArea {
public:
    explicit MoodboardIcon(QWidget* parent = nullptr);

    void setIcon(MoodboardService service, std::optional<std::vector<std::uint8_t>> favicon);
    [[nodiscard]] MoodboardService service() const { return service_; }
    /// Whether a picture is drawn now (a web service's may still be missing).
    [[nodiscard]] bool hasPicture() const;

    /// Run by a click.
    std::function<void()> onOpen;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    MoodboardService service_ = MoodboardService::folder;
    std::optional<std::vector<std::uint8_t>> favicon_;
    mutable MoodboardIconImages images_;
};

} // namespace pelto
