#include "platform/ProgramPath.h"

#include "platform/EInOutError.h"

#include <filesystem>
#include <system_error>

// Paths are UTF-8, where the bytes of '/' and '.' never occur inside a multi-byte character, so a
// byte search finds only real separators.

namespace {

std::string& ProgramFilePathForTesting()
{
    static std::string path;
    return path;
}

}  // namespace

void SetProgramFilePathForTesting(const std::string& path)
{
    ProgramFilePathForTesting() = path;
}

std::string ProgramFilePath()
{
    if (!ProgramFilePathForTesting().empty())
        return ProgramFilePathForTesting();
    // Read once, at the first call: once the program file is replaced while the program runs (a
    // rebuild), the link reads "<path> (deleted)".
    static const std::string path = [] {
        std::error_code error;
        const auto link = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            throw EInOutError::FromErrno(error.value());
        return link.string();
    }();
    return path;
}

std::string ExtractFilePath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}
