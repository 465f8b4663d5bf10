#include "shell/services/program_arguments.h"

#include <cctype>
#include <filesystem>

std::string ProgramFileArgument(const std::string& fileOrAddress) {
    // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":" (a single letter
    // before ":" is no scheme here either).
    const size_t colon = fileOrAddress.find(':');
    bool scheme = colon != std::string::npos && colon > 1 && std::isalpha(static_cast<unsigned char>(fileOrAddress[0]));
    for (size_t i = 0; scheme && i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(fileOrAddress[i]);
        scheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (scheme || fileOrAddress.empty()) return fileOrAddress;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(fileOrAddress, ec);
    // Without a working folder to resolve it, "./" still keeps a leading "-" from the options.
    if (ec) return fileOrAddress[0] == '/' ? fileOrAddress : "./" + fileOrAddress;
    return absolute.lexically_normal().string();
}

TCommandLine SplitCommandLine(int argc, const char* const* argv) {
    TCommandLine line;
    line.QtArgc = argc;
    for (int i = 1; i < argc; ++i) {
        if (line.QtArgc == argc && std::string(argv[i]) == "--") {
            line.QtArgc = i;
            continue;
        }
        line.Files.emplace_back(argv[i]);
    }
    return line;
}
