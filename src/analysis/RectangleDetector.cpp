#include "analysis/RectangleDetector.h"

#include "analysis/ReadingOrder.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vesk::RectangleDetector {
namespace {

struct Candidate {
    cv::Rect box;
    float confidence = 0;
};

cv::Mat grayOf(const QImage& image, QImage& storage) {
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        storage = flat.convertToFormat(QImage::Format_Grayscale8);
    } else {
        storage = image.convertToFormat(QImage::Format_Grayscale8);
    }
    return cv::Mat(storage.height(), storage.width(), CV_8UC1, storage.bits(), std::size_t(storage.bytesPerLine()));
}

double cornerAngle(const cv::Point& before, const cv::Point& at, const cv::Point& after) {
    const cv::Point2d a = before - at;
    const cv::Point2d b = after - at;
    const double cosine = (a.x * b.x + a.y * b.y) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y) + 1e-9);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / CV_PI;
}

// The share of points along the quadrilateral's sides that lie on an edge pixel.
float edgeShare(const std::vector<cv::Point>& quad, const cv::Mat& strongEdges) {
    int on = 0, total = 0;
    for (std::size_t i = 0; i < quad.size(); ++i) {
        const cv::Point2d a = quad[i];
        const cv::Point2d b = quad[(i + 1) % quad.size()];
        const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y)));
        for (int k = 0; k < steps; ++k) {
            const double t = double(k) / steps;
            const int x = int(std::lround(a.x + (b.x - a.x) * t));
            const int y = int(std::lround(a.y + (b.y - a.y) * t));
            ++total;
            if (x >= 0 && y >= 0 && x < strongEdges.cols && y < strongEdges.rows && strongEdges.at<uchar>(y, x))
                ++on;
        }
    }
    return total == 0 ? 0.0f : float(on) / float(total);
}

void collect(const cv::Mat& binary, const cv::Mat& strongEdges, const Settings& settings, double minSide,
             std::vector<Candidate>& found) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (const std::vector<cv::Point>& contour : contours) {
        const double perimeter = cv::arcLength(contour, true);
        if (perimeter < 4 * minSide)
            continue;
        std::vector<cv::Point> quad;
        cv::approxPolyDP(contour, quad, 0.02 * perimeter, true);
        if (quad.size() != 4 || !cv::isContourConvex(quad))
            continue;
        bool square = true;
        for (std::size_t i = 0; i < 4 && square; ++i)
            square = std::abs(cornerAngle(quad[(i + 3) % 4], quad[i], quad[(i + 1) % 4]) - 90.0) <=
                     settings.quadratureTolerance;
        if (!square)
            continue;
        const cv::Rect box = cv::boundingRect(quad);
        if (std::min(box.width, box.height) < minSide)
            continue;
        const float confidence = edgeShare(quad, strongEdges);
        if (confidence >= settings.minimumConfidence)
            found.push_back({box, confidence});
    }
}

double overlapOverUnion(const cv::Rect& a, const cv::Rect& b) {
    const double shared = (a & b).area();
    const double united = double(a.area()) + double(b.area()) - shared;
    return united > 0 ? shared / united : 0;
}

} // namespace

std::vector<Observation> detect(const QImage& image, const Settings& settings) {
    std::vector<Observation> observations;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return observations;
    QImage storage;
    const cv::Mat gray = grayOf(image, storage);
    const double minSide = std::max(3.0, settings.minimumSize * std::min(gray.cols, gray.rows));

    cv::Mat edges;
    cv::Canny(gray, edges, 30, 90, 3, true);
    // A point of an outline counts as on an edge when an edge pixel lies within one pixel.
    cv::Mat strongEdges;
    cv::dilate(edges, strongEdges, cv::Mat(), cv::Point(-1, -1), 1);
    // Flat controls a few gray levels off the window: the adaptive threshold marks the rim
    // inside their outline, whose outer contour is the control's rectangle.
    cv::Mat rims;
    cv::adaptiveThreshold(gray, rims, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 3);
    cv::Mat rimEdges;
    cv::Canny(rims, rimEdges, 50, 150);
    cv::Mat evidence;
    cv::bitwise_or(strongEdges, rimEdges, evidence);
    cv::dilate(evidence, evidence, cv::Mat(), cv::Point(-1, -1), 1);

    std::vector<Candidate> found;
    collect(edges, evidence, settings, minSide, found);
    collect(rims, evidence, settings, minSide, found);

    ReadingOrder::sort(found, [](const Candidate& a, const Candidate& b) { return a.confidence > b.confidence; });
    // The two sides of one drawn outline, and the two passes, find the same rectangle
    // again a pixel or two apart: keep one, with the best confidence and the outer box,
    // which is the outline a user sees (a 1-pixel border's inner side would make a
    // button two pixels narrower than drawn).
    std::vector<Candidate> kept;
    for (const Candidate& candidate : found) {
        const auto again = std::find_if(kept.begin(), kept.end(), [&](const Candidate& other) {
            return overlapOverUnion(other.box, candidate.box) > 0.85;
        });
        if (again == kept.end()) {
            if (int(kept.size()) < settings.maximumObservations)
                kept.push_back(candidate);
        } else if (candidate.confidence >= again->confidence - 0.1f && (candidate.box | again->box) == candidate.box) {
            again->box = candidate.box;
        }
    }
    const double w = gray.cols;
    const double h = gray.rows;
    for (const Candidate& candidate : kept) {
        const cv::Rect& b = candidate.box;
        observations.push_back({QRectF(b.x / w, 1.0 - (b.y + b.height) / h, b.width / w, b.height / h),
                                candidate.confidence});
    }
    return observations;
}

} // namespace vesk::RectangleDetector
