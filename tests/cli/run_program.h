// Runs a program to its end with a given standard input, collecting its
// standard output and error apart. Bounded: a program still running after
// the limit is killed and reported as such.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    std::optional<int> exitCode;  // none when it was killed at the limit
    std::string out;
    std::string err;
};

// `env` entries ("NAME=value") replace or add to this process's environment.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& input,
                      std::chrono::milliseconds limit);
