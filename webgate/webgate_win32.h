// webgate on Windows: the browser is the command registered for http
// (HKEY_CLASSES_ROOT\http\shell\open\command); "%1" in it, or the end of it,
// takes the address as one argument of its own.
#pragma once

#include <string>
#include <vector>

// The registered command line for http; 0 when none is registered.
int FindRegisteredHttpCommand(std::string& command);

// Splits a command line into words as the C runtime of the started program
// will: blanks separate, double quotes group, backslashes escape a quote only
// when they stand before one. Returns 0 for an empty line.
int SplitCommandLine(const std::string& line, std::vector<std::string>& words);

// The argument vector that opens the address: the words of the registered
// command with "%1" (or "%L") replaced by the address, or the address
// appended when neither appears. Returns 0 when the command is unusable.
int BuildRegisteredCommand(const std::string& command, const std::string& address,
                           std::vector<std::string>& argv);

// One command line whose words the started program reads back as argv.
std::string JoinCommandLine(const std::vector<std::string>& argv);
