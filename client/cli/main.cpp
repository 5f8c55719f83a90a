// ZUVuviro-cli: the whereabouts board from a terminal, with the client's
// settings and its request handling, without any window.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cli_run.h"
#include "program_location.h"

namespace {

// Standard input up to the limit; none beyond it or on a read error.
std::optional<std::string> ReadStandardInput() {
    std::string data;
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        data.append(buffer, got);
        if (data.size() > kMaxClipInputBytes) return std::nullopt;
        if (got < sizeof buffer) break;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return data;
}

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "ZUVuviro-cli";
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CliParse parse = ParseCliArguments(args);
    if (!parse.error.empty()) {
        Write(stderr, parse.error + "\n" + program + " --help で使い方を表示します\n");
        return kExitUsage;
    }
    const ProgramInfo info = ProgramInfo::Current();
    CliContext context;
    // The client's files: beside the program, or for an installed copy in
    // the installed client's data folder (both programs share that rule).
    context.programDirectory = DataDirectoryFor(info, "ZUVuviro");
    context.programName = program;
    context.programVersion = info.version;
    context.readInput = ReadStandardInput;
    const CliResult result = RunCli(parse.options, context);
    Write(stdout, result.out);
    Write(stderr, result.err);
    return result.exitCode;
}
