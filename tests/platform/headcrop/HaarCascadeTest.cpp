#include "platform/headcrop/HaarCascade.h"

#include <gtest/gtest.h>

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
