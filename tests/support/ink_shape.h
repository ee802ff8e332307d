// Where ink lies in a picture and which way it runs: the centroid and the principal axis of
// the ink pixels, by their second moments. The axis angle is in degrees counter-clockwise
// from the x axis with y pointing up, folded into (-90, 90].
#pragma once

#include <cmath>
#include <functional>
#include <numbers>

namespace kvx::test {

struct InkShape {
    double count = 0;
    double centreX = 0;
    double centreY = 0;  // from the top
    double axisDegrees = 0;
    double elongation = 0;  // ratio of the principal spreads; large for a line of text
    int left = 0, top = 0, right = -1, bottom = -1;  // bounding box of the ink
};

// `weight(x, y)` is how much ink pixel (x, y) holds (0 for none).
inline InkShape measureInk(int width, int height, const std::function<double(int, int)>& weight) {
    InkShape shape;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    shape.left = width;
    shape.top = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double w = weight(x, y);
            if (w <= 0) continue;
            shape.count += w;
            sx += w * x;
            sy += w * y;
            sxx += w * x * x;
            syy += w * y * y;
            sxy += w * x * y;
            if (x < shape.left) shape.left = x;
            if (x > shape.right) shape.right = x;
            if (y < shape.top) shape.top = y;
            if (y > shape.bottom) shape.bottom = y;
        }
    }
    if (shape.count == 0) return shape;
    shape.centreX = sx / shape.count;
    shape.centreY = sy / shape.count;
    const double cxx = sxx / shape.count - shape.centreX * shape.centreX;
    const double cyy = syy / shape.count - shape.centreY * shape.centreY;
    const double cxy = sxy / shape.count - shape.centreX * shape.centreY;
    // y grows downwards in the picture: turn it up before taking the angle.
    double angle = 0.5 * std::atan2(-2 * cxy, cxx - cyy) * 180 / std::numbers::pi;
    if (angle <= -90) angle += 180;
    shape.axisDegrees = angle;
    const double mean = (cxx + cyy) / 2;
    const double spread = std::sqrt((cxx - cyy) * (cxx - cyy) / 4 + cxy * cxy);
    shape.elongation = mean - spread > 0 ? std::sqrt((mean + spread) / (mean - spread)) : 1e9;
    return shape;
}

}  // namespace kvx::test
