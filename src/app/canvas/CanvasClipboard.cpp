// Copy, cut and paste on the system clipboard, and drops on the canvas.
//
// Everything read here comes from other programs or from files the user points at, so it is treated
// as outside input: copied layers go through the payload's own checks in `commands::paste`, files are
// read only when they are regular files under a size cap, images must decode within the codec's pixel
// limits before a layer is made, SVG goes through the importer with its limits, and text that claims
// to be UTF-8 SVG must decode as UTF-8. What is refused is said, in the words the other roads to the
// same layers (Place image, a file dropped) use.

#include "app/canvas/CanvasView.h"

#include "base/Error.h"
#include "commands/Clipboard.h"
#include "commands/ComponentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Paste.h"
#include "commands/PlaceContent.h"
#include "commands/Selection.h"
#include "commands/svg/InsertSVG.h"
#include "core/model/MoodboardLink.h"
#include "core/model/TextLimit.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "interaction/Interaction.h"
#include "render/image/ImageCodec.h"
#include "ui/foundation/PanelEditing.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pelto {

namespace {

/// Image files larger than this are not read: the codec would refuse their pixel count anyway, and
/// reading them whole first would cost the memory the limit protects.
constexpr std::uintmax_t maxImageFileBytes = std::uintmax_t{256} << 20;

/// How far to the right of a placed layer the next one goes.
constexpr double placementGap = 40;

QString layersMimeType() {
    // Made once: every copy and paste asks for it.
    static const QString type = QString::fromLatin1(
        commands::clipboardMimeType.data(), static_cast<qsizetype>(commands::clipboardMimeType.size()));
    return type;
}

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");
const QString svgType = QStringLiteral("image/svg+xml");
/// The picture types of the clipboard and of drags that the codec reads and the document keeps as
/// they came: PNG, then TIFF, then what other programs put besides (or instead of) them.
const QString pictureTypes[] = {pngType,
                                tiffType,
                                QStringLiteral("image/bmp"),
                                QStringLiteral("image/x-bmp"),
                                QStringLiteral("image/x-ms-bmp"),
                                QStringLiteral("image/heic"),
                                QStringLiteral("image/heif"),
                                QStringLiteral("image/avif"),
                                QStringLiteral("image/webp"),
                                QStringLiteral("image/jpeg"),
                                QStringLiteral("image/gif")};

/// The whole content of `path`, when it is a regular file of at most `cap` bytes that can be read.
std::optional<std::vector<std::uint8_t>> readFile(const QString& path, std::uintmax_t cap) {
    const std::filesystem::path p(path.toStdU16String());
    std::error_code error;
    if (!std::filesystem::is_regular_file(p, error) || error)
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(p, error);
    if (error || size > cap)
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read one byte past the size seen, so a file that grew meanwhile past the cap is still refused.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::uintmax_t>(in.gcount());
    if (in.bad() || got > cap)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

/// Whether `bytes` is valid UTF-8 text.
bool isUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

/// What became of SVG text given to the importer.
struct SVGPlacement {
    std::optional<NodeID> frame;
    /// Why the import refused the document (too large, nested too deep, or nesting too deep where it
    /// would go), as the sentence to show; none when the text held no SVG document to read, or editing
    /// was refused.
    std::optional<std::string> refusal;
};

/// How a refusal names SVG that came from no file.
constexpr std::string_view pastedSVG = "The pasted SVG";

/// The SVG document `text` placed as a frame named `name`; nothing changes when it is refused. A
/// refusal of the document names it by `subject` ("The SVG file", `pastedSVG`).
SVGPlacement insertSVG(Editor& editor, std::string_view text, const std::string& name,
                       std::optional<Point> at, std::string_view subject) {
    try {
        return {commands::insertSVG(editor, text, name, at), std::nullopt};
    } catch (const SVGImport::SVGImportError& error) {
        return {std::nullopt, error.sentence(subject)};
    } catch (const Error& error) {
        return {std::nullopt, std::string(error.what())};
    }
}

/// Whether the codec reads `bytes` as a picture within its limits: the check every road that places
/// a picture makes (a one-pixel thumbnail is the cheapest proof).
bool decodesAsPicture(std::span<const std::uint8_t> bytes) {
    return ImageCodec::thumbnail(bytes, 1) != nullptr;
}

QString lowerSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

bool isFigmaFile(const QString& path) {
    return FigImport::fileExtensions().contains(lowerSuffix(path).toStdString());
}

bool isImageType(const QMimeType& type) {
    if (!type.isValid() || type.isDefault())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& a) { return a.startsWith(QLatin1String("image/")); });
}

/// Whether the file's name says it holds an image.
bool namesImage(const QString& path) {
    static const QMimeDatabase database;
    return isImageType(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

/// Whether the first bytes of a regular file say it holds an image, whatever its name: a picture saved
/// without an extension, or under a wrong one, is still a picture. Only the head is read.
bool holdsImage(const QString& path) {
    const std::filesystem::path p(path.toStdU16String());
    std::error_code error;
    if (!std::filesystem::is_regular_file(p, error) || error)
        return false;
    std::ifstream in(p, std::ios::binary);
    QByteArray head(512, '\0');
    in.read(head.data(), head.size());
    head.resize(static_cast<qsizetype>(in.gcount()));
    static const QMimeDatabase database;
    return !head.isEmpty() && isImageType(database.mimeTypeForData(head));
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

std::string baseName(const QString& path) {
    return QFileInfo(path).completeBaseName().toStdString();
}

/// The local files among `urls`, in order.
QList<QUrl> fileUrls(const QMimeData& data) {
    QList<QUrl> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            files.push_back(url);
    }
    return files;
}

/// Where the next layer goes after `placed`: right of it by its width and the gap.
void advance(const Editor& editor, NodeID placed, Point& point) {
    const double width =
        editor.document().find(placed) != nullptr ? editor.document().absoluteBounds(placed).width() : 0;
    point.x += width + placementGap;
}

} // namespace

// ---- Copy, cut, paste

void CanvasView::copy() {
    Interaction* ia = interaction();
    QClipboard* board = QGuiApplication::clipboard();
    if (ia != nullptr && ia->textEdit()) {
        // Inside an edited text only the selected characters are copied; a caret alone copies nothing.
        if (const std::optional<std::u16string> text = ia->selectedText()) {
            auto* data = new QMimeData;
            data->setText(QString::fromStdU16String(*text));
            board->setMimeData(data);
        }
        return;
    }
    const std::optional<std::string> payload = commands::copyPayload(editor_);
    if (!payload)
        return;
    auto* data = new QMimeData;
    data->setData(layersMimeType(), QByteArray(payload->data(), static_cast<qsizetype>(payload->size())));
    // Other programs receive the texts of copied text layers.
    std::u16string texts;
    bool first = true;
    for (const NodeID id : editor_.selection()) {
        const Node* n = editor_.document().find(id);
        if (n == nullptr || !n->text)
            continue;
        if (!first)
            texts += u'\n';
        texts += (*n->text)->characters;
        first = false;
    }
    if (!texts.empty())
        data->setText(QString::fromStdU16String(texts));
    board->setMimeData(data);
}

void CanvasView::cut() {
    Interaction* ia = interaction();
    copy();
    if (ia != nullptr && ia->textEdit()) {
        if (ia->textEdit()->hasSelection())
            ia->insertText(u"");
    } else {
        commands::deleteSelection(editor_);
    }
    refreshOverlay();
}

void CanvasView::paste(bool replacing) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr)
        return;
    Interaction* ia = interaction();
    if (ia != nullptr && ia->textEdit()) {
        // The edited layer's whole text keeps within the limit a new text layer has.
        if (data->hasText())
            refuse(ia->insertText(data->text().toStdU16String()));
        refreshOverlay();
        return;
    }
    const auto done = [this] { refreshOverlay(); };
    if (data->hasFormat(layersMimeType())) {
        // The payload checks itself: a record that does not hold together pastes nothing.
        const QByteArray bytes = data->data(layersMimeType());
        commands::paste(editor_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        std::nullopt, replacing);
        return done();
    }
    if (const QList<QUrl> files = fileUrls(*data); !files.isEmpty()) {
        QStringList unplaced;
        placeFiles(files, std::nullopt, &unplaced);
        if (!unplaced.isEmpty())
            refuse(unplacedMessage(unplaced).toStdString());
        return done();
    }
    if (const std::optional<MoodboardLink> link = moodboardLink(*data)) {
        if (placeHooks.insertMoodboard)
            placeHooks.insertMoodboard(*link, std::nullopt, std::nullopt);
        return done();
    }
    if (std::optional<std::vector<std::uint8_t>> image = imageBytes(*data)) {
        if (image->empty() || !placeImageBytes(std::move(*image), "image", std::nullopt, std::nullopt, true))
            refuse(unplacedPictureMessage(QStringLiteral("The picture on the clipboard")).toStdString());
        return done();
    }
    // SVG the import refuses is said so, and never becomes a text layer of its source instead: a
    // hostile or huge document would otherwise land as one enormous line of markup.
    std::optional<std::string> refusal;
    const auto refused = [&](const std::string& why) {
        refuse(why);
        done();
    };
    if (data->hasFormat(svgType)) {
        const QByteArray svg = data->data(svgType);
        if (isUtf8(svg)) {
            const SVGPlacement placed =
                insertSVG(editor_, std::string_view(svg.constData(), static_cast<std::size_t>(svg.size())),
                          "svg", std::nullopt, pastedSVG);
            if (placed.frame)
                return done();
            refusal = placed.refusal;
        }
    }
    const QString plain = data->hasText() ? data->text() : QString();
    if (plain.isEmpty())
        return refusal ? refused(*refusal) : done();
    const std::string text = plain.toStdString();
    if (SVGImport::isSVG(text)) {
        const SVGPlacement placed = insertSVG(editor_, text, "svg", std::nullopt, pastedSVG);
        if (placed.frame)
            return done();
        if (placed.refusal)
            return refused(*placed.refusal);
    }
    if (const std::optional<std::string> tooLong =
            TextLimit::refusal(TextLimit::characterCount(plain.toStdU16String())))
        return refused(*tooLong);
    commands::insertText(editor_, text);
    done();
}

void CanvasView::refuse(const std::optional<std::string>& why) {
    if (why && onRefused)
        onRefused(*why);
}

QString CanvasView::unplacedMessage(const QStringList& unplaced) {
    if (unplaced.size() == 1) {
        const bool svg = unplaced.front().endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
        return (svg ? QStringLiteral("\u201c%1\u201d could not be placed: it is no SVG Pelto can import")
                    : unplacedPictureMessage(QStringLiteral("\u201c%1\u201d")))
            .arg(unplaced.front());
    }
    return QStringLiteral("%1 files could not be placed: %2")
        .arg(unplaced.size())
        .arg(unplaced.join(QStringLiteral(", ")));
}

QString CanvasView::unplacedPictureMessage(const QString& what) {
    return what + QStringLiteral(" could not be placed: it is no image Pelto can read");
}

void CanvasView::deleteSelection() {
    Interaction* ia = interaction();
    if (ia == nullptr || !ia->deleteSelectedVertices())
        commands::deleteSelection(editor_);
    refreshOverlay();
}

void CanvasView::selectAll() {
    Interaction* ia = interaction();
    if (ia != nullptr && ia->textEdit())
        ia->selectAllText();
    else
        commands::selectAll(editor_);
    refreshOverlay();
}

void CanvasView::undo() {
    editor_.undo();
    refreshOverlay();
}

void CanvasView::redo() {
    editor_.redo();
    refreshOverlay();
}

bool CanvasView::clipboardKey(const QKeyEvent& event) {
    struct Binding {
        QKeySequence::StandardKey key;
        void (*action)(CanvasView&);
    };
    static constexpr Binding bindings[] = {
        {QKeySequence::Copy, [](CanvasView& c) { c.copy(); }},
        {QKeySequence::Cut, [](CanvasView& c) { c.cut(); }},
        {QKeySequence::Paste, [](CanvasView& c) { c.paste(); }},
        {QKeySequence::SelectAll, [](CanvasView& c) { c.selectAll(); }},
        {QKeySequence::Undo, [](CanvasView& c) { c.undo(); }},
        {QKeySequence::Redo, [](CanvasView& c) { c.redo(); }},
    };
    for (const Binding& b : bindings) {
        if (event.matches(b.key)) {
            b.action(*this);
            return true;
        }
    }
    return false;
}

// ---- Images, files and links

std::optional<std::vector<std::uint8_t>> CanvasView::imageBytes(const QMimeData& data) {
    const auto bytesOf = [](const QByteArray& a) {
        return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(a.constData()),
                                         reinterpret_cast<const std::uint8_t*>(a.constData()) + a.size());
    };
    bool offered = false;
    for (const QString& type : pictureTypes) {
        if (!data.hasFormat(type))
            continue;
        offered = true;
        std::vector<std::uint8_t> bytes = bytesOf(data.data(type));
        if (decodesAsPicture(bytes))
            return bytes;
    }
    // A picture in a type the codec reads that it cannot read is damaged or too large, and is refused
    // as the file of it is. Qt's readers, which would take it in its place, make something of a BMP cut
    // short (its missing rows come out striped) or stop without a word at a huge one.
    if (offered)
        return std::vector<std::uint8_t>{};
    // Images put by other Qt programs in no such type, and pictures only Qt reads, are turned into PNG.
    QImage image;
    if (data.hasImage())
        image = qvariant_cast<QImage>(data.imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> bytes = bytesOf(png);
    if (!decodesAsPicture(bytes))
        return std::vector<std::uint8_t>{};
    return bytes;
}

std::optional<NodeID> CanvasView::placeImageBytes(std::vector<std::uint8_t> bytes, const std::string& name,
                                                  std::optional<Point> at, std::optional<std::int64_t> joining,
                                                  bool decodes) {
    // The bytes must decode within the codec's limits; a one-pixel thumbnail is the cheapest proof.
    // Bytes already proven are not decoded again: a PNG is decoded whole even for that thumbnail.
    static const commands::ImageDecodes check = decodesAsPicture;
    static const commands::ImageDecodes proven = [](std::span<const std::uint8_t>) { return true; };
    return commands::placeImage(editor_, std::move(bytes), name, decodes ? proven : check, at, joining);
}

std::optional<MoodboardLink> CanvasView::moodboardLink(const QMimeData& data) {
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            continue;
        if (std::optional<MoodboardLink> link = MoodboardLink::parse(url.toString().toStdString()))
            return link;
    }
    if (data.hasText())
        return MoodboardLink::parse(data.text().toStdString());
    return std::nullopt;
}

bool CanvasView::placeFiles(const QList<QUrl>& urls, std::optional<Point> at, QStringList* unplaced) {
    const auto skip = [unplaced](const QString& path) {
        if (unplaced)
            unplaced->push_back(fileName(path));
    };
    bool figma = false;
    QStringList rest;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (isFigmaFile(path)) {
            figma = true;
            if (placeHooks.importFigma)
                placeHooks.importFigma(path);
        } else {
            rest.push_back(path);
        }
    }
    if (rest.isEmpty())
        return figma;

    QStringList folders, svgs;
    QList<QUrl> others;
    for (const QString& path : rest) {
        std::error_code error;
        // This system has no bundles that look like folders: every directory is a folder.
        if (std::filesystem::is_directory(std::filesystem::path(path.toStdU16String()), error) && !error)
            folders.push_back(path);
        else if (lowerSuffix(path) == QLatin1String("svg"))
            svgs.push_back(path);
        else
            others.push_back(QUrl::fromLocalFile(path));
    }

    Point point = at.value_or(editor_.viewCenterInPage());
    std::vector<NodeID> placed;
    for (const QString& path : folders) {
        if (!placeHooks.insertMoodboard)
            continue;
        const std::optional<std::int64_t> joining = placed.empty() ? std::nullopt : editor_.lastUndoStep();
        const std::optional<NodeID> frame = placeHooks.insertMoodboard(
            MoodboardLink::folder(path.toStdString(), std::nullopt), point, joining);
        if (!frame) {
            skip(path);
            continue;
        }
        placed.push_back(*frame);
        advance(editor_, *frame, point);
    }
    const std::size_t maxSVGBytes = SVGImport::Limits{}.maxBytes;
    for (const QString& path : svgs) {
        // Too large, not UTF-8 text, or nothing the import could make of it.
        const std::optional<std::vector<std::uint8_t>> bytes = readFile(path, maxSVGBytes);
        const std::optional<NodeID> frame =
            bytes && isUtf8(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())))
                ? insertSVG(editor_,
                            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                            baseName(path), point, SVGImport::SVGImportError::fileSubject)
                      .frame
                : std::nullopt;
        if (!frame) {
            skip(path);
            continue;
        }
        placed.push_back(*frame);
        advance(editor_, *frame, point);
    }
    std::vector<NodeID> images;
    if (!others.isEmpty()) {
        const bool followed = !folders.isEmpty() || !svgs.isEmpty();
        images = placeImages(others, followed ? std::optional(point) : at,
                             placed.empty() ? std::nullopt : editor_.lastUndoStep(), unplaced);
    }
    placed.insert(placed.end(), images.begin(), images.end());
    if (placed.size() > 1)
        editor_.select(placed);
    refreshOverlay();
    return !placed.empty();
}

std::vector<NodeID> CanvasView::placeImages(const QList<QUrl>& urls, std::optional<Point> at,
                                            std::optional<std::int64_t> joining, QStringList* unplaced) {
    Point point = at.value_or(editor_.viewCenterInPage());
    std::vector<NodeID> placed;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        std::optional<std::vector<std::uint8_t>> bytes =
            namesImage(path) || holdsImage(path) ? readFile(path, maxImageFileBytes) : std::nullopt;
        if (!bytes) {
            if (unplaced)
                unplaced->push_back(fileName(path));
            continue;
        }
        // The first image joins the caller's step, every later one the step of the image before.
        const std::optional<std::int64_t> join = placed.empty() ? joining : editor_.lastUndoStep();
        const std::optional<NodeID> layer = placeImageBytes(std::move(*bytes), baseName(path), point, join);
        if (!layer) {
            if (unplaced)
                unplaced->push_back(fileName(path));
            continue;
        }
        placed.push_back(*layer);
        advance(editor_, *layer, point);
    }
    if (placed.size() > 1)
        editor_.select(placed);
    refreshOverlay();
    return placed;
}

// ---- Drops

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasView::dropEvent(QDropEvent* event) {
    const QPointF at = event->position();
    if (event->mimeData() != nullptr && drop(*event->mimeData(), pageOf({at.x(), at.y()}))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // Refused: the drag animates back to where it came from.
        event->ignore();
    }
}

bool CanvasView::drop(const QMimeData& data, Point page) {
    // A drop never reads copied layers or SVG content: only files, links, images and components.
    if (const QList<QUrl> files = fileUrls(data); !files.isEmpty()) {
        setFocus();
        QStringList unplaced;
        const bool placed = placeFiles(files, page, &unplaced);
        if (!unplaced.isEmpty())
            refuse(unplacedMessage(unplaced).toStdString());
        return placed;
    }
    if (const std::optional<MoodboardLink> link = moodboardLink(data)) {
        setFocus();
        const bool placed =
            placeHooks.insertMoodboard && placeHooks.insertMoodboard(*link, page, std::nullopt);
        refreshOverlay();
        return placed;
    }
    if (std::optional<std::vector<std::uint8_t>> image = imageBytes(data)) {
        const bool placed =
            !image->empty() && placeImageBytes(std::move(*image), "image", page, std::nullopt, true).has_value();
        // A refused picture still ends the drop: it is said why, and nothing slides back.
        if (!placed)
            refuse(unplacedPictureMessage(QStringLiteral("The dropped picture")).toStdString());
        refreshOverlay();
        return true;
    }
    if (data.hasText()) {
        if (const std::optional<NodeID> component = PeltoDrag::componentID(data.text().toStdString())) {
            setFocus();
            const bool placed = commands::insertInstance(editor_, *component, page).has_value();
            refreshOverlay();
            return placed;
        }
    }
    return false;
}

} // namespace pelto
