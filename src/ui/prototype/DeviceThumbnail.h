#pragma once

// A small drawing of the page's device frame on its prototype background: the outline of the device's
// shape, fitted into 150 × 84 points, centred in a 112-point strip.

#include "core/model/PrototypeDevice.h"

#include <QWidget>

namespace pelto {

class DeviceThumbnail final : public QWidget {
public:
    static constexpr int height = 112;

    explicit DeviceThumbnail(PrototypeDevice device, QWidget* parent = nullptr);
    void setDevice(const PrototypeDevice& device);
    [[nodiscard]] const PrototypeDevice& device() const { return device_; }

    /// The drawn size of the device: its screen (or 1440 × 1024), turned for landscape, fitted into
    /// 150 × 84.
    [[nodiscard]] static QSizeF drawnSize(const PrototypeDevice& device);
    /// Draws the outline centred on `centre`.
    static void paintOutline(QPainter& painter, QPointF centre, const PrototypeDevice& device);

    [[nodiscard]] QSize sizeHint() const override { return {208, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PrototypeDevice device_;
};

} // namespace pelto
