#pragma once

// What a widget's paintEvent draws as text, in the order it draws it: render the widget into a
// `TextRecorder` and read `texts`. The text of each drawn item is its logical text (before any
// reordering), so a test can tell a name drawn with its controls made visible from one drawn raw.
//
//     TextRecorder recorder(view.size());
//     view.render(&recorder);
//     EXPECT_TRUE(recorder.joined().contains(QStringLiteral("<U+202E>")));

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pelto::test {

class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    ~TextRecorder() override = default;

    QStringList texts;
    [[nodiscard]] QString joined() const { return texts.join(QChar(u'|')); }

    [[nodiscard]] QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& owner) : QPaintEngine(QPaintEngine::AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            owner_.texts.append(item.text());
        }
        [[nodiscard]] Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder& owner_;
    };

    QSize size_;
    mutable Engine engine_{*this};
};

} // namespace pelto::test
