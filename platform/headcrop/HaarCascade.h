#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::headcrop {

// A grey picture, rows top-down, one byte per pixel, no padding.
struct GreyImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Box
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int neighbours = 0;
};

// A boosted cascade of Haar-like features (Viola and Jones), read from the XML
// form in which Debian's opencv-data ships its trained face models. Upright
// features only. Read-only once loaded, so one instance serves every thread.
class HaarCascade
{
public:
    // Parses the model text; false with a reason when it is not one we can run.
    bool load(const std::string& xml, std::string& error);
    bool isLoaded() const { return !m_stages.empty(); }
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }

    // Every window the cascade accepts, at scales from the model's window up
    // to the picture, grouped: a face is a cluster of more than minNeighbours
    // hits whose corners lie within 20 % of each other.
    std::vector<Box> detect(const GreyImage& image, int minSize, int minNeighbours) const;

private:
    struct Rect
    {
        int x, y, width, height;
        float weight;
    };
    struct Feature
    {
        std::array<Rect, 3> rects{};
        int count = 0;
    };
    // The cascade lies in flat arrays: a stage is a run of classifiers, a
    // classifier a run of nodes and of leaves. A child index counts from the
    // classifier's first node (a positive index) or names a leaf (zero or a
    // negative index).
    struct Node
    {
        int feature;
        float threshold;
        int left;
        int right;
    };
    struct Classifier
    {
        int firstNode = 0;
        int nodeCount = 0;
        int firstLeaf = 0;
        int leafCount = 0;
    };
    struct Stage
    {
        float threshold = 0;
        int firstClassifier = 0;
        int classifierCount = 0;
    };

    struct Integral;
    struct ScanNode;

    bool parse(const std::string& xml, std::string& error);
    // The nodes laid out for integral images of the given stride.
    std::vector<ScanNode> scanNodes(int stride) const;
    void scanScale(const GreyImage& scaled,
                   double factor,
                   const std::vector<ScanNode>& nodes,
                   Integral& integral,
                   std::vector<Box>& hits) const;

    int m_windowWidth = 0;
    int m_windowHeight = 0;
    std::vector<Stage> m_stages;
    std::vector<Classifier> m_classifiers;
    std::vector<Node> m_nodes;
    std::vector<float> m_leaves;
    std::vector<Feature> m_features;
};

// Groups raw hits the way the cascade's training expects: clusters of similar
// boxes, averaged, kept when they hold more than minNeighbours hits.
std::vector<Box> groupBoxes(const std::vector<Box>& hits, int minNeighbours, double eps = 0.2);

// Bilinear resize of a grey picture.
GreyImage resizeGrey(const GreyImage& source, int width, int height);

} // namespace platform::headcrop
