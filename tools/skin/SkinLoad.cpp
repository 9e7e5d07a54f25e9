// skinload: loads the skin's packages through the engine's resource module and checks, for each
// line of a list, that the resource is found by name and that a picture decodes to the listed
// size and frame count.
//
//   skinload DATA LIST      LIST lines: package TAB name TAB kind-suffix TAB width TAB height TAB frames
//                           (UTF-8; width, height and frames 0 for a resource that is no picture)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResourceModule.h"
#include "host/Gbk.h"
#include "host/Paths.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: skinload DATA LIST\n");
        return 2;
    }
    std::ifstream list(argv[2]);
    if (!list) {
        std::fprintf(stderr, "skinload: cannot read %s\n", argv[2]);
        return 2;
    }
    CLmResourceModule module;
    std::vector<std::string> loaded;
    int failures = 0;
    int checked = 0;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string package, name, suffix;
        int width = 0, height = 0, frames = 0;
        if (!std::getline(fields, package, '\t') || !std::getline(fields, name, '\t') ||
            !std::getline(fields, suffix, '\t') || !(fields >> width >> height >> frames)) {
            std::fprintf(stderr, "skinload: bad line: %s\n", line.c_str());
            return 2;
        }
        bool known = false;
        for (const std::string& p : loaded)
            known = known || p == package;
        if (!known) {
            const std::string path = host::FromNativePath(std::string(argv[1]) + "/skins/" + package);
            if (module.LoadPackageFile(path) <= 0) {
                std::printf("FAIL: package %s does not load\n", package.c_str());
                ++failures;
            }
            loaded.push_back(package);
        }
        ++checked;
        LmResource* resource = module.GetResource(MakeResKey(host::Utf8ToGbk(name) + suffix));
        if (!resource || !resource->data) {
            std::printf("FAIL: %s%s is not found\n", name.c_str(), suffix.c_str());
            ++failures;
            continue;
        }
        if (frames == 0)
            continue;
        LmImage image{};
        if (!DecodePps(resource->data, resource->size, &image)) {
            std::printf("FAIL: %s does not decode\n", name.c_str());
            ++failures;
            continue;
        }
        if (image.width != width || image.height != height || image.frameCount != frames) {
            std::printf("FAIL: %s is %dx%d with %d frames, not %dx%d with %d\n", name.c_str(), image.width,
                        image.height, image.frameCount, width, height, frames);
            ++failures;
        }
        FreeImageRecord(&image);
    }
    std::printf("%d resources checked, %d failures\n", checked, failures);
    return failures == 0 && checked > 0 ? 0 : 1;
}
