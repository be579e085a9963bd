// Writes the journeys' layout file: kavri_journey_layout OUTPUT
// Draws the program headlessly at the scales the journeys use (1, and 2 for the scaled window)
// and writes where each control is; fails, naming the control, when one cannot be found.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journey_layout.h"
#include "temp_dir.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavri_journey_layout OUTPUT\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    std::vector<kavri::testing::JourneyLayout> layouts;
    {
        // The program starts from its settings: none here, as in a journey's fresh home.
        const kavri::testing::ScopedHome home;
        for (const float scale : {1.0f, 2.0f}) {
            auto layout = kavri::testing::measure_layout(kavri::testing::journey_controls(), scale);
            if (!layout) {
                std::fprintf(stderr, "kavri_journey_layout: at scale %g: %s\n",
                             static_cast<double>(scale), layout.error().message().c_str());
                return 1;
            }
            layouts.push_back(std::move(*layout));
        }
    }
    // Written aside and renamed, so that a journey never reads half a file.
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << kavri::testing::layout_script(layouts);
        if (!file.flush()) {
            std::fprintf(stderr, "kavri_journey_layout: cannot write %s\n",
                         partial.string().c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::fprintf(stderr, "kavri_journey_layout: cannot write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}
