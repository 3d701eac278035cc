#include "app/prototype/PrototypeSnapshotCheck.h"

#include "app/prototype/DeviceMockup.h"
#include "app/prototype/PresentationWindow.h"
#include "app/prototype/PreviewPanel.h"
#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/PrototypePlayerView.h"

#include "core/model/Node.h"
#include "editor/EditorClock.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace pelto {

namespace snapshotcheck {

constexpr double tickInterval = 0.03;
constexpr double stepLimit = 10;
constexpr int pixelRatio = 2;

struct Point3 {
    double progress;
    const char* label;
};
constexpr Point3 transitionPoints[] = {{0, "000"}, {0.25, "025"}, {0.5, "050"}};

struct DeviceRow {
    const char* preset;
    Size size;
    const char* model;
    bool landscape;
};
const DeviceRow deviceRows[] = {
    {"iPhone 17 Pro", {402, 874}, "Black", false},  {"iPhone 13", {390, 844}, "Silver", false},
    {"iPhone SE", {320, 568}, "Silver", false},     {"Android Compact", {412, 917}, "Black", false},
    {"iPad Pro 11\"", {834, 1194}, "Silver", true}, {"Apple Watch 45mm", {198, 242}, "Black", false},
    {"MacBook Air", {1280, 832}, "Silver", false},
};

PrototypeDevice device(const char* preset, Size size, const char* model, bool landscape) {
    PrototypeDevice d;
    d.preset = preset;
    d.size = size;
    d.model = model;
    d.landscape = landscape;
    d.background = RGBA::black();
    return d;
}

/// The centre of the screen area of the player's current frame.
Point centre(const PrototypePlayer& player) {
    const Rect screen = player.geometry(player.current()).screen;
    return {screen.midX(), screen.midY()};
}

bool isShown(const PrototypePlayer& player) {
    return player.hasShownFrame() && !player.isTransitioning();
}

} // namespace snapshotcheck

std::optional<std::filesystem::path> PrototypeSnapshotCheck::directory(const std::vector<std::string>& args) {
    const auto found = std::find(args.begin(), args.end(), "--prototype-snapshot");
    if (found == args.end() || std::next(found) == args.end())
        return std::nullopt;
    return std::filesystem::path(*std::next(found));
}

PrototypeSnapshotCheck::Sample PrototypeSnapshotCheck::sampleDocument(bool withDevice) {
    Sample sample;
    Document& doc = sample.doc;
    sample.page = doc.pages().front();
    const RGBA grey = RGBA::fromHex("D9D9D9").value_or(RGBA{0.85, 0.85, 0.85, 1});
    const auto frame = [&](const char* name, double x) {
        return doc.create(NodeKind::frame, name, sample.page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(x, 0);
            n.size = {978, 1090};
            n.fills.write() = {Paint::solid(RGBA::white(), 1)};
            n.clipsContent = true;
        });
    };
    sample.frame5 = frame("Frame 5", 0);
    doc.mutate(sample.frame5, [](Node& n) { n.flowName = std::string("Flow 1"); });
    doc.create(NodeKind::rectangle, "Rectangle", sample.frame5, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(540, 290);
        n.size = {420, 720};
        n.fills.write() = {Paint::solid(grey, 1)};
    });
    sample.frame6 = frame("Frame 6", 1300);
    doc.create(NodeKind::rectangle, "Rectangle", sample.frame6, std::nullopt, [&](Node& n) {
        n.size = {620, 660};
        n.fills.write() = {Paint::solid(grey, 1)};
        n.setRotation(0.4363323129985824);
        const Point mapped = n.transform.apply(Point{310, 330});
        n.transform.tx += 487 - mapped.x;
        n.transform.ty += 542 - mapped.y;
    });
    doc.mutate(sample.frame5, [&](Node& n) {
        Reaction reaction;
        ProtoAction navigate;
        navigate.kind = ActionKind::navigate;
        navigate.destination = sample.frame6;
        navigate.transition = Transition();
        navigate.transition.kind = TransitionKind::smartAnimate;
        navigate.transition.duration = 0.6;
        navigate.transition.easing = EasingKind::slow;
        reaction.actions = {navigate};
        n.reactions.write().push_back(reaction);
    });
    if (withDevice)
        doc.mutate(sample.page, [](Node& n) {
            n.prototypeDevice =
                Cow<PrototypeDevice>(snapshotcheck::device("iPhone 17 Pro", {402, 874}, "Silver", false));
        });
    return sample;
}

PrototypeSnapshotCheck::PrototypeSnapshotCheck(Options options, std::ostream& out, QObject* parent)
    : QObject(parent), options_(std::move(options)), out_(out),
      cache_(std::make_unique<ProtoRenderCache>(ProtoRenderCache::sceneRenderer(), options_.renders)) {
    if (!options_.clock)
        options_.clock = EditorClock::system();
}

PrototypeSnapshotCheck::~PrototypeSnapshotCheck() {
    delete preview_.data();
    delete present_.data();
    delete plain_.data();
}

void PrototypeSnapshotCheck::start() {
    std::error_code ignored;
    std::filesystem::create_directories(options_.folder, ignored);
    steps_ = steps();
    index_ = 0;
    stepStart_ = options_.clock->now();
    options_.clock->schedule(snapshotcheck::tickInterval, this, [this] { tick(); });
}

void PrototypeSnapshotCheck::tick() {
    if (index_ >= steps_.size()) {
        if (failures_ > 0)
            out_ << "prototype-snapshot: FAIL " << failures_ << " problem" << (failures_ == 1 ? "" : "s")
                 << std::endl;
        else
            out_ << "prototype-snapshot: done" << std::endl;
        Q_EMIT finished(failures_ > 0 ? 1 : 0);
        return;
    }
    const Step& step = steps_[index_];
    if (step.run()) {
        ++index_;
        stepStart_ = options_.clock->now();
    } else if (options_.clock->now() - stepStart_ > snapshotcheck::stepLimit) {
        out_ << "prototype-snapshot: FAIL step " << step.name << " timed out" << std::endl;
        ++failures_;
        ++index_;
        stepStart_ = options_.clock->now();
    }
    options_.clock->schedule(snapshotcheck::tickInterval, this, [this] { tick(); });
}

void PrototypeSnapshotCheck::shot(QWidget* view, const std::string& file) {
    const std::filesystem::path path = options_.folder / file;
    if (!view) {
        out_ << "prototype-snapshot: no view for " << file << std::endl;
        return;
    }
    QImage picture(view->width() * snapshotcheck::pixelRatio, view->height() * snapshotcheck::pixelRatio,
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(snapshotcheck::pixelRatio);
    picture.fill(Qt::black);
    view->render(&picture);
    if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
        out_ << "prototype-snapshot: FAIL could not write " << path.string() << std::endl;
        ++failures_;
        return;
    }
    out_ << "prototype-snapshot: wrote " << path.string() << std::endl;
}

void PrototypeSnapshotCheck::renderDevices() {
    int index = 0;
    for (const snapshotcheck::DeviceRow& row : snapshotcheck::deviceRows) {
        const DeviceMockup mockup(snapshotcheck::device(row.preset, row.size, row.model, row.landscape));
        const QImage body = mockup.bodyImage(1);
        const int i = index++;
        if (body.isNull())
            continue;
        QImage sheet(body.size(), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor::fromRgbF(0.15f, 0.15f, 0.15f));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(0, 0, body);
        QPainterPath screen;
        const Rect& s = mockup.screen;
        screen.addRoundedRect(QRectF(s.minX(), s.minY(), s.width(), s.height()), mockup.screenRadius,
                              mockup.screenRadius);
        painter.fillPath(screen, QColor::fromRgbF(0.55f, 0.55f, 0.55f));
        if (const QImage front = mockup.frontImage(1); !front.isNull())
            painter.drawImage(0, 0, front);
        painter.end();
        const std::filesystem::path path = options_.folder / ("10-device-" + std::to_string(i) + ".png");
        if (!sheet.save(QString::fromStdString(path.string()), "PNG")) {
            out_ << "prototype-snapshot: FAIL could not write " << path.string() << std::endl;
            ++failures_;
        }
    }
}

bool PrototypeSnapshotCheck::shown(const PresentationWindow* window) const {
    return window && snapshotcheck::isShown(window->player());
}

std::vector<PrototypeSnapshotCheck::Step> PrototypeSnapshotCheck::steps() {
    using namespace snapshotcheck;
    const PrototypePlayer::Services services{*cache_,
                                             options_.clock,
                                             options_.renders,
                                             SmartAnimate::sceneRenderer(),
                                             std::size_t{512} << 20,
                                             [](const QUrl&) { return false; },
                                             {},
                                             {}};
    const auto presentation = [this, services](bool withDevice, bool freeze) {
        Sample sample = sampleDocument(withDevice);
        auto* window = new PresentationWindow(nullptr, std::move(sample.doc), sample.page, sample.frame5,
                                              "Module", services);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->player().freezeTransitions = freeze;
        window->player().linksBlocked = true;
        window->view().pixelRatio = pixelRatio;
        window->setGeometry(0, 0, 1440, 900);
        window->showOver(nullptr);
        window->setGeometry(0, 0, 1440, 900);
        return window;
    };
    const auto transitionShots = [this](PrototypePlayer& player, QWidget* view, const std::string& prefix) {
        for (const Point3& point : transitionPoints) {
            player.driveAnimation(point.progress);
            shot(view, prefix + point.label + ".png");
        }
        player.driveAnimation(1);
    };
    return {
        {"preview-open",
         [this, services] {
             Sample sample = sampleDocument(true);
             preview_ = new PreviewPanel(nullptr, std::move(sample.doc), sample.page, sample.frame5, services,
                                         nullptr);
             preview_->player().freezeTransitions = true;
             preview_->player().linksBlocked = true;
             preview_->view().pixelRatio = pixelRatio;
             preview_->showOver(std::nullopt);
             shot(preview_, "01-preview-loading.png");
             return true;
         }},
        {"preview-frame",
         [this] {
             if (!preview_ || !isShown(preview_->player()))
                 return false;
             shot(preview_, "02-preview-frame5.png");
             return true;
         }},
        {"preview-click",
         [this] {
             if (preview_)
                 preview_->player().simulateClick(centre(preview_->player()));
             return true;
         }},
        {"preview-transition",
         [this, transitionShots] {
             if (!preview_ || !preview_->player().isAnimating())
                 return false;
             transitionShots(preview_->player(), preview_, "03-preview-smart-");
             return true;
         }},
        {"preview-end",
         [this] {
             if (!preview_ || !isShown(preview_->player()))
                 return false;
             shot(preview_, "04-preview-frame6.png");
             preview_->closePanel();
             return true;
         }},
        {"present-open",
         [this, presentation] {
             present_ = presentation(true, true);
             shot(present_, "05-present-loading.png");
             return true;
         }},
        {"present-frame",
         [this] {
             if (!shown(present_))
                 return false;
             if (++frameTicks_ < 3)
                 return false;
             const Point c = centre(present_->player());
             present_->player().move({c.x + 60, c.y - 40});
             shot(present_, "06-present-device-frame5.png");
             return true;
         }},
        {"present-click",
         [this] {
             if (present_)
                 present_->player().simulateClick(centre(present_->player()));
             return true;
         }},
        {"present-transition",
         [this, transitionShots] {
             if (!present_ || !present_->player().isAnimating())
                 return false;
             transitionShots(present_->player(), present_, "07-present-smart-");
             return true;
         }},
        {"present-end",
         [this] {
             if (!shown(present_))
                 return false;
             shot(present_, "08-present-device-frame6.png");
             present_->player().simulateClick({10, 300});
             present_->player().simulateClick(centre(present_->player()));
             present_->close();
             return true;
         }},
        {"present-nodevice",
         [this, presentation] {
             plain_ = presentation(false, false);
             return true;
         }},
        {"present-nodevice-frame",
         [this] {
             if (!shown(plain_))
                 return false;
             shot(plain_, "09-present-nodevice.png");
             return true;
         }},
        {"devices",
         [this] {
             renderDevices();
             return true;
         }},
    };
}

} // namespace pelto
