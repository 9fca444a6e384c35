#include "platform/headcrop/HaarCascade.h"

#include "Portraits.h"
#include "tests/support/TestData.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace headcrop = platform::headcrop;

namespace {

// A one-stage cascade with one classifier and one feature, in the layout of
// the trained model files; each part can be replaced by a lying one.
struct ModelParts
{
    std::string window = "<height>6</height><width>6</width>";
    std::string nodes = "0 -1 0 0.5";
    std::string leaves = "-1 1";
    std::string rects = "<_>0 0 4 4 -1.</_><_>1 1 2 2 4.</_>";
};

std::string modelXml(const ModelParts& p)
{
    return "<?xml version=\"1.0\"?>\n<opencv_storage><cascade><featureType>HAAR</featureType>" + p.window +
           "<stages><_><maxWeakCount>1</maxWeakCount><stageThreshold>-1.5</stageThreshold><weakClassifiers><_>"
           "<internalNodes>" +
           p.nodes + "</internalNodes><leafValues>" + p.leaves +
           "</leafValues></_></weakClassifiers></_></stages><features><_><rects>" + p.rects +
           "</rects><tilted>0</tilted></_></features></cascade></opencv_storage>\n";
}

headcrop::GreyImage stripes(int side)
{
    headcrop::GreyImage image;
    image.width = image.height = side;
    for (int i = 0; i < side * side; ++i)
        image.pixels.push_back(static_cast<uint8_t>((i % side) * 37 % 256));
    return image;
}

} // namespace

// A model file is outside input: every index and rectangle is checked when it
// is read, so that detection can neither read outside the picture nor run
// round a loop of nodes.
TEST(HaarCascade, RefusesModelsThatWouldReadOutsideThePictureOrNeverEnd)
{
    // clang-format off
    const struct { const char* name; ModelParts parts; bool loads; } cases[] = {
        {"sound model",               {},                                                                      true},
        {"two-node tree",             {.nodes = "1 0 0 0.5 -1 -2 0 0.2", .leaves = "-1 1 2"},                   true},
        {"x + width overflows",       {.rects = "<_>2147483647 0 10 4 -1.</_>"},                               false},
        {"y + height overflows",      {.rects = "<_>0 2147483600 4 100 -1.</_>"},                              false},
        {"rectangle past the window", {.rects = "<_>3 0 4 4 -1.</_>"},                                         false},
        {"coordinate beyond int",     {.rects = "<_>1e300 0 4 4 -1.</_>"},                                     false},
        {"coordinate not a number",   {.rects = "<_>nan 0 4 4 -1.</_>"},                                       false},
        {"node names itself",         {.nodes = "1 -1 0 0.5 1 -2 0 0.2", .leaves = "-1 1 2"},                  false},
        {"node points back",          {.nodes = "1 0 0 0.5 2 -1 0 0.2 1 -2 0 0.1", .leaves = "-1 1 2 3"}, false},
        {"child past the nodes",      {.nodes = "5 -1 0 0.5"},                                                 false},
        {"leaf past the leaves",      {.nodes = "0 -7 0 0.5"},                                                 false},
        {"feature past the features", {.nodes = "0 -1 3 0.5"},                                                 false},
        {"feature index huge",        {.nodes = "0 -1 4e9 0.5"},                                               false},
        {"window beyond int",         {.window = "<height>1e20</height><width>6</width>"},                     false},
        {"window too large to scan",  {.window = "<height>100000</height><width>100000</width>"},              false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headcrop::HaarCascade cascade;
        std::string error;
        EXPECT_EQ(cascade.load(modelXml(c.parts), error), c.loads) << error;
        EXPECT_EQ(cascade.isLoaded(), c.loads);
        if (c.loads)
            cascade.detect(stripes(24), 6, 0);
        else
            EXPECT_FALSE(error.empty());
    }
}

// Every hit of the trained model on the sample portrait, grouped with no
// minimum, at sizes whose scans end in every way (scales in steps of two
// pixels and of one, rows that end part-way through the windows): the face
// and each false hit stay where they were, to the pixel and the count.
TEST(HaarCascade, KeepsEveryHitOnTheSamplePortraitAtEverySize)
{
    std::ifstream file(QDir(testsupport::appTemplateDir()).filePath(QStringLiteral("res.dat")).toStdString());
    std::stringstream model;
    model << file.rdbuf();
    headcrop::HaarCascade cascade;
    std::string error;
    ASSERT_TRUE(cascade.load(model.str(), error)) << error;
    const QImage sample = portraits::asRgb888(portraits::samplePortrait());
    headcrop::GreyImage grey;
    grey.width = sample.width();
    grey.height = sample.height();
    for (int y = 0; y < grey.height; ++y) {
        const uchar* p = sample.constScanLine(y);
        for (int x = 0; x < grey.width; ++x, p += 3)
            grey.pixels.push_back(static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000));
    }
    // clang-format off
    const struct { int width; int height; int minSize; const char* hits; } cases[] = {
        {512, 512, 0,  "128,272 24x24 1; 200,342 24x24 1; 418,431 29x29 3; 174,64 101x101 26; 5,372 110x110 1; "
                       "275,110 147x147 1; "},
        {301, 287, 30, "103,36 56x56 9; 171,71 71x71 1; "},
        {197, 263, 40, "11,213 44x44 1; 64,35 45x45 12; "},
        {640, 480, 60, "216,44 126x126 11; "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::ostringstream hits;
        for (const headcrop::Box& b : cascade.detect(headcrop::resizeGrey(grey, c.width, c.height), c.minSize, 0))
            hits << b.x << ',' << b.y << ' ' << b.width << 'x' << b.height << ' ' << b.neighbours << "; ";
        EXPECT_EQ(hits.str(), c.hits);
    }
}
