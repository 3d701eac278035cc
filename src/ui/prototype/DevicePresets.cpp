#include "ui/prototype/DevicePresets.h"

#include <cmath>

namespace pelto::DevicePresets {
namespace {

Device make(const char* name, double w, double h, Shape shape, const char* detail = nullptr) {
    std::string shown = detail ? std::string(detail)
                               : std::to_string(std::lround(w)) + "\u00D7" + std::to_string(std::lround(h));
    return Device{name, Size{w, h}, std::move(shown), shape};
}

bool has(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

} // namespace

const std::vector<std::vector<Device>>& groups() {
    using S = Shape;
    static const std::vector<std::vector<Device>> table{
        {make("No device", 0, 0, S::none, "")},
        {make("iPhone Duo Closed", 466, 678, S::phone), make("iPhone Duo Open", 951, 689, S::phone),
         make("iPhone 18 Pro", 402, 874, S::phone), make("iPhone 18 Pro Max", 440, 956, S::phone),
         make("iPhone 17", 402, 874, S::phone), make("iPhone 17 Pro", 402, 874, S::phone),
         make("iPhone 17 Pro Max", 440, 956, S::phone), make("iPhone Air", 420, 912, S::phone),
         make("iPhone 16", 393, 852, S::phone), make("iPhone 16 Pro", 402, 874, S::phone),
         make("iPhone 16 Pro Max", 440, 956, S::phone), make("iPhone 16 Plus", 430, 932, S::phone),
         make("iPhone 15 Pro", 393, 852, S::phone), make("iPhone 15", 393, 852, S::phone),
         make("iPhone 15 Pro Max", 430, 932, S::phone), make("iPhone 15 Plus", 430, 932, S::phone),
         make("iPhone 14 Plus", 428, 926, S::phone), make("iPhone 14 Pro Max", 430, 932, S::phone),
         make("iPhone 14 Pro", 393, 852, S::phone), make("iPhone 14", 390, 844, S::phone),
         make("Android Compact", 412, 917, S::android), make("Android Medium", 700, 840, S::android)},
        {make("iPad mini 8.3", 744, 1133, S::tablet), make("Surface Pro 8", 1440, 960, S::tablet),
         make("iPad Pro 11\"", 834, 1194, S::tablet), make("iPad Pro 12.9\"", 1024, 1366, S::tablet),
         make("Android Expanded", 1280, 800, S::tablet)},
        {make("Apple Watch Series 10 42mm", 187, 223, S::watch), make("Apple Watch Series 10 46mm", 208, 248, S::watch),
         make("Apple Watch 45mm", 198, 242, S::watch), make("Apple Watch 41mm", 176, 215, S::watch),
         make("Apple Watch 44mm", 184, 224, S::watch), make("Apple Watch 40mm", 162, 197, S::watch)},
        {make("MacBook Air", 1280, 832, S::laptop), make("MacBook Pro 14\"", 1512, 982, S::laptop),
         make("MacBook Pro 16\"", 1728, 1117, S::laptop), make("TV", 1280, 720, S::tv)},
        {make("Custom size", 1440, 1024, S::desktop, "Fit"), make("Presentation", 0, 0, S::none, "Fill")},
        {make("iPhone 13 Pro Max", 428, 926, S::phone), make("iPhone 13 Pro", 390, 844, S::phone),
         make("iPhone 13", 390, 844, S::phone), make("iPhone X", 375, 812, S::phone),
         make("iPhone 13 mini", 375, 812, S::phone), make("iPhone 11 Pro Max", 414, 896, S::phone),
         make("iPhone 11 Pro", 375, 812, S::phone), make("iPhone 11", 414, 896, S::phone),
         make("iPhone SE", 320, 568, S::phone), make("iPhone 8 Plus", 414, 736, S::phone),
         make("iPhone 8", 375, 667, S::phone), make("Android Small", 360, 640, S::android),
         make("Android Large", 360, 800, S::android)}};
    return table;
}

const std::vector<Device>& all() {
    static const std::vector<Device> joined = [] {
        std::vector<Device> out;
        for (const std::vector<Device>& group : groups())
            out.insert(out.end(), group.begin(), group.end());
        return out;
    }();
    return joined;
}

const Device* device(std::string_view name) {
    for (const Device& d : all())
        if (d.name == name)
            return &d;
    return nullptr;
}

std::vector<std::string> models(std::string_view name) {
    const Device* d = device(name);
    if (!d)
        return {"Default"};
    switch (d->shape) {
    case Shape::phone:
        if (has(name, "17 Pro") || has(name, "18 Pro"))
            return {"Silver", "Cosmic Orange", "Deep Blue"};
        if (has(name, "16 Pro") || has(name, "15 Pro"))
            return {"Black Titanium", "White Titanium", "Natural Titanium", "Desert Titanium"};
        if (has(name, "Air"))
            return {"Sky Blue", "Light Gold", "Cloud White", "Space Black"};
        if (has(name, "Duo"))
            return {"Silver", "Black"};
        return {"Silver", "Black", "Blue", "Pink"};
    case Shape::tablet:
        if (has(name, "Surface") || has(name, "Android"))
            return {"Default"};
        return {"Silver", "Space Gray"};
    case Shape::watch:
        return {"Silver Aluminum", "Jet Black Aluminum", "Rose Gold Aluminum"};
    case Shape::laptop:
        return {"Silver", "Space Gray", "Midnight"};
    case Shape::none:
    case Shape::android:
    case Shape::tv:
    case Shape::desktop:
        break;
    }
    return {"Default"};
}

PrototypeDevice choose(std::string_view name, const std::optional<PrototypeDevice>& current) {
    const std::string finish = current ? current->model : std::string("Silver");
    const std::vector<std::string> finishes = models(name);
    std::string model = finishes.front();
    for (const std::string& f : finishes)
        if (f == finish)
            model = f;
    const Device* d = device(name);
    PrototypeDevice out;
    out.preset = std::string(name);
    out.size = d ? d->size : Size{0, 0};
    out.model = std::move(model);
    out.landscape = d && d->shape != Shape::none && current && current->landscape;
    out.background = current ? current->background : RGBA::black();
    return out;
}

Shape shapeOf(const PrototypeDevice& device) {
    const Device* d = DevicePresets::device(device.preset);
    return d ? d->shape : Shape::desktop;
}

} // namespace pelto::DevicePresets
