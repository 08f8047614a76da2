// Stands in for an installer in tests: writes each argument on its own line into the
// file named by RECORD_ARGS_OUT, then exits.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* out = std::getenv("RECORD_ARGS_OUT");
    if (!out)
        return 1;
    const std::string finalPath = out;
    const std::string partPath = finalPath + ".part";
    {
        std::ofstream file(partPath, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            file << argv[i] << '\n';
    }
    // Renamed at the end so a reader never sees half a list.
    return std::rename(partPath.c_str(), finalPath.c_str()) == 0 ? 0 : 1;
}
