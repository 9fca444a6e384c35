#include "HaarCascade.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::headcrop {

namespace {

// A forward-only reader over the model's XML: tags in order, and the numbers
// between them. The model files are plain machine-written XML, so no
// attributes, entities or CDATA need handling inside the parts we read.
class XmlScanner
{
public:
    explicit XmlScanner(const std::string& text)
        : m_text(text)
    {}

    // The next tag's name ("/name" for a closing tag); false at the end.
    bool nextTag(std::string& name, size_t& contentStart)
    {
        while (true) {
            const size_t open = m_text.find('<', m_pos);
            if (open == std::string::npos)
                return false;
            if (m_text.compare(open, 4, "<!--") == 0) {
                const size_t end = m_text.find("-->", open + 4);
                if (end == std::string::npos)
                    return false;
                m_pos = end + 3;
                continue;
            }
            const size_t close = m_text.find('>', open);
            if (close == std::string::npos)
                return false;
            size_t nameEnd = open + 1;
            if (nameEnd < close && m_text[nameEnd] == '/')
                ++nameEnd;
            while (nameEnd < close && std::strchr(" \t\r\n/", m_text[nameEnd]) == nullptr)
                ++nameEnd;
            name.assign(m_text, open + 1, nameEnd - open - 1);
            m_pos = close + 1;
            contentStart = m_pos;
            if (name.empty() || name[0] == '?' || name[0] == '!')
                continue;
            return true;
        }
    }

    // The numbers between contentStart and the next '<'.
    std::vector<double> numbers(size_t contentStart) const
    {
        std::vector<double> out;
        const size_t end = m_text.find('<', contentStart);
        std::string chunk =
            m_text.substr(contentStart, end == std::string::npos ? std::string::npos : end - contentStart);
        const char* p = chunk.c_str();
        while (*p) {
            char* next = nullptr;
            const double value = std::strtod(p, &next);
            if (next == p) {
                ++p;
                continue;
            }
            out.push_back(value);
            p = next;
        }
        return out;
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};

// The scan reads four windows' rectangles with loads of four sums, the last
// of which may reach one sum past the picture's part of the integral image.
constexpr size_t kSumPadding = 4;
// How many stages four windows always go through side by side; later ones
// only while two or more of them still pass.
constexpr size_t kVectorStages = 3;

// A whole number of the model in [low, high]; false for anything else, NaN
// and infinities included, so that no cast ever sees a value int cannot hold.
bool wholeNumber(double value, int low, int high, int& out)
{
    if (!(value >= low && value <= high) || value != std::floor(value))
        return false;
    out = static_cast<int>(value);
    return true;
}

// Trained windows are a few dozen pixels a side; a larger one is a lying file.
constexpr int kMaxWindowSide = 1024;
// Far more than any trained cascade holds, few enough to index with an int.
constexpr int kMaxFeatures = 1 << 24;

} // namespace

bool HaarCascade::load(const std::string& xml, std::string& error)
{
    *this = HaarCascade();
    if (parse(xml, error))
        return true;
    // A model refused half-way is no model at all.
    *this = HaarCascade();
    return false;
}

bool HaarCascade::parse(const std::string& xml, std::string& error)
{
    XmlScanner scanner(xml);
    std::string tag;
    size_t content = 0;
    bool inFeatures = false;
    bool inRects = false;
    int depth = 0;
    while (scanner.nextTag(tag, content)) {
        if ((tag == "height" && m_windowHeight == 0) || (tag == "width" && m_windowWidth == 0)) {
            const auto v = scanner.numbers(content);
            int side = 0;
            if (v.empty() || !wholeNumber(v[0], 3, kMaxWindowSide, side)) {
                error = "the model's window size is not usable";
                return false;
            }
            (tag == "height" ? m_windowHeight : m_windowWidth) = side;
        } else if (tag == "featureType") {
            if (xml.compare(content, 4, "HAAR") != 0) {
                error = "the model is not a Haar cascade";
                return false;
            }
        } else if (tag == "stageThreshold") {
            const auto v = scanner.numbers(content);
            if (v.empty()) {
                error = "stage without threshold";
                return false;
            }
            Stage stage;
            // Sums that land exactly on the threshold pass, as in training.
            stage.threshold = static_cast<float>(v[0]) - 1e-5f;
            stage.firstClassifier = static_cast<int>(m_classifiers.size());
            m_stages.push_back(stage);
        } else if (tag == "internalNodes") {
            const auto v = scanner.numbers(content);
            if (m_stages.empty() || v.empty() || v.size() % 4 != 0 || v.size() / 4 > kMaxFeatures) {
                error = "malformed classifier nodes";
                return false;
            }
            // A child is a later node (a positive index) or a leaf (zero or a
            // negative index); a child that is not later than its parent
            // would make a loop that detection never leaves.
            Classifier classifier;
            classifier.firstNode = static_cast<int>(m_nodes.size());
            const int nodes = static_cast<int>(v.size() / 4);
            for (int i = 0; i < nodes; ++i) {
                Node node{};
                const double* n = &v[static_cast<size_t>(i) * 4];
                if (!wholeNumber(n[0], -nodes, nodes - 1, node.left) ||
                    !wholeNumber(n[1], -nodes, nodes - 1, node.right) ||
                    !wholeNumber(n[2], 0, kMaxFeatures, node.feature) || !std::isfinite(n[3])) {
                    error = "classifier node out of range";
                    return false;
                }
                if ((node.left > 0 && node.left <= i) || (node.right > 0 && node.right <= i)) {
                    error = "classifier nodes form a loop";
                    return false;
                }
                node.threshold = static_cast<float>(n[3]);
                m_nodes.push_back(node);
            }
            classifier.nodeCount = nodes;
            m_classifiers.push_back(classifier);
            ++m_stages.back().classifierCount;
        } else if (tag == "leafValues") {
            const auto v = scanner.numbers(content);
            if (m_stages.empty() || m_stages.back().classifierCount == 0 ||
                v.size() != static_cast<size_t>(m_classifiers.back().nodeCount) + 1) {
                error = "malformed classifier leaves";
                return false;
            }
            // A classifier's leaves follow one another: only the last
            // classifier takes leaves, and a second list is refused below.
            Classifier& classifier = m_classifiers.back();
            if (classifier.leafCount == 0)
                classifier.firstLeaf = static_cast<int>(m_leaves.size());
            for (double leaf : v)
                m_leaves.push_back(static_cast<float>(leaf));
            classifier.leafCount += static_cast<int>(v.size());
        } else if (tag == "features") {
            inFeatures = true;
        } else if (tag == "/features") {
            inFeatures = false;
        } else if (inFeatures && tag == "rects") {
            inRects = true;
            depth = 0;
            m_features.emplace_back();
        } else if (inFeatures && tag == "/rects") {
            inRects = false;
        } else if (inRects && tag == "_") {
            ++depth;
            const auto v = scanner.numbers(content);
            Feature& feature = m_features.back();
            if (v.size() != 5 || feature.count >= 3) {
                error = "malformed feature rectangle";
                return false;
            }
            // Each side checked against the window by subtraction: a sum of
            // two large values could wrap and pass.
            Rect rect{};
            if (m_windowWidth == 0 || m_windowHeight == 0 || !wholeNumber(v[0], 0, m_windowWidth - 1, rect.x) ||
                !wholeNumber(v[1], 0, m_windowHeight - 1, rect.y) ||
                !wholeNumber(v[2], 1, m_windowWidth - rect.x, rect.width) ||
                !wholeNumber(v[3], 1, m_windowHeight - rect.y, rect.height) || !std::isfinite(v[4])) {
                error = "feature rectangle outside the window";
                return false;
            }
            rect.weight = static_cast<float>(v[4]);
            feature.rects[feature.count++] = rect;
        } else if (inFeatures && tag == "tilted") {
            const auto v = scanner.numbers(content);
            if (!v.empty() && v[0] != 0) {
                error = "tilted features are not supported";
                return false;
            }
        }
    }
    if (m_windowWidth <= 2 || m_windowHeight <= 2 || m_stages.empty() || m_features.empty()) {
        error = "no cascade in the model file";
        return false;
    }
    // Rectangles were checked against the window as they were read (the
    // window comes first in the file); every node must name a feature that
    // exists, so that detection never reads outside an integral image.
    if (m_features.size() > static_cast<size_t>(kMaxFeatures)) {
        error = "the model has too many features";
        return false;
    }
    for (const Classifier& classifier : m_classifiers) {
        if (classifier.leafCount != classifier.nodeCount + 1) {
            error = "classifier without leaves";
            return false;
        }
        for (int i = 0; i < classifier.nodeCount; ++i) {
            if (m_nodes[static_cast<size_t>(classifier.firstNode) + i].feature >= static_cast<int>(m_features.size())) {
                error = "classifier node out of range";
                return false;
            }
        }
    }
    return true;
}

// Integral images with one extra row and column of zeros, in rows of one
// stride for every scale of a detection, so that the scales share their
// buffers and the nodes' offsets into them.
struct HaarCascade::Integral
{
    int stride = 0;
    std::vector<int32_t> sum;
    std::vector<double> squares;

    Integral(int width, int height)
        : stride(width + 1)
        , sum(static_cast<size_t>(width + 1) * (height + 1) + kSumPadding, 0)
        , squares(sum.size() - kSumPadding, 0)
    {}

    // The picture must be no larger than the size given at construction;
    // only its part of the buffers is written, and only that part is read.
    void fill(const GreyImage& image)
    {
        std::fill_n(sum.begin(), image.width + 1, 0);
        std::fill_n(squares.begin(), image.width + 1, 0.0);
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* pixels = image.pixels.data() + static_cast<size_t>(y) * image.width;
            const size_t row = static_cast<size_t>(y + 1) * stride;
            sum[row] = 0;
            squares[row] = 0;
            int32_t rowSum = 0;
            double rowSquares = 0;
            for (int x = 0; x < image.width; ++x) {
                const int v = pixels[x];
                rowSum += v;
                rowSquares += v * v;
                const size_t at = row + x + 1;
                sum[at] = sum[at - stride] + rowSum;
                squares[at] = squares[at - stride] + rowSquares;
            }
        }
    }

    int32_t rectSum(int x, int y, int w, int h) const
    {
        const size_t a = static_cast<size_t>(y) * stride + x;
        const size_t b = a + w;
        const size_t c = a + static_cast<size_t>(h) * stride;
        return sum[c + w] - sum[c] - sum[b] + sum[a];
    }

    double rectSquares(int x, int y, int w, int h) const
    {
        const size_t a = static_cast<size_t>(y) * stride + x;
        const size_t b = a + w;
        const size_t c = a + static_cast<size_t>(h) * stride;
        return squares[c + w] - squares[c] - squares[b] + squares[a];
    }
};

// A node as the scan reads it: its feature's rectangles as four offsets
// apiece into the integral images, its threshold, and what follows it, side
// by side so that a window walks one array and computes no index. A feature
// of fewer rectangles has the rest of weight 0 and no area, which add
// nothing to a sum that starts from the first rectangle's.
struct HaarCascade::ScanNode
{
    std::array<std::array<int32_t, 4>, 3> corners{};
    std::array<float, 3> weights{};
    bool threeRects = false;
    float threshold = 0;
    std::array<int, 2> children{}; // below the threshold, and not
    std::array<float, 2> leaves{}; // a one-node classifier's leaves, likewise

    double value(const int32_t* window) const
    {
        double value = weights[0] * rectSum(window, 0);
        value += weights[1] * rectSum(window, 1);
        if (threeRects)
            value += weights[2] * rectSum(window, 2);
        return value;
    }

    int32_t rectSum(const int32_t* window, int rect) const
    {
        const auto& k = corners[rect];
        return window[k[3]] - window[k[2]] - window[k[1]] + window[k[0]];
    }
};

std::vector<HaarCascade::ScanNode> HaarCascade::scanNodes(int stride) const
{
    std::vector<ScanNode> nodes(m_nodes.size());
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        const Node& node = m_nodes[n];
        const Feature& feature = m_features[static_cast<size_t>(node.feature)];
        ScanNode& scan = nodes[n];
        for (int r = 0; r < feature.count; ++r) {
            const Rect& rect = feature.rects[r];
            const int a = rect.y * stride + rect.x;
            const int c = a + rect.height * stride;
            scan.corners[r] = {a, a + rect.width, c, c + rect.width};
            scan.weights[r] = rect.weight;
        }
        scan.threeRects = feature.count == 3;
        scan.threshold = node.threshold;
        scan.children = {node.left, node.right};
    }
    for (const Classifier& classifier : m_classifiers) {
        if (classifier.nodeCount == 1) {
            ScanNode& scan = nodes[static_cast<size_t>(classifier.firstNode)];
            scan.leaves = {m_leaves[static_cast<size_t>(classifier.firstLeaf - scan.children[0])],
                           m_leaves[static_cast<size_t>(classifier.firstLeaf - scan.children[1])]};
        }
    }
    return nodes;
}

void HaarCascade::scanScale(const GreyImage& scaled,
                            double factor,
                            const std::vector<ScanNode>& nodes,
                            Integral& integral,
                            std::vector<Box>& hits) const
{
    integral.fill(scaled);
    const int normArea = (m_windowWidth - 2) * (m_windowHeight - 2);
    // Two-pixel steps until the window is four times its trained size: a face
    // still gives several neighbouring hits, at a quarter of the windows.
    const int step = factor > 4 ? 1 : 2;
    // In a cascade of one-node classifiers, node and classifier numbers
    // agree and each leaf is picked without a branch.
    const bool stumpsOnly = m_nodes.size() == m_classifiers.size();
    const int32_t* sums = integral.sum.data();
    auto normAt = [&](int x, int y) {
        const double s = integral.rectSum(x + 1, y + 1, m_windowWidth - 2, m_windowHeight - 2);
        const double sq = integral.rectSquares(x + 1, y + 1, m_windowWidth - 2, m_windowHeight - 2);
        const double norm = normArea * sq - s * s;
        return norm > 0 ? std::sqrt(norm) : 1.0;
    };
    // Whether the window passes every stage from the given one on.
    auto passes = [&](const int32_t* window, double norm, size_t firstStage) {
        for (size_t s = firstStage; s < m_stages.size(); ++s) {
            const Stage& stage = m_stages[s];
            float total = 0;
            if (stumpsOnly) {
                const ScanNode* node = nodes.data() + stage.firstClassifier;
                for (const ScanNode* const end = node + stage.classifierCount; node != end; ++node)
                    total += node->leaves[node->value(window) < node->threshold * norm ? 0 : 1];
            } else {
                const Classifier* classifier = m_classifiers.data() + stage.firstClassifier;
                for (const Classifier* const end = classifier + stage.classifierCount; classifier != end;
                     ++classifier) {
                    const ScanNode* tree = nodes.data() + classifier->firstNode;
                    int index = 0;
                    do {
                        const ScanNode& node = tree[index];
                        index = node.children[node.value(window) < node.threshold * norm ? 0 : 1];
                    } while (index > 0);
                    total += m_leaves[static_cast<size_t>(classifier->firstLeaf - index)];
                }
            }
            if (total < stage.threshold)
                return false;
        }
        return true;
    };
    auto addHit = [&](int x, int y) {
        hits.push_back(Box{static_cast<int>(std::lround(x * factor)),
                           static_cast<int>(std::lround(y * factor)),
                           static_cast<int>(std::lround(m_windowWidth * factor)),
                           static_cast<int>(std::lround(m_windowHeight * factor)),
                           1});
    };
#if defined(__SSE2__)
    // Most windows fail the first stages: four neighbouring windows go
    // through them at once, each lane doing what one window's scan does in
    // the same order and precision, so each decision is the same.
    auto rectSums = [step](const int32_t* window, const std::array<int32_t, 4>& k) {
        auto fourFrom = [&](int offset) {
            auto at = [&](int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + k[c] + offset)); };
            return _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(at(3), at(2)), at(1)), at(0));
        };
        if (step == 1)
            return fourFrom(0);
        // Every other one of eight neighbouring windows.
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(fourFrom(0)), _mm_castsi128_ps(fourFrom(4)), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    // A bit for each of the four windows that passes the stages they went
    // through together; `done` is the first stage those have still to pass.
    auto passTogether = [&](const int32_t* window, const std::array<double, 4>& norms, size_t& done) {
        const __m128d normLow = _mm_loadu_pd(norms.data());
        const __m128d normHigh = _mm_loadu_pd(norms.data() + 2);
        int passing = 0xf;
        size_t s = 0;
        for (; s < m_stages.size() && std::popcount(static_cast<unsigned>(passing)) >= (s < kVectorStages ? 1 : 2);
             ++s) {
            const Stage& stage = m_stages[s];
            __m128 total = _mm_setzero_ps();
            const ScanNode* node = nodes.data() + stage.firstClassifier;
            for (const ScanNode* const end = node + stage.classifierCount; node != end; ++node) {
                auto weighted = [&](int r) {
                    return _mm_mul_ps(_mm_set1_ps(node->weights[r]),
                                      _mm_cvtepi32_ps(rectSums(window, node->corners[r])));
                };
                __m128 part = weighted(0);
                __m128d low = _mm_cvtps_pd(part);
                __m128d high = _mm_cvtps_pd(_mm_movehl_ps(part, part));
                part = weighted(1);
                low = _mm_add_pd(low, _mm_cvtps_pd(part));
                high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(part, part)));
                if (node->threeRects) {
                    part = weighted(2);
                    low = _mm_add_pd(low, _mm_cvtps_pd(part));
                    high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(part, part)));
                }
                const __m128d threshold = _mm_set1_pd(node->threshold);
                const __m128 below = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(low, _mm_mul_pd(threshold, normLow))),
                                                    _mm_castpd_ps(_mm_cmplt_pd(high, _mm_mul_pd(threshold, normHigh))),
                                                    _MM_SHUFFLE(2, 0, 2, 0));
                total = _mm_add_ps(total,
                                   _mm_or_ps(_mm_and_ps(below, _mm_set1_ps(node->leaves[0])),
                                             _mm_andnot_ps(below, _mm_set1_ps(node->leaves[1]))));
            }
            passing &= ~_mm_movemask_ps(_mm_cmplt_ps(total, _mm_set1_ps(stage.threshold)));
        }
        done = s;
        return passing;
    };
#endif
    for (int y = 0; y + m_windowHeight <= scaled.height; y += step) {
        const int32_t* row = sums + static_cast<size_t>(y) * integral.stride;
        int x = 0;
#if defined(__SSE2__)
        for (; stumpsOnly && x + 3 * step + m_windowWidth <= scaled.width; x += 4 * step) {
            const std::array<double, 4> norms{
                normAt(x, y), normAt(x + step, y), normAt(x + 2 * step, y), normAt(x + 3 * step, y)};
            size_t done = 0;
            const int passing = passTogether(row + x, norms, done);
            for (int lane = 0; lane < 4; ++lane) {
                if (((passing >> lane) & 1) != 0 && passes(row + x + lane * step, norms[lane], done))
                    addHit(x + lane * step, y);
            }
        }
#endif
        for (; x + m_windowWidth <= scaled.width; x += step) {
            if (passes(row + x, normAt(x, y), 0))
                addHit(x, y);
        }
    }
}

std::vector<Box> HaarCascade::detect(const GreyImage& image, int minSize, int minNeighbours) const
{
    std::vector<Box> hits;
    if (!isLoaded() || image.width < m_windowWidth || image.height < m_windowHeight)
        return hits;
    constexpr double kScaleStep = 1.1;
    auto scaledSide = [](int side, double factor) { return static_cast<int>(std::lround(side / factor)); };
    double factor = std::max(1.0, static_cast<double>(minSize) / m_windowWidth);
    // The first scale is the largest: its integral images hold every later one.
    const int firstWidth = scaledSide(image.width, factor);
    const int firstHeight = scaledSide(image.height, factor);
    if (firstWidth < m_windowWidth || firstHeight < m_windowHeight)
        return hits;
    Integral integral(firstWidth, firstHeight);
    const std::vector<ScanNode> nodes = scanNodes(integral.stride);
    for (;; factor *= kScaleStep) {
        const int width = scaledSide(image.width, factor);
        const int height = scaledSide(image.height, factor);
        if (width < m_windowWidth || height < m_windowHeight)
            break;
        scanScale(factor == 1.0 ? image : resizeGrey(image, width, height), factor, nodes, integral, hits);
    }
    return groupBoxes(hits, minNeighbours);
}

std::vector<Box> groupBoxes(const std::vector<Box>& hits, int minNeighbours, double eps)
{
    const size_t n = hits.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    auto root = [&parent](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto similar = [eps](const Box& a, const Box& b) {
        const double delta = eps * (std::min(a.width, b.width) + std::min(a.height, b.height)) * 0.5;
        return std::abs(a.x - b.x) <= delta && std::abs(a.y - b.y) <= delta &&
               std::abs(a.x + a.width - b.x - b.width) <= delta && std::abs(a.y + a.height - b.y - b.height) <= delta;
    };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (similar(hits[i], hits[j]))
                parent[root(i)] = root(j);
        }
    }
    struct Sum
    {
        double x = 0, y = 0, w = 0, h = 0;
        int count = 0;
    };
    std::vector<Sum> sums(n);
    for (size_t i = 0; i < n; ++i) {
        Sum& s = sums[root(i)];
        s.x += hits[i].x;
        s.y += hits[i].y;
        s.w += hits[i].width;
        s.h += hits[i].height;
        ++s.count;
    }
    std::vector<Box> out;
    for (const Sum& s : sums) {
        if (s.count <= minNeighbours)
            continue;
        out.push_back(Box{static_cast<int>(std::lround(s.x / s.count)),
                          static_cast<int>(std::lround(s.y / s.count)),
                          static_cast<int>(std::lround(s.w / s.count)),
                          static_cast<int>(std::lround(s.h / s.count)),
                          s.count});
    }
    return out;
}

GreyImage resizeGrey(const GreyImage& source, int width, int height)
{
    GreyImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    // Where each column reads, worked out once for all rows.
    const double sx = static_cast<double>(source.width) / width;
    std::vector<int> x0(width), x1(width);
    std::vector<double> fx(width);
    for (int x = 0; x < width; ++x) {
        const double u = std::max(0.0, (x + 0.5) * sx - 0.5);
        x0[x] = std::min(static_cast<int>(u), source.width - 1);
        x1[x] = std::min(x0[x] + 1, source.width - 1);
        fx[x] = u - x0[x];
    }
    const double sy = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double v = std::max(0.0, (y + 0.5) * sy - 0.5);
        const int y0 = std::min(static_cast<int>(v), source.height - 1);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double fy = v - y0;
        const uint8_t* upper = source.pixels.data() + static_cast<size_t>(y0) * source.width;
        const uint8_t* lower = source.pixels.data() + static_cast<size_t>(y1) * source.width;
        uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const double top = upper[x0[x]] * (1 - fx[x]) + upper[x1[x]] * fx[x];
            const double bottom = lower[x0[x]] * (1 - fx[x]) + lower[x1[x]] * fx[x];
            row[x] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
        }
    }
    return out;
}

} // namespace platform::headcrop
