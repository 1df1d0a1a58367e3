// tembrix-render-icons: writes the application icon for installing, from the drawing the window
// shows: FOLDER/NxN/apps/tembrix.png for each size N given, and FOLDER/scalable/apps/tembrix.svg.
// Run by the build; needs no display.
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/app_icon.h"

namespace fs = std::filesystem;

// Needs a folder and at least one size. Exits with 2 for bad arguments and 1 when a file cannot be
// written. Sizes are handled one by one, so icons written before a bad size stay on disk.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tembrix-render-icons FOLDER SIZE...\n");
        return 2;
    }
    const fs::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        // Rejects text without digits, trailing characters as in "48px", and values outside 1 to
        // 4096. An overflowing number comes back from strtol as the largest or smallest long and
        // fails the range check too.
        if (end == argv[i] || *end != '\0' || size <= 0 || size > 4096) {
            std::fprintf(stderr, "tembrix-render-icons: not a size in pixels: %s\n", argv[i]);
            return 2;
        }
        std::string dimensions = std::to_string(size);
        dimensions += 'x';
        dimensions += std::to_string(size);
        const fs::path png = folder / dimensions / "apps" / "tembrix.png";
        fs::create_directories(png.parent_path());
        if (!tembrix::appIconImage(static_cast<int>(size)).save(QString::fromStdString(png.string()), "PNG")) {
            std::fprintf(stderr, "tembrix-render-icons: cannot write %s\n", png.c_str());
            return 1;
        }
    }
    const fs::path svg = folder / "scalable" / "apps" / "tembrix.svg";
    fs::create_directories(svg.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is flushed before
    // the check below.
    std::ofstream(svg) << tembrix::appIconSvg(256);
    if (!fs::exists(svg)) {
        std::fprintf(stderr, "tembrix-render-icons: cannot write %s\n", svg.c_str());
        return 1;
    }
    return 0;
}
