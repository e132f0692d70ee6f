/*
 * Finds a helper program from the running executable's own path, read through /proc/self/exe.
 */
#include "bathygrid/programs.h"

#include <unistd.h>

#include <climits>

#include "bathygrid/workspace.h"

namespace bathygrid {

std::string program_path(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = ".";
    // When readlink fails, the search falls back to the current directory.
    if (n > 0) {
        const std::string path(self, static_cast<std::size_t>(n));
        folder = path.substr(0, path.rfind('/'));
    }
    // Only an executable file counts, and the first match wins.
    for (const std::string& candidate : {folder + "/" + name, folder + "/../" + name + "/" + name})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    throw RunFailure{"cannot find the program " + name + " beside " + folder};
}

}  // namespace bathygrid
