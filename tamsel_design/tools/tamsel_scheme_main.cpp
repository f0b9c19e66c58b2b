// tamsel-scheme: prints the Material tonal-spot colour roles of a seed colour as JSON, an object
// of role name to "0xAARRGGBB" in the order of TamselDynamicScheme::Role.

#include "tamsel_dynamic_scheme.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr int usageExitCode = 2;

void printUsage(std::FILE *stream) {
    std::fputs("usage: tamsel-scheme --seed 0xAARRGGBB [--dark]\n"
               "Prints the tonal-spot colour roles of the seed colour, light unless --dark.\n",
               stream);
}

int usageError(const char *message, std::string_view detail) {
    std::fprintf(stderr, "tamsel-scheme: %s%.*s\n", message, int(detail.size()), detail.data());
    printUsage(stderr);
    return usageExitCode;
}

// "0x" and exactly eight hexadecimal digits.
std::optional<std::uint32_t> parseSeed(std::string_view text) {
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::uint32_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[]) {
    std::optional<std::uint32_t> seed;
    bool dark = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--dark") {
            dark = true;
        } else if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        } else if (argument == "--seed") {
            if (i + 1 == argc)
                return usageError("--seed needs a colour", {});
            const std::string_view value = argv[++i];
            seed = parseSeed(value);
            if (!seed)
                return usageError("the seed is not a colour 0xAARRGGBB: ", value);
        } else {
            return usageError("unknown option: ", argument);
        }
    }
    if (!seed)
        return usageError("--seed is missing", {});

    const TamselDynamicScheme scheme = TamselDynamicScheme::tonalSpot(*seed, dark);
    std::puts("{");
    for (int i = 0; i < TamselDynamicScheme::roleCount; ++i) {
        const auto role = TamselDynamicScheme::Role(i);
        const std::string_view name = TamselDynamicScheme::roleName(role);
        std::printf("  \"%.*s\": \"0x%08X\"%s\n", int(name.size()), name.data(),
                    unsigned(scheme.color(role)),
                    i + 1 < TamselDynamicScheme::roleCount ? "," : "");
    }
    std::puts("}");
    return 0;
}
